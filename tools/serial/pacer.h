// The pace of a real line: a character takes its bit times (start bit, data bits, parity bit,
// stop bits: 10 at 8N1) to cross it, so a reply of n characters takes n x 10 / baud seconds and
// a request is not all there before that either. A pseudo-terminal carries bytes at memory
// speed; a Pacer makes the device keep the line's time on it.
//
//   serial::Pacer pacer(line);                  // line: the LineSettings served
//   pacer.write(fd, reply);                     // one character per write, each at its time
//   for (char c : received) pacer.next_char();  // take received characters no faster
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "serial/serial_line.h"

namespace serial {

unsigned bits_per_char(const LineSettings& line);

class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    // Where the pacer reads the time and waits; a test gives its own.
    struct Timing {
        std::function<Clock::time_point()> now;
        std::function<void(Clock::time_point)> sleep_until;
    };
    static Timing real_time();

    explicit Pacer(const LineSettings& line, Timing timing = real_time());

    // The time of the k-th character of a burst (from 0) to have crossed the line, counted
    // from the burst's start: (k + 1) x bits / baud, exact to the nanosecond.
    std::chrono::nanoseconds crossed_after(std::uint64_t k) const;
    std::chrono::nanoseconds char_time() const { return crossed_after(0); }

    // Waits until one more character has crossed the line. Characters that follow one another
    // within a character time form a burst whose times are counted from its first, so the
    // waits' own lateness does not add up; after a longer pause a new burst begins now.
    void next_char();

    // Sends bytes through put one character at a time, each once it has crossed the line.
    void send(std::string_view bytes, const std::function<void(char)>& put);
    // The same onto a file descriptor: one write per character.
    void write(int fd, std::string_view bytes);

private:
    std::uint64_t bit_ns_numerator_;  // bits x 1e9; over baud_ gives the nanoseconds per character
    std::uint32_t baud_;
    Timing timing_;
    Clock::time_point burst_start_{};
    std::uint64_t burst_chars_ = 0;
    Clock::time_point last_due_{};
};

}  // namespace serial
