// Standard output or standard error sent elsewhere for a while: the plug-in's diagnostics kept
// off a benchmark's report, or caught in a file for a test to read. stdio's buffer is flushed on
// both sides; nothing here allocates, so that a measurement may run inside one.
#pragma once

namespace testkit {

class Redirect {
public:
    // The descriptor (STDOUT_FILENO or STDERR_FILENO) onto the file, opened with these flags
    // (mode 0600 when it is created).
    Redirect(int fd, const char* file, int flags);
    ~Redirect() { restore(); }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    // False when the descriptor could not be moved, and once it is back.
    bool active() const { return saved_ >= 0; }
    void restore();

private:
    int fd_;
    int saved_ = -1;
};

// Standard output on /dev/null while this lives; a process that cannot silence it stops there.
class QuietStdout {
public:
    QuietStdout();

private:
    Redirect redirect_;
};

}  // namespace testkit
