#include "hostsim/line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "hostsim/exchange.h"
#include "serial/serial_line.h"

namespace hostsim {

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop_signal = 0;

// Milliseconds since t, in whole microseconds: as a recording keeps them, so that a replay shows
// the same times as the live run.
double ms_since(Clock::time_point t) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count()) / 1000;
}

// Waits for input until the deadline, looking at the stop request in between: true when there
// is something to read (or the line hung up), false at the deadline. To the microsecond (ppoll):
// the wait after a CR is a couple of character times, which whole milliseconds would stretch.
bool wait_for_input(int fd, Clock::time_point deadline) {
    for (;;) {
        if (g_stop_signal != 0) throw Stopped{};
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const auto ns = std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(kStopCheckMs)).count();
        const timespec wait{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd p{fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &wait, nullptr);
        if (r < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (r > 0) return true;
    }
}

// Reads at most room bytes that wait_for_input announced: their count, 0 when the line hung up.
std::size_t read_ready(int fd, char* buf, std::size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, room);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) return 0;
        if (errno == EAGAIN) return 0;
        if (errno != EINTR) throw std::runtime_error(std::string("read: ") + std::strerror(errno));
        if (g_stop_signal != 0) throw Stopped{};
    }
}

}  // namespace

void request_stop(int signal) { g_stop_signal = signal; }
int stop_signal() { return g_stop_signal; }

double Line::reply_time() const { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string SerialLine::transact(const Exchange& ex) {
    discarded_ = read_past_reply_;
    read_past_reply_ = 0;
    // A reply that comes after the time-out answers the request before, not the next one.
    if (missed_) discarded_ += drain(limits_.late_reply_ms >= 0 ? limits_.late_reply_ms : limits_.first_byte_ms);
    // What is already in the input queue belongs to no request of ours: count it, then drop it.
    int pending = 0;
    if (ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0) discarded_ += static_cast<std::size_t>(pending);
    tcflush(fd_, TCIFLUSH);
    const serial::LineSettings line = serial::settings_of(fd_);
    const Clock::time_point start = Clock::now();
    serial::write_all(fd_, ex.request);  // returns when tcdrain does
    // The request has left the line once tcdrain has returned (on a serial port, when its last
    // bit has gone) and no sooner than its own line time after the write began: on a
    // pseudo-terminal tcdrain returns at once, while the device may take the characters at the
    // line's pace. At 1200 baud an 80-character command is on the line for 667 ms.
    const Clock::time_point left = std::max(Clock::now(), start + std::chrono::microseconds(serial::line_time_us(line, ex.request.size())));
    std::string reply = read_reply(left, serial::after_cr_wait(limits_, line));
    missed_ = reply.empty();
    return reply;
}

std::string SerialLine::read_reply(Clock::time_point sent, std::chrono::microseconds after_cr) {
    timing_ = {};
    std::string got;
    char buf[512];
    Clock::time_point deadline = sent + std::chrono::milliseconds(limits_.first_byte_ms);
    std::size_t cr = std::string::npos;
    while (got.size() < limits_.max_bytes) {
        if (!wait_for_input(fd_, deadline)) break;
        // After the CR only the one byte that may follow it.
        const std::size_t room = cr != std::string::npos ? 1 : std::min(sizeof buf, limits_.max_bytes - got.size());
        const std::size_t n = read_ready(fd_, buf, room);
        if (n == 0) break;
        // A device that answers before the request is all through (one that does not keep the
        // line's pace) shows 0 ms.
        if (got.empty()) timing_.first_byte_ms = std::max(0.0, ms_since(sent));
        got.append(buf, n);
        if (cr != std::string::npos) break;
        cr = got.find('\r');
        timing_.end_ms = std::max(0.0, ms_since(sent));
        if (cr == std::string::npos) {
            deadline = Clock::now() + std::chrono::milliseconds(limits_.between_bytes_ms);
            continue;
        }
        if (got.size() > cr + 1) {
            // A chunk that goes on past the byte after the CR: the rest answers nothing of ours.
            read_past_reply_ = got.size() - (cr + 2);
            got.resize(cr + 2);
            break;
        }
        deadline = Clock::now() + after_cr;
    }
    return got;
}

std::size_t SerialLine::drain(int ms) {
    std::size_t dropped = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    char buf[512];
    while (wait_for_input(fd_, deadline)) {
        const std::size_t n = read_ready(fd_, buf, sizeof buf);
        if (n == 0) break;
        dropped += n;
    }
    return dropped;
}

void SerialLine::configure(const serial::LineSettings& settings) { serial::configure(fd_, settings); }

}  // namespace hostsim
