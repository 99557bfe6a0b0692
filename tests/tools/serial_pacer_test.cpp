// The line's pace: characters cross at bits / baud each, a burst keeps its schedule whatever the
// waits' lateness, and the device served through a pacer takes requests and sends replies at it.
// Time here is a fake clock that moves only when the pacer waits: nothing depends on the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/pacer.h"
#include "serial/serial_line.h"

namespace {

using serial::Pacer;
using std::chrono::nanoseconds;

// A clock that stands still until the pacer waits; each wait ends `late` after its time.
struct FakeTime {
    Pacer::Clock::time_point now{};
    nanoseconds late{0};
    std::mutex lock;  // the served line's thread waits, the test reads
    Pacer::Timing timing() {
        return {[this] {
                    const std::lock_guard<std::mutex> g(lock);
                    return now;
                },
                [this](Pacer::Clock::time_point t) {
                    const std::lock_guard<std::mutex> g(lock);
                    if (t > now) now = t + late;
                }};
    }
    nanoseconds since(Pacer::Clock::time_point start) {
        const std::lock_guard<std::mutex> g(lock);
        return now - start;
    }
};

TEST(Pacer, ACharacterTakesItsBitTimes) {
    struct Case {
        serial::LineSettings line;
        std::int64_t ns;
    } cases[] = {
        {{.baud = 9600}, 1'041'666},                               // 10 bits: start, 8 data, stop
        {{.baud = 115200}, 86'805},                                //
        {{.baud = 9600, .stop_bits = 2, .parity = 2}, 1'250'000},  // 12 bits
        {{.baud = 1200, .data_bits = 7}, 7'500'000},               // 9 bits
    };
    for (const auto& c : cases) {
        FakeTime t;
        const Pacer pacer(c.line, t.timing());
        EXPECT_EQ(pacer.char_time().count(), c.ns) << serial::describe(c.line);
    }
    // Counted from the burst's start, so that the nanoseconds lost to rounding do not add up.
    FakeTime t;
    const Pacer pacer(serial::LineSettings{.baud = 9600}, t.timing());
    EXPECT_EQ(pacer.crossed_after(1617).count(), 1'685'416'666);  // 1,618 characters: 16,180 bits
}

TEST(Pacer, SendsOneCharacterAtATimeEachOnceItHasCrossed) {
    for (const nanoseconds late : {nanoseconds(0), nanoseconds(400'000)}) {  // a wait that ends 0.4 characters late
        FakeTime t;
        t.late = late;
        Pacer pacer(serial::LineSettings{.baud = 9600}, t.timing());
        const auto start = t.now;
        std::vector<std::pair<std::string, nanoseconds>> puts;
        pacer.send("~10014042E00200FD37\r", [&](char c) { puts.emplace_back(std::string(1, c), t.since(start)); });
        ASSERT_EQ(puts.size(), 20u);
        for (std::size_t k = 0; k < puts.size(); ++k) {
            EXPECT_EQ(puts[k].first, std::string(1, "~10014042E00200FD37\r"[k]));
            EXPECT_EQ(puts[k].second, pacer.crossed_after(k) + late) << k;  // lateness does not pile up
        }
    }
}

TEST(Pacer, AQuietLineStartsTheNextBurstWhenItBegins) {
    FakeTime t;
    Pacer pacer(serial::LineSettings{.baud = 9600}, t.timing());
    pacer.send("ab", [](char) {});
    const auto pause_end = t.now + std::chrono::milliseconds(50);
    t.now = pause_end;  // the line stayed quiet for 50 ms
    pacer.next_char();
    EXPECT_EQ(t.now - pause_end, pacer.char_time());
    pacer.next_char();
    EXPECT_EQ(t.now - pause_end, pacer.crossed_after(1));
}

// The device served through a pacer: the request is taken and the reply sent character by
// character, the two back to back on the fake clock, and the reply arrives whole.
TEST(Pacer, TheServedLineTakesAndAnswersAtThePace) {
    serial::Pty pty = serial::open_pty();
    FakeTime t;
    Pacer pacer(serial::LineSettings{.baud = 9600}, t.timing());
    const auto start = t.now;
    const std::string request = "~10014042E00200FD37\r";
    std::string reply = "~100140000000FDB0\r";
    std::atomic<bool> stop{false};
    std::string seen;
    std::thread device([&] {
        serial::serve(
            pty.master.get(),
            [&](std::string_view r) {
                seen = std::string(r);
                return reply;
            },
            stop, nullptr, &pacer);
    });
    serial::write_all(pty.slave.get(), "xx" + request);
    const std::string got = serial::read_reply(pty.slave.get(), serial::ReadLimits{});
    stop = true;
    device.join();
    EXPECT_EQ(seen, request);
    EXPECT_EQ(got, reply);
    EXPECT_EQ(t.since(start), pacer.crossed_after(2 + request.size() + reply.size() - 1));
}

}  // namespace
