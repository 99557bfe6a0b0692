/*
 * Lists this process's open descriptors from /proc/self/fd, leaving out the one the listing itself
 * uses; the set is empty if that folder cannot be opened.
 */
#include "support/descriptors.h"

#include <dirent.h>

#include <cstdlib>

namespace support {

std::set<int> open_descriptors() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return fds;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(d)) fds.insert(std::atoi(e->d_name));
    }
    closedir(d);
    return fds;
}

}  // namespace support
