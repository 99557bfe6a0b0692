// The lines a recording plays a part in: a live line whose exchanges are written to a recording
// (--record), a recording played back in place of the line (--replay), and the line of one run
// as its options ask. The recordings themselves, in hostsim's own format and the two captures it
// reads, are described in recording_types.h; recording_text.h reads them.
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

#include "hostsim/host.h"
#include "hostsim/line.h"
#include "hostsim/recording_types.h"

namespace hostsim {

// Fills plugin, plugin_size and plugin_hash from the library file; throws on a read failure.
void identify_plugin(RunSetup& setup, const std::string& path);
std::string header_line(const RunSetup& setup);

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
