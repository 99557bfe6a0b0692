/*
 * Calls fn as a user other than root and returns its string with a note on whether that worked.
 * For root, as_unprivileged forks: run_child gives up root, calls fn and writes the string to a
 * pipe, while the parent reads to end of file and then judges the exit status. A caller that is
 * not root gets fn run in its own process.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/captured_output.h"

namespace support {

namespace {

constexpr int kRefused = 3;

[[noreturn]] void run_child(const std::function<std::string()>& fn, int out) {
    // The user id goes last, since giving it up takes away the right to change the groups.
    if (setgroups(0, nullptr) != 0 || setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
        _exit(kRefused);
    }
    std::string answer;
    {
        const QuietStdout quiet;
        answer = fn();
    }
    std::size_t done = 0;
    while (done < answer.size()) {
        const ssize_t n = write(out, answer.data() + done, answer.size() - done);
        if (n <= 0) _exit(4);
        done += static_cast<std::size_t>(n);
    }
    _exit(0);
}

}  // namespace

UnprivilegedRun as_unprivileged(const std::function<std::string()>& fn) {
    UnprivilegedRun out;
    if (geteuid() != 0) {
        const QuietStdout quiet;
        out.answer = fn();
        out.ran = true;
        return out;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        out.why_not = "pipe failed";
        return out;
    }
    // Text still buffered would be copied by fork and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        run_child(fn, fds[1]);
    }
    // While the parent holds a write end, read never sees end of file.
    close(fds[1]);
    char buffer[4096];
    // Reading comes before waitpid, or a child with an answer larger than the pipe would block in
    // write and never exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.answer.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        out.why_not = "fork failed";
        return out;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused) {
        out.why_not = "cannot give up root here (setresuid to 65534 refused)";
        return out;
    }
    out.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!out.ran) out.why_not = "the unprivileged child failed";
    return out;
}

}  // namespace support
