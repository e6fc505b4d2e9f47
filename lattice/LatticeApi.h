#pragma once

// Marks what the host stand-in exports to plug-ins and programs. Everything is built with hidden
// visibility, so only what carries this mark is reachable from outside the library.
#define LATTICE_API __attribute__((visibility("default")))
