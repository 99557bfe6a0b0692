// What the plug-in looks at in a file's status record, read without following a link: the
// lowest layer, under the request files and the diagnostic lines alike.
#pragma once

#include <cstdint>

namespace platform {

// The request files and the files of the exported writers: read, write and execute for the
// owner only.
inline constexpr unsigned kOwnerOnly = 0700;
// A data file of the plug-in's own (the diagnostic log): read and write for the owner only.
inline constexpr unsigned kOwnerDataOnly = 0600;

struct FileStatus {
    std::uint32_t mode;
    std::uint32_t links;
    std::uint32_t owner;
    std::uint64_t size;
};

bool status_of_fd(int fd, FileStatus* out);                     // false: no status
bool status_at(int folder, const char* path, FileStatus* out);  // no link followed; false: none
bool is_regular_file(int fd);                                   // the open descriptor's status says a regular file

// The open descriptor lies on a file system of the kernel's own making (procfs, sysfs, debugfs,
// tracefs, securityfs, the cgroup file systems, configfs and the like), where writing to a file
// that looks like a plain root-owned file renames a process or changes a setting of the kernel.
// Also true when the file system cannot be told.
bool on_pseudo_file_system(int fd);

}  // namespace platform
