/*
 * Sends a descriptor to a file, emptied first, and reads it back as raw bytes.
 */
#include "support/captured_output.h"

#include <fcntl.h>

#include <fstream>
#include <sstream>

namespace support {

CapturedOutput::CapturedOutput(int fd, std::string file)
    : file_(std::move(file)), redirect_(fd, file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC) {}

std::string CapturedOutput::finish() {
    // Restoring first flushes stdio's buffer into the file before it is read.
    redirect_.restore();
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace support
