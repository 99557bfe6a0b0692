#include "files/request_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {

using platform::status_of_fd;

namespace {

char Resultbuf[kResultSize];

// Request files lie in a folder that others may write: never through a planted link, never
// blocked by a planted FIFO. O_LARGEFILE: on the 32-bit board a file of 2 GiB or more still
// opens, so that it is judged by its size instead of by an error.
constexpr int kSharedFolderFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE;

int create_empty(const char* path, int flags) {
    const int fd = open(path, O_RDWR | O_CREAT | flags, kOwnerOnly);
    if (fd < 0) return -1;
    close(fd);
    return 0;
}

// after_key: the content from the character after the key. Skips the separator, copies the rest
// of the line into Resultbuf.
void copy_value(const char* after_key) {
    std::memset(Resultbuf, 0, sizeof Resultbuf);
    if (*after_key == '\0') return;  // the content ends at the key
    const char* from = after_key + 1;
    for (std::size_t n = 0; n < kResultSize - 1; ++n) {
        const char c = from[n];
        if (c == '\0' || c == '\r' || c == '\n') return;
        Resultbuf[n] = c;
    }
}

// The content of an open, acceptable request file: at most kMaxRequestBytes, and one byte more
// to see a file that grew past the limit after its status was taken.
Found read_content(int fd, const FileStatus& status, const char* key) {
    if (status.size == 0 || status.size > kMaxRequestBytes) return Found::NoValue;
    char content[kMaxRequestBytes + 2];
    std::size_t got = 0;
    while (got < kMaxRequestBytes + 1) {
        const ssize_t n = read(fd, content + got, kMaxRequestBytes + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Found::Unreadable;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0 || got > kMaxRequestBytes) return Found::NoValue;
    content[got] = '\0';
    const char* found = std::strstr(content, key);
    if (found == nullptr) return Found::NoValue;
    copy_value(found + std::strlen(key));
    return Found::Value;
}

}  // namespace

bool acceptable(const FileStatus& status, TrustedWriters& writers) {
    return S_ISREG(status.mode) && status.links == 1 && writers.admits(status.owner);
}

Found read_request(const char* path, const char* key, TrustedWriters& writers) {
    const int fd = open(path, O_RDONLY | kSharedFolderFlags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Found::Nothing;
        if (errno == ELOOP) return Found::Foreign;  // a symbolic link
        // Content unknown (no permission, no descriptor left): left in place, unless it is
        // another's file, which is left alone either way.
        FileStatus status{};
        if (status_at(AT_FDCWD, path, &status) && !acceptable(status, writers)) return Found::Foreign;
        return Found::Unreadable;
    }
    FileStatus status{};
    Found found = Found::Unreadable;
    if (status_of_fd(fd, &status)) found = acceptable(status, writers) ? read_content(fd, status, key) : Found::Foreign;
    close(fd);
    return found;
}

const char* ReadPar(const char* path, const char* key) {
    TrustedWriters writers;
    const Found found = read_request(path, key, writers);
    if (found == Found::Nothing) create_empty(path, kSharedFolderFlags);
    return found == Found::Value ? Resultbuf : nullptr;
}

const char* result_buffer() { return Resultbuf; }

int IsFileExist(const char* path) { return access(path, F_OK) == 0 ? 1 : 0; }

std::int64_t get_file_size(const char* path) {
    struct statx s {};
    if (statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_SIZE, &s) != 0) return -1;
    return static_cast<std::int64_t>(s.stx_size);
}

int get_fd(const char* path) {
    const int fd = open(path, O_RDONLY | kSharedFolderFlags);
    if (fd < 0) return -1;
    if (!is_regular_file(fd)) {
        close(fd);
        errno = EINVAL;  // not a regular file
        return -1;
    }
    return fd;
}

std::int64_t size_of(int fd) {
    FileStatus status{};
    if (!status_of_fd(fd, &status)) return -1;
    return static_cast<std::int64_t>(status.size);
}

int Create_File(const char* path) {
    if (IsFileExist(path)) return 1;
    return create_empty(path, O_NOFOLLOW | O_CLOEXEC);
}

int Delete_File(const char* path) {
    // A path that does not exist (a missing name, or a component that is no folder) counts as
    // removed.
    return unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

int create_empty_nofollow(const char* path) { return create_empty(path, kSharedFolderFlags); }

}  // namespace files
