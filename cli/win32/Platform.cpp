/*
 * Gives the Windows answers to a few platform questions: binary output streams, the executable's
 * path, module and folder spelling, and system error text trimmed to fit inside a longer line.
 */
#include "cli/Platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace cli::platform {

// In text mode the runtime would write each '\n' byte as "\r\n", which alters binary output.
void UseBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::string OwnFile() {
    char self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A path that does not fit is cut and the buffer size returned, so that case is treated like a
    // failure.
    if (length == 0 || length >= sizeof self)
        return "";
    return std::string(self, length);
}

const char* const kModuleSuffix = ".dll";

const char* const kFolderSeparators = "/\\";

// The text is written into room, so the result lasts only as long as the caller's buffer.
const char* SocketErrorText(int code, char* room, std::size_t size) {
    if (size == 0)
        return "";
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, room, static_cast<DWORD>(size), nullptr);
    // The system's text ends with a full stop and a line end; the caller's line goes on.
    while (length > 0 && (room[length - 1] == '\n' || room[length - 1] == '\r' ||
                          room[length - 1] == ' ' || room[length - 1] == '.'))
        --length;
    // Reached when the system has no text for the code, or when trimming left nothing.
    if (length == 0)
        std::snprintf(room, size, "WinSock error %d", code);
    else
        room[length] = '\0';
    return room;
}

} // namespace cli::platform
