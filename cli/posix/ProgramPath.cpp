/*
 * Places the default plugin folder beside the running executable, so /opt/x/tool gives
 * /opt/x/plugins, and falls back to the relative "plugins" when the link cannot be read.
 */
#include <unistd.h>

#include "cli/Plugins.h"

namespace cli {

std::string DefaultPluginDir() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "plugins";
    std::string path(self, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/plugins";
}

} // namespace cli
