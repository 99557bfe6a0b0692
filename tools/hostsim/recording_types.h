// Recordings of a line: hostsim's own format (written by --record), and two kinds of capture
// made by other tools that --replay reads too (docs/recordings.md describes all three):
//
//   hostsim-recording 1 plugin=libLithium_Battey.so plugin-size=... device-code=100 units=2 ... start=1717230600.000
//                      (each further device on the line: device=CODE:UNITS after units=)
//   > 0.020 ~10014042E002FFFD11\r                  request, seconds since the start
//   < 0.070 ~10014000...\r                         reply as received; nothing after the time: none came
//   = block=0 attempt=0 result=1 timeouts=0 discarded=0 first-byte-us=4210 end-us=49870 message=...
//                                                  what the plug-in made of it, and the reply's times
//   end exchanges=44                               "end exchanges=12 interrupted=2": stopped by SIGINT
//
//   plain:  "> [TIME] BYTES" and "< [TIME] BYTES", one frame per line; TIME in seconds or HH:MM:SS.fff
//   socat:  what "socat -x -v" writes on standard error (host side as its first address); its time
//           stamps are read in the local time zone, its from= and to= must follow on per direction
//
// No frame is longer than kMaxFrame characters: a longer one is a broken recording.
//
// Bytes outside printable ASCII, the backslash and (in frames) the space are escaped: \r \n \t
// \\ \xHH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lithium_Battey.h"
#include "hostsim/exchange.h"
#include "hostsim/host.h"

namespace hostsim {

constexpr int kRecordingVersion = 1;
constexpr std::size_t kMaxFrame = DRV0960_RECEIVE_AREA_SIZE;  // the host's receive area

// The run a recording was made in: enough to set the host up again.
struct RunSetup {
    std::string plugin;  // the file's name
    std::uint64_t plugin_size = 0;
    std::string plugin_hash;  // FNV-1a 64 of the file, hex
    std::string line;         // the line's path, for the view
    // The devices on the line, in the order they are polled.
    std::vector<DeviceSetup> devices{DeviceSetup{}};
    bool full_poll = false;
    std::uint32_t baud = 9600;
    int retries = 2;
    int timeout_ms = 1000;
    int cycles = 1;
    std::optional<std::string> tz;  // TZ of the recording run; none when it was not set
    double start = 0;               // when the recording began, seconds since the epoch (0: not known)
    std::vector<std::pair<int, double>> sets;
    // A request file left in the folder: "NAME=VALUE", or "NAME" alone for an empty file.
    struct Request {
        std::string name, value;
        bool has_value = true;

        static Request of(std::string_view text);
    };
    std::vector<Request> requests;
};

struct RecordedExchange {
    int line = 0;  // where its request stands in the file
    std::string request, reply;
    double replied_at = 0;     // seconds since the start of the recording
    ReplyTiming timing;        // as recorded or as the capture's times give it
    bool has_outcome = false;  // hostsim's own format: what the plug-in made of it
    int block = 0, attempt = 0, result = -1;
    std::size_t discarded = 0;
    std::string message;
    bool awaiting = false;  // the recorded run was stopped while it awaited this reply: none follows
};

struct Recording {
    enum class Kind { Own, Plain, Socat } kind = Kind::Own;
    std::optional<RunSetup> setup;  // the own format only
    std::vector<RecordedExchange> exchanges;
    double start = 0;                // seconds since the epoch at the recording's beginning (0: not known)
    int interrupted = 0;             // the signal that stopped the recorded run, 0 when none did
    std::vector<std::string> fates;  // the own format: what became of its set-requests and request files
};
const char* kind_name(Recording::Kind k);

// A recording that cannot be read: what() is "FILE:LINE: what is wrong".
struct RecordingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace hostsim
