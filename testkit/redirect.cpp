/*
 * Points a descriptor at another file and later back again, flushing the stdio buffer before each
 * switch so that text already written reaches the destination it was meant for.
 */
#include "testkit/redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testkit {

namespace {

void flush(int fd) { std::fflush(fd == STDERR_FILENO ? stderr : stdout); }

}  // namespace

Redirect::Redirect(int fd, const char* file, int flags) : fd_(fd) {
    flush(fd_);
    const int to = open(file, flags | O_CLOEXEC, 0600);
    if (to < 0) return;
    saved_ = dup(fd_);
    if (saved_ >= 0) dup2(to, fd_);
    close(to);
}

void Redirect::restore() {
    if (saved_ < 0) return;
    flush(fd_);
    dup2(saved_, fd_);
    close(saved_);
    // Marks the redirection as undone, so a second restore does nothing.
    saved_ = -1;
}

QuietStdout::QuietStdout() : redirect_(STDOUT_FILENO, "/dev/null", O_WRONLY) {
    if (redirect_.active()) return;
    static_cast<void>(std::fputs("testkit: cannot silence standard output\n", stderr));  // about to abort
    std::abort();
}

}  // namespace testkit
