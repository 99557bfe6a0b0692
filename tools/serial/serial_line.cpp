/*
 * Opens and configures serial lines and pseudo-terminals and runs both ends of an exchange on
 * them. The host side sends with write_all and collects the answer with read_reply; the device
 * side loops in serve, which cuts the incoming bytes at each CR and sends back what the handler
 * returns. Lines opened here get a termios under which read does not block, so the waiting is done
 * in poll against a deadline. The terminal itself holds the line's settings, and read_reply asks
 * it for them to work out its quiet time.
 */
#include "serial/serial_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "serial/pacer.h"

namespace serial {

namespace {

// Call it straight after the failing call: the message is made from errno, which a later call can
// overwrite.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The speeds configure sets, both ways.
struct Speed {
    std::uint32_t baud;
    speed_t code;
};
// The B constants need not equal their baud rates, so both directions go through this table, and a
// rate missing here is refused by speed_of.
constexpr Speed kSpeeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                             {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

using Clock = std::chrono::steady_clock;

speed_t speed_of(std::uint32_t baud) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) return s.code;
    throw std::runtime_error("unsupported baud rate " + std::to_string(baud));
}

// Never negative, because poll takes a negative timeout as no limit. Once the deadline has passed,
// 0 makes poll look once and return.
int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number. release
    // leaves -1 in other, so only one Fd closes it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

termios raw_termios(termios t, const LineSettings& s) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // The old size, stop and parity bits must go first: the lines below only OR bits in, and a
    // leftover would mix with the new setting.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    switch (s.data_bits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: throw std::runtime_error("unsupported data bits " + std::to_string(s.data_bits));
    }
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (s.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (s.parity == 2) t.c_cflag |= PARENB;
    // With both at zero, read returns at once with whatever is there, even nothing. The time
    // limits therefore lie with poll in read_some and serve.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = speed_of(s.baud);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

LineSettings settings_in(const termios& t) {
    LineSettings s;
    const speed_t code = cfgetospeed(&t);
    for (const Speed& known : kSpeeds)
        if (known.code == code) s.baud = known.baud;
    switch (t.c_cflag & CSIZE) {
        case CS5: s.data_bits = 5; break;
        case CS6: s.data_bits = 6; break;
        case CS7: s.data_bits = 7; break;
        default: s.data_bits = 8; break;
    }
    s.stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
    // PARODD has a meaning only while PARENB is set, so PARENB is tested first.
    s.parity = (t.c_cflag & PARENB) == 0 ? 0 : (t.c_cflag & PARODD) != 0 ? 1 : 2;
    return s;
}

void configure(int fd, const LineSettings& s) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) fail("tcgetattr");
    t = raw_termios(t, s);
    if (tcsetattr(fd, TCSANOW, &t) != 0) fail("tcsetattr");
}

LineSettings settings_of(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) fail("tcgetattr");
    return settings_in(t);
}

long long line_time_us(const LineSettings& line, std::size_t chars) {
    const unsigned long long bit_us = 1'000'000ull * bits_per_char(line) * chars;
    // Adding baud - 1 rounds up: one character at 9600 8N1 is 10,000,000 / 9600 = 1041.7, returned
    // as 1042.
    return static_cast<long long>((bit_us + line.baud - 1) / line.baud);
}

// A limit of 0 or more is taken as given; a negative one is derived from the speed. At 9600 8N1
// two characters take 2084 microseconds, which stands; at 115200 they take 174, so the 1 ms floor
// applies.
std::chrono::microseconds after_cr_wait(const ReadLimits& limits, const LineSettings& line) {
    if (limits.after_cr_ms >= 0) return std::chrono::milliseconds(limits.after_cr_ms);
    return std::max(std::chrono::microseconds(line_time_us(line, 2)),
                    std::chrono::microseconds(std::chrono::milliseconds(kAfterCrFloorMs)));
}

std::string describe(const LineSettings& s) {
    const char parity = s.parity == 1 ? 'O' : s.parity == 2 ? 'E' : 'N';
    return std::to_string(s.baud) + " " + std::to_string(s.data_bits) + parity + std::to_string(s.stop_bits);
}

Pty open_pty() {
    Pty p;
    p.master = Fd(posix_openpt(O_RDWR | O_NOCTTY));
    if (!p.master) fail("posix_openpt");
    // The slave can be opened only after grantpt and unlockpt. If a later step throws, the Fd
    // members close what is open.
    if (grantpt(p.master.get()) != 0) fail("grantpt");
    if (unlockpt(p.master.get()) != 0) fail("unlockpt");
    char name[128];
    if (ptsname_r(p.master.get(), name, sizeof name) != 0) fail("ptsname_r");
    p.slave_path = name;
    p.slave = Fd(::open(name, O_RDWR | O_NOCTTY));
    if (!p.slave) fail("open " + p.slave_path);
    configure(p.slave.get(), LineSettings{});
    return p;
}

Fd open_line(const std::string& path, const LineSettings& settings) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY));
    if (!fd) fail("open " + path);
    configure(fd.get(), settings);
    return fd;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fail("write");
        }
        // write may accept only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Returns once the output has been transmitted, so the first-byte limit of a following
    // read_reply does not run while the request is still leaving.
    tcdrain(fd);
}

namespace {

// Waits until the deadline for bytes and reads what is there, at most room of them: their count,
// or 0 when the line stayed quiet until then or hung up.
std::size_t read_some(int fd, Clock::time_point deadline, char* buf, std::size_t room) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew on each pass, so interruptions do not lengthen the
        // wait.
        const int r = ::poll(&p, 1, ms_left(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (r == 0) return 0;
        const ssize_t n = ::read(fd, buf, room);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fail("read");
        }
        if (n > 0) return static_cast<std::size_t>(n);
        // After a hang-up poll returns at once each time, and the loop would spin until the
        // deadline. An empty read without one just waits on.
        if (p.revents & (POLLHUP | POLLERR)) return 0;
    }
}

}  // namespace

std::string read_reply(int fd, const ReadLimits& limits) {
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(limits.first_byte_ms);
    const auto after_cr = std::chrono::ceil<std::chrono::milliseconds>(after_cr_wait(limits, settings_of(fd)));
    char buf[512];
    while (got.size() < limits.max_bytes) {
        const std::size_t room = limits.max_bytes - got.size();
        const std::size_t n = read_some(fd, deadline, buf, room < sizeof buf ? room : sizeof buf);
        if (n == 0) break;  // quiet long enough: the reply is over (or never began)
        got.append(buf, n);
        // The CR is looked for in all that has arrived, so a byte that follows it in a later read
        // keeps the short limit. Each piece restarts the quiet time.
        const auto quiet = got.find('\r') != std::string::npos ? after_cr : std::chrono::milliseconds(limits.between_bytes_ms);
        deadline = Clock::now() + quiet;
    }
    return got;
}

std::size_t drain(int fd, int ms) {
    std::size_t dropped = 0;
    // This deadline is fixed, unlike the one in read_reply: steady traffic cannot prolong the
    // draining.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char buf[512];
    while (ms_left(deadline) > 0) {
        const std::size_t n = read_some(fd, deadline, buf, sizeof buf);
        if (n == 0) break;
        dropped += n;
    }
    return dropped;
}

void serve(int fd, const Handler& handler, const std::atomic<bool>& stop, std::mutex* lock, Pacer* pacer) {
    const auto answer = [&](std::string_view line) {
        // The last "~" wins, so a frame broken off and begun again, "~20~2001" and CR, reaches the
        // handler as "~2001" and CR.
        const std::size_t soi = line.rfind('~');
        if (soi == std::string::npos) return;
        std::string reply;
        // The lock covers the handler alone; sending a paced reply can take long and would hold up
        // other users of the mutex.
        if (lock != nullptr) {
            const std::lock_guard<std::mutex> guard(*lock);
            reply = handler(line.substr(soi));
        } else {
            reply = handler(line.substr(soi));
        }
        if (reply.empty()) return;
        if (pacer != nullptr) {
            pacer->write(fd, reply);
        } else {
            write_all(fd, reply);
        }
    };
    std::string pending;
    while (!stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit bounds how long an idle line takes to notice stop.
        const int r = ::poll(&p, 1, 50);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (r == 0) continue;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EIO) {
                // EIO: no slave is open at the moment; wait for the host to come back.
                ::poll(nullptr, 0, 50);
                continue;
            }
            fail("read");
        }
        // Character by character: a paced line hands each over once it has crossed, and a
        // request is answered as soon as its CR is in.
        for (ssize_t i = 0; i < n; ++i) {
            if (pacer != nullptr) pacer->next_char();
            // pending outlives the read: a request may arrive over several reads, and one read may
            // hold several requests.
            pending += buf[i];
            if (buf[i] != '\r') continue;
            answer(pending);
            pending.clear();
        }
        // Bytes without a CR must not pile up. The newest 4096 are kept, since a request now
        // arriving is at the end; its view was handed out only during answer, so erasing here is
        // harmless.
        if (pending.size() > 8192) pending.erase(0, pending.size() - 4096);  // endless junk
    }
}

}  // namespace serial
