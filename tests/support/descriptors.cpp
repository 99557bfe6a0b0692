#include "support/descriptors.h"

#include <dirent.h>

#include <cstdlib>

namespace support {

std::set<int> open_descriptors() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return fds;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = static_cast<int>(std::strtol(e->d_name, nullptr, 10));  // the kernel's own numbers
        if (fd != dirfd(d)) fds.insert(fd);
    }
    closedir(d);
    return fds;
}

}  // namespace support
