// hostsim::Line: what the host's exchange loop talks to. One loop (Host::exchange) runs over
// any of its kinds: a live serial line, a live line whose exchanges are written to a recording
// (RecordingLine, recording.h), or a recording played back instead of a line (ReplayLine,
// recording.h).
#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include "hostsim/exchange.h"
#include "serial/serial_line.h"

namespace hostsim {

// A stop asked for by a signal (SIGINT, SIGTERM). The program's handler calls request_stop; every
// wait on a serial line looks at it at least every kStopCheckMs and then throws Stopped, so a
// run ends promptly whatever it waits for.
void request_stop(int signal);  // async-signal-safe
int stop_signal();              // 0 while no stop was asked for
inline constexpr int kStopCheckMs = 50;
struct Stopped {};  // not a std::exception: a stop is no failure of the line

class Line {
public:
    virtual ~Line() = default;

    // Sends ex.request once and returns what came back, exactly as received: empty when
    // nothing came before the time-out. Any bytes that were waiting on the line before the
    // request went out are discarded first, so a late reply never meets the next request.
    virtual std::string transact(const Exchange& ex) = 0;
    // How many bytes were discarded before the request of the last transact.
    virtual std::size_t discarded() const { return 0; }
    // The last transact's reply times.
    virtual ReplyTiming timing() const { return {}; }

    // ex as the plug-in analysed the reply: result, message and line settings filled in. A
    // replay adds to ex.divergence where the recording says the plug-in made another thing of it.
    virtual void analysed(Exchange& /*ex*/) {}

    // New line settings (the plug-in's serial fall-back).
    virtual void configure(const serial::LineSettings& settings) = 0;

    // A line that plays a recording back names the request it holds next (nullptr when it is
    // used up); a live line holds none and returns nullptr.
    virtual const std::string* recorded_request() { return nullptr; }
    // Drops the recorded exchange named by recorded_request().
    virtual void skip_recorded() {}

    // The time of the last transact's reply, in seconds since the epoch: now on a live line,
    // the recorded moment in a replay.
    virtual double reply_time() const;
};

// A serial line (a tty or a pty slave): raw, read the way a host reads a reply.
//
// A reply may take limits.first_byte_ms to begin, counted from the moment the request has left
// the line (when tcdrain has returned, and no sooner than the request's own line time at the
// line's settings after the write began). It has ended at its CR, and the one byte that follows
// within limits.after_cr_ms (by default two character times, serial::after_cr_ms) is taken with
// it (a stray line feed, which the plug-in forgives); a reply without a CR has ended once no
// character came for limits.between_bytes_ms.
// Nothing longer than limits.max_bytes is read as one reply. Since only the gap between
// characters ends a reply, a long one at a slow baud rate is read whole, however long it takes.
class SerialLine : public Line {
public:
    SerialLine(int fd, const serial::ReadLimits& limits) : fd_(fd), limits_(limits) {}
    // After a miss, waits out a late reply (limits.late_reply_ms) and drops it, then drops
    // what else is pending, then sends. Throws Stopped when a stop is asked for meanwhile.
    std::string transact(const Exchange& ex) override;
    std::size_t discarded() const override { return discarded_; }
    ReplyTiming timing() const override { return timing_; }
    void configure(const serial::LineSettings& settings) override;

private:
    std::string read_reply(std::chrono::steady_clock::time_point sent, std::chrono::microseconds after_cr);
    std::size_t drain(int ms);

    int fd_;
    serial::ReadLimits limits_;
    bool missed_ = false;
    std::size_t discarded_ = 0;
    std::size_t read_past_reply_ = 0;  // read with the last reply, after the byte that ends it
    ReplyTiming timing_;
};

}  // namespace hostsim
