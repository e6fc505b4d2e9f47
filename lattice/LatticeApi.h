#pragma once

// Marks what the host stand-in exports to plug-ins and programs. On ELF everything is built with
// hidden visibility, so only what carries this mark is reachable from outside the library. On
// Windows the library's DLL exports what carries it, and everyone else imports it from there.
#if defined(_WIN32)
#if defined(lattice_EXPORTS)
#define LATTICE_API __declspec(dllexport)
#else
#define LATTICE_API __declspec(dllimport)
#endif
#else
#define LATTICE_API __attribute__((visibility("default")))
#endif
