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

#include <chrono>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/escape.h"
#include "hostsim/host.h"
#include "hostsim/line.h"

namespace hostsim {

constexpr int kRecordingVersion = 1;
constexpr std::size_t kMaxFrame = 4096;  // the host's receive area

// The run a recording was made in: enough to set the host up again.
struct RunSetup {
    std::string plugin;  // the file's name
    std::uint64_t plugin_size = 0;
    std::string plugin_hash;  // FNV-1a 64 of the file, hex
    std::string line;         // the line's path, for the view
    int device_code = 100;    // the first device's
    int units = 2;
    std::vector<DeviceSetup> more_devices;  // the other devices on the line, in their order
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

// Fills plugin, plugin_size and plugin_hash from the library file; throws on a read failure.
void identify_plugin(RunSetup& setup, const std::string& path);
std::string header_line(const RunSetup& setup);

struct RecordedExchange {
    int line = 0;  // where its request stands in the file
    std::string request, reply;
    double replied_at = 0;     // seconds since the start of the recording
    ReplyTiming timing;        // as recorded or as the capture's times give it
    bool has_outcome = false;  // hostsim's own format: what the plug-in made of it
    int block = 0, attempt = 0, result = -1;
    unsigned timeouts = 0;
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
Recording read_recording(const std::string& path);  // throws RecordingError
Recording parse_recording(std::string_view text, const std::string& name);

// Thrown by ReplayLine::transact when the recording holds no further exchange.
struct RecordingEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file a recording goes to, created for writing: an existing file is refused unless
// overwrite is true. Throws std::runtime_error saying why.
std::FILE* create_recording_file(const std::string& path, bool overwrite);

// A live line whose exchanges are written to a file as they happen.
class RecordingLine : public Line {
public:
    // Takes out, from create_recording_file.
    RecordingLine(Line& live, std::FILE* out, const std::string& path, const RunSetup& setup);
    ~RecordingLine() override;
    std::string transact(const Exchange& ex) override;
    void analysed(Exchange& ex) override;
    void configure(const serial::LineSettings& settings) override { live_.configure(settings); }
    std::size_t discarded() const override { return live_.discarded(); }
    ReplyTiming timing() const override { return live_.timing(); }
    // The reply's time as the recording keeps it (to the millisecond), so that what a run shows
    // and what its replay shows are the same.
    double reply_time() const override { return start_epoch_ + replied_at_; }
    const std::string* recorded_request() override { return live_.recorded_request(); }
    void skip_recorded() override { live_.skip_recorded(); }
    // The fates of the run's set-requests and request files and the closing line, with the signal
    // that stopped the run (0: none); a recording without one reads as cut short.
    void finish(int stopped_by = 0, const std::vector<std::string>& fates = {});

private:
    double seconds() const;

    Line& live_;
    std::FILE* out_ = nullptr;
    std::string path_;
    std::chrono::steady_clock::time_point start_;
    double start_epoch_ = 0;               // the header's start, as written
    double sent_at_ = 0, replied_at_ = 0;  // offsets from it, as written
    unsigned written_ = 0;
    bool awaiting_ = false;  // stopped while a reply was awaited: its request is written alone
};

// A recording played back in place of the line.
class ReplayLine : public Line {
public:
    explicit ReplayLine(Recording recording) : recording_(std::move(recording)) {}
    std::string transact(const Exchange& ex) override;  // throws RecordingEnded when used up
    // Where the plug-in made another result or message of the reply than the recording says,
    // a "replay: " line in ex.divergence shows the recorded one.
    void analysed(Exchange& ex) override;
    void configure(const serial::LineSettings&) override {}
    std::size_t discarded() const override { return current_ != nullptr ? current_->discarded : 0; }
    ReplyTiming timing() const override { return current_ != nullptr ? current_->timing : ReplyTiming{}; }
    // The recording's start plus the reply's recorded offset (a capture without a start: the
    // offset alone).
    double reply_time() const override;
    const std::string* recorded_request() override;
    void skip_recorded() override;

    std::size_t remaining() const { return recording_.exchanges.size() - next_; }
    const Recording& recording() const { return recording_; }

private:
    Recording recording_;
    std::size_t next_ = 0;
    const RecordedExchange* current_ = nullptr;
};

// The line of one hostsim run, as its options ask: a serial line, the same with a recording
// written, or a recording played back (with --record too: a capture converted to hostsim's
// format as it is replayed).
class RunLine {
public:
    // A recording for --replay; throws RecordingError. Own format: config, cycles and the
    // run's requests are taken from its header, and TZ is set as the recording run had it.
    static Recording load(const std::string& replay_path);

    // The serial line at line_path, or the recording played back; throws.
    RunLine(const std::string& line_path, std::optional<Recording> replay, const HostConfig& config);
    // Writes every exchange to out (from create_recording_file, named record_path), which it takes.
    void record_to(std::FILE* out, const std::string& record_path, const RunSetup& setup);
    Line& line() { return *top_; }
    bool replaying() const { return replay_ != nullptr; }
    ReplayLine* replay() { return replay_.get(); }
    void finish(int stopped_by = 0, const std::vector<std::string>& fates = {});  // closes a recording

private:
    serial::Fd fd_;
    std::unique_ptr<SerialLine> serial_;
    std::unique_ptr<ReplayLine> replay_;
    std::unique_ptr<RecordingLine> recording_;
    Line* top_ = nullptr;
};

}  // namespace hostsim
