#pragma once

#include <dirent.h>

#include <cstdlib>
#include <set>
#include <string>

namespace hardening {

// The process's open file descriptors as /proc/self/fd lists them, without the one used to read
// the listing.
inline std::set<int> OpenFileDescriptors() {
    std::set<int> open;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr)
        return open;
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            open.insert(fd);
    }
    closedir(listing);
    return open;
}

} // namespace hardening
