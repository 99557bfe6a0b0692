#include "hostsim/line.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "hostsim/host.h"

namespace hostsim {

std::string SerialLine::transact(const Exchange& ex) {
    // What is already in the input queue belongs to no request of ours: count it, then drop it.
    int pending = 0;
    if (ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0) discarded_ += static_cast<std::size_t>(pending);
    tcflush(fd_, TCIFLUSH);
    serial::write_all(fd_, ex.request);
    return serial::read_reply(fd_, limits_);
}

void SerialLine::configure(const serial::LineSettings& settings) { serial::configure(fd_, settings); }

}  // namespace hostsim
