#pragma once

// Marks what the socket library exports. On ELF it is built with hidden visibility, so only what
// carries this mark is reachable from the modules and programs that link it. On Windows its DLL
// exports what carries the mark, and the modules and programs import it.
#if defined(_WIN32)
#if defined(sockets_EXPORTS)
#define SOCKETS_API __declspec(dllexport)
#else
#define SOCKETS_API __declspec(dllimport)
#endif
#else
#define SOCKETS_API __attribute__((visibility("default")))
#endif
