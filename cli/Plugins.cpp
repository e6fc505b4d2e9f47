/*
 * Works out where module files lie and opens them. LoadNamedModule chains the steps: ModuleFile
 * gives the path, LoadModuleFile opens it, and the module is kept only if its type record carries
 * the requested name. Loading failures give null with the reason in `error`.
 */
#include "cli/Plugins.h"

#include <cstring>

#include "cli/Platform.h"

namespace cli {

std::string DefaultPluginDir() {
    const std::string path = platform::OwnFile();
    if (path.empty())
        return "plugins";
    std::size_t slash = path.find_last_of(platform::kFolderSeparators);
    // The program file /opt/x/lattice gives /opt/x/plugins; a path without a separator gives
    // ./plugins.
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/plugins";
}

std::string ModuleFile(const std::string& dir, const std::string& typeName) {
    return dir + "/" + typeName + platform::kModuleSuffix;
}

std::unique_ptr<lattice::Module> LoadModuleFile(const std::string& path, std::string& error) {
    // The system's loader searches its library path for a bare name; a user naming a file means
    // that file.
    std::string file =
        path.find_first_of(platform::kFolderSeparators) == std::string::npos ? "./" + path : path;
    return lattice::Module::Open(file, error);
}

std::unique_ptr<lattice::Module> LoadNamedModule(const std::string& dir,
                                                 const std::string& typeName, std::string& error) {
    std::unique_ptr<lattice::Module> module = LoadModuleFile(ModuleFile(dir, typeName), error);
    if (module == nullptr)
        return nullptr;
    const ChannelType* record = module->GetType();
    if (record == nullptr) {
        error = module->Path() + " gives no type record";
        return nullptr;
    }
    std::string found = TypeNameOf(*record);
    // A file name does not prove the type: a Quipu module stored under Slinger's file name opens,
    // but is refused here and released by the unique_ptr.
    if (found != typeName) {
        error = module->Path() + " is a module of type \"" + found + "\", not " + typeName;
        return nullptr;
    }
    return module;
}

std::string TypeNameOf(const ChannelType& record) {
    return std::string(record.typeName, strnlen(record.typeName, sizeof record.typeName));
}

} // namespace cli
