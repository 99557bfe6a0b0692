#include "files/request_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace files {

namespace {

char Resultbuf[kResultSize];

// Request files lie in a folder that every process may write: never through a planted link, and
// never blocked by a planted FIFO.
constexpr int kSharedFolderFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int create_empty(const char* path, int flags) {
    const int fd = open(path, O_RDWR | O_CREAT | flags, kOwnerOnly);
    if (fd < 0) return -1;
    close(fd);
    return 0;
}

// The whole content of an open request file, zero-terminated, in a buffer from malloc that the
// caller frees; nullptr when there is nothing to read.
char* read_content(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    // The whole file, however large: a value may stand behind megabytes of other lines.
    if (status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) >= SIZE_MAX) return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    auto* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer == nullptr) return nullptr;
    const ssize_t got = read(fd, buffer, size);
    if (got < 0) {
        std::free(buffer);
        return nullptr;
    }
    buffer[got] = '\0';
    return buffer;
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

}  // namespace

const char* ReadPar(const char* path, const char* key) {
    const int fd = open(path, O_RDONLY | kSharedFolderFlags);
    if (fd < 0) {
        if (errno == ENOENT) create_empty(path, kSharedFolderFlags);
        return nullptr;
    }
    char* content = read_content(fd);
    close(fd);
    if (content == nullptr) return nullptr;
    const char* found = std::strstr(content, key);
    const bool has_value = found != nullptr;
    if (has_value) copy_value(found + std::strlen(key));
    std::free(content);  // found points into it: not used after this
    return has_value ? Resultbuf : nullptr;
}

int IsFileExist(const char* path) { return access(path, F_OK) == 0 ? 1 : 0; }

std::int64_t get_file_size(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) return -1;
    return status.st_size;
}

int get_fd(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

int Create_File(const char* path) {
    if (IsFileExist(path)) return 1;
    return create_empty(path, O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// unlink, and a path that does not exist (a missing name, or a component that is no folder)
// counts as removed.
bool unlink_or_absent(const char* path) { return unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR; }

}  // namespace

int Delete_File(const char* path) { return unlink_or_absent(path) ? 0 : -1; }

bool remove_request(const char* path) { return unlink_or_absent(path); }

bool unreadable(const char* path) {
    const int fd = open(path, O_RDONLY | kSharedFolderFlags);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

bool remove_valueless(const char* path) { return !unreadable(path) && remove_request(path); }

int create_empty_nofollow(const char* path) { return create_empty(path, kSharedFolderFlags); }

}  // namespace files
