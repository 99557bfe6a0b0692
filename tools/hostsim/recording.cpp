/*
 * Loads recordings and puts together the line a run talks over. The first significant line of a
 * text decides which of three parsers reads it, and the resulting Recording is handed to a
 * ReplayLine, which gives out its exchanges in order through next_ and current_. RunLine puts
 * either that or a serial line at the bottom, and may wrap it in a RecordingLine; top_ is the
 * outermost of them.
 */
#include "hostsim/recording.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "hostsim/host.h"
#include "hostsim/recording_text.h"
#include "testkit/environment.h"

namespace hostsim {

using recording_text::Reader;

const char* kind_name(Recording::Kind k) {
    switch (k) {
        case Recording::Kind::Own: return "hostsim recording";
        case Recording::Kind::Plain: return "plain capture";
        case Recording::Kind::Socat: return "socat -x -v capture";
    }
    return "?";
}

void identify_plugin(RunSetup& setup, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t size = 0;
    char buf[65536];
    // The last read usually comes up short and sets the fail state, so gcount() is what lets the
    // tail of the file be hashed too.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            // FNV-1a: the xor comes before the multiplication. Without the cast a byte such as
            // 0x80 would be sign-extended where char is signed, and change the upper bits of the
            // hash.
            hash ^= static_cast<unsigned char>(buf[i]);
            hash *= 0x100000001b3ull;
        }
        size += n;
    }
    const std::size_t slash = path.rfind('/');
    setup.plugin = slash == std::string::npos ? path : path.substr(slash + 1);
    setup.plugin_size = size;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    setup.plugin_hash = hex;
}

RunSetup::Request RunSetup::Request::of(std::string_view text) {
    // Split at the first '=' only: "a=b=c" is name "a" with value "b=c". "a=" has an empty value,
    // "a" has none, and has_value keeps the two apart.
    const std::size_t at = text.find('=');
    if (at == std::string_view::npos) return {std::string(text), "", false};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1)), true};
}

Recording parse_recording(std::string_view text, const std::string& name) {
    Reader in(text, name);
    std::string_view line;
    while (in.next(line)) {
        if (!recording_text::significant(line)) continue;
        const auto tokens = recording_text::split(line);
        if (tokens[0] == recording_text::kMagic) {
            if (in.cut()) in.fail("the recording is cut short in its header");
            return recording_text::parse_own(in, line);
        }
        if (recording_text::socat_header(line)) return recording_text::parse_socat(in, line);
        if (tokens[0] == ">" || tokens[0] == "<") return recording_text::parse_plain(in, line);
        in.fail("not a recording (neither hostsim's, nor a plain capture, nor socat -x -v): '" + recording_text::shortened(line) + "'");
    }
    in.fail_at(in.number(), "the recording holds nothing");
}

Recording read_recording(const std::string& path) {
    const std::optional<std::string> text = testkit::read_text(path);
    if (!text) throw RecordingError(path + ": cannot be read: " + std::strerror(errno));
    return parse_recording(*text, path);
}

// ---- playing back ---------------------------------------------------------------------------

const std::string* ReplayLine::recorded_request() {
    return next_ < recording_.exchanges.size() ? &recording_.exchanges[next_].request : nullptr;
}

void ReplayLine::skip_recorded() {
    if (next_ < recording_.exchanges.size()) ++next_;
}

std::string ReplayLine::transact(const Exchange&) {
    if (next_ >= recording_.exchanges.size())
        throw RecordingEnded("the recording ends here, after " + std::to_string(recording_.exchanges.size()) + " exchanges");
    // next_ moves on before the check below, so the timing and outcome methods already refer to
    // this exchange, even when it ends the replay.
    current_ = &recording_.exchanges[next_++];
    if (current_->awaiting) throw RecordingEnded("the recorded run was stopped here, while it awaited the reply to this request");
    return current_->reply;
}

double ReplayLine::reply_time() const { return recording_.start + (current_ != nullptr ? current_->replied_at : 0); }

void ReplayLine::analysed(Exchange& ex) {
    if (current_ == nullptr || !current_->has_outcome) return;
    // The recorded message had its passwords masked when it was written, so the new one is masked
    // before comparing; otherwise each message with a password would count as a divergence.
    const std::string now = mask_passwords(ex.message);
    if (current_->result == ex.result && current_->message == now) return;
    std::string note = "replay: the recording (line " + std::to_string(current_->line) + ") says: result " +
                       std::to_string(current_->result) + " " + analyse_result_name(current_->result);
    if (current_->message != now) note += ", message " + (current_->message.empty() ? "(none)" : current_->message);
    if (!ex.divergence.empty()) ex.divergence += "\n";
    ex.divergence += note;
}

RunLine::RunLine(const std::string& line_path, std::optional<Recording> replay, const HostConfig& config) {
    if (replay) {
        replay_ = std::make_unique<ReplayLine>(std::move(*replay));
        top_ = replay_.get();
    } else {
        fd_ = serial::open_line(line_path, config.line);
        serial_ = std::make_unique<SerialLine>(fd_.get(), config.limits);
        top_ = serial_.get();
    }
}

void RunLine::record_to(std::FILE* out, const std::string& record_path, const RunSetup& setup) {
    // The new line holds a reference to the one that was on top, so it must be made before top_ is
    // moved to it.
    recording_ = std::make_unique<RecordingLine>(*top_, out, record_path, setup);
    top_ = recording_.get();
}

void RunLine::finish(int stopped_by, const std::vector<std::string>& fates) {
    if (recording_) recording_->finish(stopped_by, fates);
}

Recording RunLine::load(const std::string& replay_path) {
    Recording r = read_recording(replay_path);
    // Local times depend on TZ, and tzset() makes the C library take up the changed variable. A
    // header without tz leaves the environment as it is.
    if (r.setup && r.setup->tz) {
        setenv("TZ", r.setup->tz->c_str(), 1);
        tzset();
    }
    return r;
}

}  // namespace hostsim
