#include "hostsim/line.h"

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "hostsim/host.h"

namespace hostsim {

double Line::reply_time() const { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string SerialLine::transact(const Exchange& ex) {
    discarded_ = 0;
    // A reply that comes after the time-out answers the request before, not the next one.
    if (missed_) discarded_ += serial::drain(fd_, limits_.late_reply_ms >= 0 ? limits_.late_reply_ms : limits_.first_byte_ms);
    // What is already in the input queue belongs to no request of ours: count it, then drop it.
    int pending = 0;
    if (ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0) discarded_ += static_cast<std::size_t>(pending);
    tcflush(fd_, TCIFLUSH);
    serial::write_all(fd_, ex.request);
    std::string reply = serial::read_reply(fd_, limits_);
    missed_ = reply.empty();
    return reply;
}

void SerialLine::configure(const serial::LineSettings& settings) { serial::configure(fd_, settings); }

}  // namespace hostsim
