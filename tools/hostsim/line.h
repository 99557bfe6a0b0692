// hostsim::Line: what the host's exchange loop talks to. One loop (Host::exchange) runs over
// any of its kinds: a live serial line, a live line whose exchanges are written to a recording
// (RecordingLine, recording.h), or a recording played back instead of a line (ReplayLine,
// recording.h).
#pragma once

#include <string>

#include "serial/serial_line.h"

namespace hostsim {

struct Exchange;

class Line {
public:
    virtual ~Line() = default;

    // Sends ex.request once and returns what came back, exactly as received: empty when
    // nothing came before the time-out. Any bytes that were waiting on the line before the
    // request went out are discarded first, so a late reply never meets the next request.
    virtual std::string transact(const Exchange& ex) = 0;
    // How many bytes were discarded before the request of the last transact.
    virtual std::size_t discarded() const { return 0; }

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
};

// A serial line (a tty or a pty slave): raw, read the way a host reads a reply.
class SerialLine : public Line {
public:
    SerialLine(int fd, serial::ReadLimits limits) : fd_(fd), limits_(limits) {}
    // After a miss, waits out a late reply (limits.late_reply_ms) and drops it, then drops
    // what else is pending, then sends.
    std::string transact(const Exchange& ex) override;
    std::size_t discarded() const override { return discarded_; }
    void configure(const serial::LineSettings& settings) override;

private:
    int fd_;
    serial::ReadLimits limits_;
    bool missed_ = false;
    std::size_t discarded_ = 0;
};

}  // namespace hostsim
