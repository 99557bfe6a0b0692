#include "support/captured_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace support {

namespace {

void flush(int fd) { std::fflush(fd == STDERR_FILENO ? stderr : stdout); }

// Puts what fd_ was back, from the saved copy.
void restore(int fd, int saved) {
    flush(fd);
    dup2(saved, fd);
    close(saved);
}

int redirect(int fd, const char* file, int flags) {
    flush(fd);
    const int saved = dup(fd);
    const int to = open(file, flags | O_CLOEXEC, 0600);
    dup2(to, fd);
    close(to);
    return saved;
}

}  // namespace

CapturedOutput::CapturedOutput(int fd, std::string file)
    : fd_(fd), file_(std::move(file)), saved_(redirect(fd_, file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC)) {}

CapturedOutput::~CapturedOutput() { finish(); }

std::string CapturedOutput::finish() {
    if (saved_ >= 0) {
        restore(fd_, saved_);
        saved_ = -1;
    }
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QuietStdout::QuietStdout() : saved_(redirect(STDOUT_FILENO, "/dev/null", O_WRONLY)) {}

QuietStdout::~QuietStdout() { restore(STDOUT_FILENO, saved_); }

}  // namespace support
