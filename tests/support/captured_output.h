// Standard output or standard error sent elsewhere while a test looks at what the plug-in prints.
#pragma once

#include <string>

namespace support {

// The descriptor (STDOUT_FILENO or STDERR_FILENO) goes to file while this lives, stdio's buffer
// flushed on both sides; finish() puts it back and answers what the file holds.
class CapturedOutput {
public:
    CapturedOutput(int fd, std::string file);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::string finish();

private:
    int fd_;
    std::string file_;
    int saved_ = -1;
};

// Standard output on /dev/null while this lives.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

}  // namespace support
