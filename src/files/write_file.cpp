#include "files/write_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/request_files.h"
#include "diagnostics/diagnostics.h"

namespace files {

namespace {

constexpr std::size_t kCapacity = kWriteBufferSize - 1;

void print_spaced(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) diagnostics::diag("%c ", text[i]);
}

void overwrite(char* buffer, const char* text, std::size_t n, const char* path) {
    if (n > kCapacity) return;
    std::memcpy(buffer, text, n);
    const std::size_t length = std::strlen(buffer);
    diagnostics::diag("Resultbuf= ");
    print_spaced(buffer, length);
    diagnostics::diag("Resultbuflen=%d\r\n", static_cast<int>(length));
    diagnostics::diag("\r\n");
    WriteDATA_File(path, buffer);
}

// content: the descriptor writefile opened on the file (read for its old content), m: the size
// the file had then (-1: no regular file could be opened, be it missing even after the attempt to
// create it, a link or a FIFO; the writer then tells why).
void append(char* buffer, const char* text, std::size_t n, int content, std::int64_t m, const char* path) {
    const std::uint64_t size64 = m < 0 ? 0 : static_cast<std::uint64_t>(m);
    if (size64 + n > kCapacity) return;
    const auto size = static_cast<std::size_t>(size64);
    if (size != 0 && (content < 0 || read(content, buffer, size) != static_cast<ssize_t>(size))) return;
    std::memcpy(buffer + size, text, n);
    diagnostics::diag("Resultbuflen=%d\r\n", static_cast<int>(n));
    diagnostics::diag("Resultbuf= ");
    print_spaced(buffer, std::strlen(buffer));
    WriteDATA_File(path, buffer);
    diagnostics::diag("\r\n");
}

}  // namespace

int WriteDATA_File(const char* path, const char* text) {
    // The safe form of the request files: no link followed (a dangling one is not turned into a
    // file elsewhere), no FIFO or device waited on or written; a regular file only.
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE, kOwnerOnly);
    if (fd < 0 || !is_regular_file(fd)) {
        if (fd >= 0) {
            close(fd);
            errno = EINVAL;
        }
        diagnostics::diag_error("open");
        return -1;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        diagnostics::diag_error("lseek");
        close(fd);
        return -2;
    }
    const ssize_t written = write(fd, text, std::strlen(text));
    (void)written;  // a failed write is not reported
    close(fd);
    return 1;
}

int writefile(const char* text, int mode, const char* path) {
    char buffer[kWriteBufferSize] = {};
    const std::size_t n = std::strlen(text);
    diagnostics::diag("datelen=%d\r\n", static_cast<int>(n));
    diagnostics::diag("info= ");
    print_spaced(text, n);
    diagnostics::diag("\r\n");

    Create_File(path);                 // when missing; a failure shows in the writer's "open" message
    const int content = get_fd(path);  // a regular file, no link followed; its size from the descriptor
    const std::int64_t m = content >= 0 ? size_of(content) : -1;
    if (mode != 0) {
        overwrite(buffer, text, n, path);
    } else {
        append(buffer, text, n, content, m, path);
    }
    if (content >= 0) close(content);
    return 1;
}

}  // namespace files
