// Serial lines for the stand-ins: pseudo-terminals, raw termios, and reading a reply the way a
// host does (up to the CR, then a short quiet gap, or a time-out).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>

namespace serial {

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    std::uint8_t stop_bits = 1;
    std::uint8_t parity = 0;  // 0 none, 1 odd, 2 even
};

// Raw mode with these settings; throws std::runtime_error on a refused setting.
void configure(int fd, const LineSettings& settings);
// The terminal settings configure gives a line that had `from`: raw, with the speed, character
// size, stop bits and parity (1 odd: PARENB | PARODD, 2 even: PARENB) of `settings`. A
// pseudo-terminal keeps only some of them (Linux keeps CS8 and no PARENB there), so these two
// are what can be checked for a real port too. Throws std::runtime_error as configure does.
termios raw_termios(termios from, const LineSettings& settings);
// The settings a line with these terminal settings runs at.
LineSettings settings_in(const termios& t);
std::string describe(const LineSettings& settings);  // "9600 8N1"

// A pseudo-terminal pair: the device serves the master, the host opens slave_path. The slave
// is opened here too and kept open (raw), so that the master never sees a hang-up between
// host sessions.
struct Pty {
    Fd master;
    Fd slave;
    std::string slave_path;
};
Pty open_pty();

// Opens a serial device (or a pty slave) for reading and writing, without making it the
// controlling terminal, and configures it.
Fd open_line(const std::string& path, const LineSettings& settings);

void write_all(int fd, std::string_view bytes);  // throws on failure

// The settings a line runs at, as its terminal holds them (what configure set last).
LineSettings settings_of(int fd);
// The time n characters take on a line with these settings (start bit, data bits, parity bit,
// stop bits each), in microseconds, rounded up.
long long line_time_us(const LineSettings& line, std::size_t chars);

struct ReadLimits {
    // Waiting for the reply to begin, counted from the moment the request has left the line.
    int first_byte_ms = 1000;
    // Quiet time after a CR that ends the reply: the one byte that may follow it comes within it.
    // Negative: two character times at the line's speed, at least kAfterCrFloorMs.
    int after_cr_ms = -1;
    int between_bytes_ms = 100;  // quiet time that ends a reply without a CR
    std::size_t max_bytes = 4096;
    // After a missed reply the device may still answer: the host reads and discards what comes
    // for this long before its next request (negative: as long as first_byte_ms).
    int late_reply_ms = -1;
};
inline constexpr int kAfterCrFloorMs = 1;
// limits.after_cr_ms as it applies to a line with these settings.
std::chrono::microseconds after_cr_wait(const ReadLimits& limits, const LineSettings& line);
// Empty when nothing came at all. The first-byte limit starts now.
std::string read_reply(int fd, const ReadLimits& limits);
// Reads and drops whatever arrives for ms milliseconds; returns the number of bytes dropped.
std::size_t drain(int fd, int ms);

// The device side: serves request frames that arrive on fd with the handler's replies until
// stop is set. A request is what lies between the last "~" and a CR; junk before it is dropped.
// An empty reply is silence. The mutex, when given, is held around each handler call. With a
// pacer the characters are taken and sent at the line's pace (serial/pacer.h).
class Pacer;
using Handler = std::function<std::string(std::string_view request)>;
void serve(int fd, const Handler& handler, const std::atomic<bool>& stop, std::mutex* lock = nullptr, Pacer* pacer = nullptr);

}  // namespace serial
