/*
 * Points a descriptor at an emptied file until finish() restores it and returns the file's text,
 * or "" when read_text gives none.
 */
#include "support/captured_output.h"

#include <fcntl.h>

#include "testkit/environment.h"

namespace support {

CapturedOutput::CapturedOutput(int fd, std::string file)
    : file_(std::move(file)), redirect_(fd, file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC) {}

std::string CapturedOutput::finish() {
    redirect_.restore();
    return testkit::read_text(file_).value_or("");
}

}  // namespace support
