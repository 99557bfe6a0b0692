#include "platform/private_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file_status.h"

namespace platform {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool trusted_owner(std::uint32_t owner, std::uint32_t self) { return owner == 0 || owner == self; }

// A folder whose entries nobody but root and this user can add, remove or replace, except
// their own entries in a sticky folder.
bool private_folder(int fd, std::uint32_t self) {
    FileStatus status{};
    if (!status_of_fd(fd, &status) || !S_ISDIR(status.mode) || !trusted_owner(status.owner, self)) return false;
    return (status.mode & (S_IWGRP | S_IWOTH)) == 0 || (status.mode & S_ISVTX) != 0;
}

void close_folder(int folder) {
    if (folder != AT_FDCWD) close(folder);
}

// Steps from folder into the component [name, name + length); the old descriptor is closed.
int enter(int folder, const char* name, std::size_t length, std::uint32_t self) {
    char component[1 + NAME_MAX + 1];  // a first component keeps its "/"
    if (length >= sizeof component) {
        close_folder(folder);
        return -1;
    }
    std::memcpy(component, name, length);
    component[length] = '\0';
    const int next = openat(folder, component, kFolderFlags);
    close_folder(folder);
    if (next < 0) return -1;
    if (!private_folder(next, self)) {
        close(next);
        return -1;
    }
    return next;
}

// Walks path's folders as open_private_file describes; answers the folder of the last component
// (AT_FDCWD stands for "/" itself) and sets *last to that component, or -1 with nothing held.
int walk_to_last(const char* path, std::uint32_t self, const char** last) {
    const bool from_root = path[0] == '/';
    int folder = open(from_root ? "/" : ".", kFolderFlags);
    if (folder < 0) return -1;
    if (!private_folder(folder, self)) {
        close(folder);
        return -1;
    }
    // Below the root, the first component goes by its whole name ("/tmp") and the others relative
    // to the folder before them: an emulator that maps the guest's "/" to a prefix of its own
    // (qemu-arm -L) maps whole names only where the prefix holds them.
    const char* name = path;
    if (from_root) {
        close(folder);
        folder = AT_FDCWD;
        while (name[1] == '/') ++name;  // "//tmp" is "/tmp"
    }
    for (const char* slash = std::strchr(from_root ? name + 1 : name, '/'); slash != nullptr; slash = std::strchr(name, '/')) {
        if (slash != name) {  // "//" names no folder of its own
            folder = enter(folder, name, static_cast<std::size_t>(slash - name), self);
            if (folder < 0) return -1;
        }
        name = slash + 1;
    }
    *last = name;
    return folder;
}

}  // namespace

int open_private_file(const char* path, unsigned mode) {
    const std::uint32_t self = geteuid();
    const char* name = nullptr;
    const int folder = walk_to_last(path, self, &name);
    if (folder == -1) return -1;
    const int fd = name[0] == '\0' ? -1 : openat(folder, name, kFileFlags, mode);
    close_folder(folder);
    if (fd < 0) return -1;
    FileStatus status{};
    if (!status_of_fd(fd, &status) || !S_ISREG(status.mode) || status.links != 1 || !trusted_owner(status.owner, self) ||
        on_pseudo_file_system(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

int open_private_folder(const char* path) {
    const std::uint32_t self = geteuid();
    const char* name = nullptr;
    const int folder = walk_to_last(path, self, &name);
    if (folder == -1) return -1;
    if (name[0] != '\0') return enter(folder, name, std::strlen(name), self);
    if (folder != AT_FDCWD) return folder;  // "/tmp/": the folder walked to
    return open("/", kFolderFlags);         // "/" was checked first
}

}  // namespace platform
