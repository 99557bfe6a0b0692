/*
 * Spaces characters out to the speed of a serial line by sleeping until each is due; write goes
 * through send, which calls next_char before each character.
 */
#include "serial/pacer.h"

#include <thread>
#include <utility>

namespace serial {

unsigned bits_per_char(const LineSettings& line) { return 1u + line.data_bits + (line.parity != 0 ? 1u : 0u) + line.stop_bits; }

Pacer::Timing Pacer::real_time() {
    return {[] { return Clock::now(); }, [](Clock::time_point t) { std::this_thread::sleep_until(t); }};
}

Pacer::Pacer(const LineSettings& line, Timing timing)
    : bit_ns_numerator_(std::uint64_t{bits_per_char(line)} * 1'000'000'000u), baud_(line.baud), timing_(std::move(timing)) {}

// Multiplying before dividing keeps rounding from adding up: with 10 bits at 9600 baud, k = 1
// gives 2083333 ns, not twice 1041666.
std::chrono::nanoseconds Pacer::crossed_after(std::uint64_t k) const {
    return std::chrono::nanoseconds(static_cast<std::int64_t>((k + 1) * bit_ns_numerator_ / baud_));
}

void Pacer::next_char() {
    const Clock::time_point now = timing_.now();
    if (burst_chars_ == 0 || now - last_due_ >= char_time()) {
        burst_start_ = now;
        burst_chars_ = 0;
    }
    last_due_ = burst_start_ + crossed_after(burst_chars_++);
    // A caller that is already late does not wait, and so catches up within the burst.
    if (last_due_ > now) timing_.sleep_until(last_due_);
}

void Pacer::send(std::string_view bytes, const std::function<void(char)>& put) {
    for (const char c : bytes) {
        next_char();
        put(c);
    }
}

void Pacer::write(int fd, std::string_view bytes) {
    send(bytes, [fd](char c) { write_all(fd, std::string_view(&c, 1)); });
}

}  // namespace serial
