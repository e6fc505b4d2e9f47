#pragma once

// Marks what the socket library exports. It is built with hidden visibility, so only what carries
// this mark is reachable from the modules and programs that link it.
#define SOCKETS_API __attribute__((visibility("default")))
