// The line's pace: characters cross at bits / baud each, a burst keeps its schedule whatever the
// waits' lateness, and the device served through a pacer takes requests and sends replies at it.
// Time here is a fake clock that moves only when the pacer waits: nothing depends on the machine.
// Also the settings a host's line is given, read back from the terminal itself.
#include <gtest/gtest.h>
#include <termios.h>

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

// The terminal settings a host's line is given, flag by flag (parity 1 is odd, 2 even; stop bits 2
// sets CSTOPB), and read back to the same settings. A pseudo-terminal keeps the speed and the stop
// bits (Linux forces CS8 and clears PARENB on one), so those are also read back from a line that
// was opened with them and from one set again while open, as after a serial fall-back.
TEST(SerialLine, TheSettingsGivenAreTheTerminalsOwn) {
    struct Case {
        serial::LineSettings line;
        tcflag_t flags;  // of CSIZE, CSTOPB, PARENB and PARODD
        speed_t speed;
    } cases[] = {
        {{.baud = 9600}, CS8, B9600},
        {{.baud = 1200, .parity = 1}, CS8 | PARENB | PARODD, B1200},
        {{.baud = 19200, .parity = 2}, CS8 | PARENB, B19200},
        {{.baud = 9600, .stop_bits = 2}, CS8 | CSTOPB, B9600},
        {{.baud = 115200, .data_bits = 7, .stop_bits = 2, .parity = 1}, CS7 | CSTOPB | PARENB | PARODD, B115200},
        {{.baud = 2400, .data_bits = 7, .parity = 2}, CS7 | PARENB, B2400},
    };
    const tcflag_t looked_at = CSIZE | CSTOPB | PARENB | PARODD;
    const serial::Pty pty = serial::open_pty();
    const serial::Fd reopened = serial::open_line(pty.slave_path, {});
    for (const Case& c : cases) {
        const std::string what = serial::describe(c.line);
        termios before{};
        before.c_cflag = PARENB | PARODD | CSTOPB | CS5;  // whatever the line had is replaced
        const termios t = serial::raw_termios(before, c.line);
        EXPECT_EQ(t.c_cflag & looked_at, c.flags) << what;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << what;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << what;
        EXPECT_EQ(serial::describe(serial::settings_in(t)), what);

        const serial::LineSettings kept{.baud = c.line.baud, .stop_bits = c.line.stop_bits};
        const serial::Fd opened = serial::open_line(pty.slave_path, kept);
        serial::configure(reopened.get(), kept);
        for (const int fd : {opened.get(), reopened.get()}) {
            termios now{};
            ASSERT_EQ(tcgetattr(fd, &now), 0) << what;
            EXPECT_EQ(cfgetospeed(&now), c.speed) << what;
            EXPECT_EQ(now.c_cflag & CSTOPB, c.flags & CSTOPB) << what;
            EXPECT_EQ(serial::describe(serial::settings_of(fd)), serial::describe(kept));
        }
    }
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
