/*
 * Gives the POSIX answers to a few platform questions: the running executable's path, read from
 * /proc, the module suffix, the folder separator and the text of an error code.
 */
#include "cli/Platform.h"

#include <unistd.h>

#include <cstring>

namespace cli::platform {

void UseBinaryStandardStreams() {}

std::string OwnFile() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    // readlink writes no NUL, so the length it returned bounds the string.
    return std::string(self, static_cast<std::size_t>(length));
}

const char* const kModuleSuffix = ".so";

const char* const kFolderSeparators = "/";

const char* SocketErrorText(int code, char*, std::size_t) {
    return std::strerror(code);
}

} // namespace cli::platform
