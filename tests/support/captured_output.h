// Standard output or standard error sent elsewhere while a test looks at what the plug-in prints.
#pragma once

#include <string>

#include "testkit/redirect.h"

namespace support {

// The descriptor (STDOUT_FILENO or STDERR_FILENO) goes to file while this lives, stdio's buffer
// flushed on both sides; finish() puts it back and answers what the file holds.
class CapturedOutput {
public:
    CapturedOutput(int fd, std::string file);
    std::string finish();

private:
    std::string file_;
    testkit::Redirect redirect_;
};

// Standard output on /dev/null while this lives.
using testkit::QuietStdout;

}  // namespace support
