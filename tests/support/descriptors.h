// The descriptors this process has open, for the tests that show a call leaves none open and
// closes none of the process's.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace support {

std::set<int> open_descriptors();

// Runs fn with standard input closed, as a daemon may run, so that the first descriptor opened
// meanwhile is 0; answers whether fn gave descriptor 0 back.
template <typename F>
bool with_stdin_closed(F fn) {
    const int saved = dup(STDIN_FILENO);
    close(STDIN_FILENO);
    fn();
    const bool given_back = fcntl(STDIN_FILENO, F_GETFD) == -1;
    dup2(saved, STDIN_FILENO);
    close(saved);
    return given_back;
}

}  // namespace support
