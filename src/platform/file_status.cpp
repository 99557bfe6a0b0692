/*
 * Reads type, mode, links, owner and size through statx, from an open descriptor or a name.
 */
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

constexpr unsigned kStatusMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_SIZE;

FileStatus from_statx(const struct statx& s) { return {s.stx_mode, s.stx_nlink, s.stx_uid, s.stx_size}; }

}  // namespace

bool status_of_fd(int fd, FileStatus* out) {
    struct statx s {};
    // The empty path with AT_EMPTY_PATH queries fd itself, whatever its name refers to by now.
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatusMask, &s) != 0) return false;
    *out = from_statx(s);
    return true;
}

bool status_at(int folder, const char* path, FileStatus* out) {
    struct statx s {};
    // A symbolic link as last component yields its own status, so S_ISREG is false for it.
    if (statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatusMask, &s) != 0) return false;
    *out = from_statx(s);
    return true;
}

bool is_regular_file(int fd) {
    FileStatus status{};
    return status_of_fd(fd, &status) && S_ISREG(status.mode);
}

}  // namespace platform
