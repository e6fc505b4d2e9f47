#pragma once

#include <memory>
#include <string>

#include "lattice/ModuleLoader.h"

// Where the program finds its modules, and loading them by file.
namespace cli {

// The `plugins` folder beside the program's own file, so a build tree runs without installing.
// Falls back to "plugins" when the program's file cannot be read.
std::string DefaultPluginDir();

// The file of a module inside a folder: DIR/Name.so (DIR/Name.dll on Windows).
std::string ModuleFile(const std::string& dir, const std::string& typeName);

// Loads a module file. A path without a folder part is taken relative to the working folder,
// never looked up along the system's library path. Null, with the reason in `error`, when the file
// is not a loadable module.
std::unique_ptr<lattice::Module> LoadModuleFile(const std::string& path, std::string& error);

// Loads ModuleFile(DIR, Name) and checks that its type record names that type.
std::unique_ptr<lattice::Module> LoadNamedModule(const std::string& dir,
                                                 const std::string& typeName, std::string& error);

// The type name of a record, read within its 80-byte field whether or not it holds a NUL.
std::string TypeNameOf(const ChannelType& record);

} // namespace cli
