// hostsim's own recording: read (--replay) and written (--record).
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostsim/escape.h"
#include "hostsim/host.h"
#include "hostsim/numbering.h"
#include "hostsim/recording.h"
#include "hostsim/recording_text.h"

namespace hostsim {

namespace recording_text {

namespace {

// "set=N=VALUE" (CODE:N on a bus): a set-request of the recorded run.
std::pair<int, double> set_of(const Reader& in, const RunSetup& s, const std::string& value) {
    const std::size_t at = value.find('=');
    char* end = nullptr;
    const double v = at == std::string::npos ? 0 : std::strtod(value.c_str() + at + 1, &end);
    // strtod must stop at the end of the text: "200:17=53.5" gives signal "200:17" and 53.5, while
    // "17=53.5V" stops at the V and is refused.
    if (at == std::string::npos || end == nullptr || *end != '\0') in.fail("set wants [CODE:]N=VALUE, not '" + value + "'");
    const Numbering numbering(s.devices);  // as the header has named them so far
    try {
        return {numbering.host_index(numbering.parse(value.substr(0, at), "set")), v};
    } catch (const BadArgument& e) {
        in.fail(e.what());
    }
}

// Comes before any field is read, so that a header of another version is reported as such and not
// as an unknown field.
void check_version(const Reader& in, const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 2) in.fail("the header names no format version");
    const long version = in.number_of("the format version", tokens[1]);
    if (version != kRecordingVersion)
        in.fail("format version " + std::to_string(version) + " is not known (this hostsim reads version " +
                std::to_string(kRecordingVersion) + ")");
}

// Fields are taken in the order they stand. device-code and units fill the first device, which a
// fresh RunSetup already has; each further device field appends one. The set fields need the
// devices before them, an order header_line() keeps.
RunSetup parse_header(const Reader& in, std::string_view line) {
    const auto tokens = split(line);
    check_version(in, tokens);
    RunSetup s;
    // Tokens 0 and 1 are the magic word and the version.
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) in.fail("a header field without '=': " + std::string(t));
        const std::string_view key = t.substr(0, eq);
        // Unescaped only after the line was split at its blanks, so a value may hold an escaped
        // space. The split at the first '=' leaves later ones in the value, as set and request
        // need.
        const std::string value = in.unescape(t.substr(eq + 1));
        auto number = [&] { return in.number_of(key, value); };
        if (key == "plugin") {
            s.plugin = value;
        } else if (key == "plugin-size") {
            // The size is a 64-bit unsigned number, wider than the long of number_of() on some
            // platforms.
            s.plugin_size = static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10));
        } else if (key == "plugin-fnv1a64") {
            s.plugin_hash = value;
        } else if (key == "line") {
            s.line = value;
        } else if (key == "device-code") {
            s.devices.front().device_code = static_cast<int>(number());
        } else if (key == "units") {
            s.devices.front().units = static_cast<int>(number());
            if (s.devices.front().units < 1 || s.devices.front().units > 10) in.fail("units must be 1 to 10");
        } else if (key == "device") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos) in.fail("device wants CODE:UNITS, not '" + value + "'");
            // "201:2" gives device code 201 with 2 units.
            const long code = in.number_of("device", std::string_view(value).substr(0, colon));
            const long units = in.number_of("device", std::string_view(value).substr(colon + 1));
            if (units < 1 || units > 10) in.fail("units must be 1 to 10");
            s.devices.push_back({static_cast<int>(code), static_cast<int>(units)});
        } else if (key == "full-poll") {
            s.full_poll = number() != 0;
        } else if (key == "baud") {
            s.baud = static_cast<std::uint32_t>(number());
        } else if (key == "retries") {
            s.retries = static_cast<int>(number());
        } else if (key == "timeout-ms") {
            s.timeout_ms = static_cast<int>(number());
        } else if (key == "cycles") {
            s.cycles = static_cast<int>(number());
        } else if (key == "tz") {
            s.tz = value;
        } else if (key == "start") {
            char* end = nullptr;
            s.start = std::strtod(value.c_str(), &end);
            // An empty value leaves end at the terminating null as a good number does, so it needs
            // its own test.
            if (value.empty() || *end != '\0' || s.start < 0) in.fail("start wants seconds since the epoch, not '" + value + "'");
        } else if (key == "set") {
            s.sets.push_back(set_of(in, s, value));
        } else if (key == "request") {
            s.requests.push_back(RunSetup::Request::of(value));
        } else {
            // Unknown fields are refused rather than skipped, so a field added to header_line()
            // needs its branch here as well.
            in.fail("unknown header field '" + std::string(key) + "'");
        }
    }
    return s;
}

// "> TIME BYTES", "< TIME [BYTES]": the bytes, after the time.
std::string frame_of(const Reader& in, std::string_view line, bool reply) {
    const auto tokens = split(line);
    if (tokens.size() < 2) in.fail(std::string(reply ? "a reply" : "a request") + " line without its time");
    if (tokens.size() > 3) in.fail("more than one frame on a line (spaces in a frame are written \\x20)");
    // Two tokens are the mark and the time. For a reply such as "< 1.250" that means no bytes
    // came, and the empty string stands for it; a request must have bytes.
    if (tokens.size() == 2) {
        if (!reply) in.fail("a request without bytes");
        return {};
    }
    std::string bytes = in.unescape(tokens[2]);
    // Checked after unescaping, so that the size is that of the real frame and not of its longer
    // escaped text.
    check_frame_size(in, bytes);
    return bytes;
}

void parse_outcome(const Reader& in, std::string_view line, RecordedExchange& ex) {
    // The message is the last field and runs to the end of the line. It is cut off before the rest
    // is split, so blanks in it do not make tokens; 9 is the length of " message=".
    const std::size_t m = line.find(" message=");
    if (m == std::string_view::npos) in.fail("an outcome line without message=");
    ex.message = in.unescape(line.substr(m + 9));
    const auto tokens = split(line.substr(0, m));
    // Token 0 is the '=' that marks the line. The times are written in microseconds and kept in
    // milliseconds: first-byte-us=1500 becomes 1.5.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::size_t eq = tokens[i].find('=');
        if (eq == std::string_view::npos) in.fail("an outcome field without '=': " + std::string(tokens[i]));
        const std::string_view key = tokens[i].substr(0, eq);
        const long v = in.number_of(key, tokens[i].substr(eq + 1));
        if (key == "block")
            ex.block = static_cast<int>(v);
        else if (key == "attempt")
            ex.attempt = static_cast<int>(v);
        else if (key == "result")
            ex.result = static_cast<int>(v);
        else if (key == "discarded")
            ex.discarded = static_cast<std::size_t>(v);
        else if (key == "first-byte-us")
            ex.timing.first_byte_ms = static_cast<double>(v) / 1000;
        else if (key == "end-us")
            ex.timing.end_ms = static_cast<double>(v) / 1000;
        else if (key != "timeouts")  // the count the plug-in was given: a replay counts its own
            in.fail("unknown outcome field '" + std::string(key) + "'");
    }
    // Without this mark ReplayLine::analysed() compares nothing.
    ex.has_outcome = true;
}

// "end exchanges=N [interrupted=SIGNAL]". awaiting: the last request has no reply line, which only
// a run stopped while it awaited the reply leaves.
void parse_end(const Reader& in, std::string_view line, Recording& r, bool awaiting) {
    const auto tokens = split(line);
    // The lengths 10 and 12 are those of "exchanges=" and "interrupted=", and the same offsets cut
    // out the numbers below.
    if (tokens.size() < 2 || tokens.size() > 3 || tokens[0] != "end" || tokens[1].substr(0, 10) != "exchanges=" ||
        (tokens.size() == 3 && tokens[2].substr(0, 12) != "interrupted="))
        in.fail("not an end line: '" + shortened(line) + "'");
    const long n = in.number_of("exchanges", tokens[1].substr(10));
    if (tokens.size() == 3) {
        r.interrupted = static_cast<int>(in.number_of("interrupted", tokens[2].substr(12)));
        // In the Recording 0 means that no signal stopped the run, so a written 0 is refused as
        // well.
        if (r.interrupted <= 0 || r.interrupted > 64) in.fail("interrupted wants a signal number");
    }
    if (awaiting && r.interrupted == 0) in.fail("expected the reply line ('<') of the request above, found the end line");
    if (awaiting) r.exchanges.back().awaiting = true;
    // The awaiting request counts too, as it is already in r.exchanges: two full exchanges and a
    // lone request need exchanges=3. A difference shows that exchanges were lost or added.
    if (n != static_cast<long>(r.exchanges.size()))
        in.fail("the end line counts " + std::to_string(n) + " exchanges, the recording holds " + std::to_string(r.exchanges.size()));
}

}  // namespace

// A small state machine: expect holds the mark the next exchange line must have and goes round
// '>', '<', '='. Fate lines may follow the exchanges, and one end line must close the recording.
// Whatever breaks this order is refused at its line.
Recording parse_own(Reader& in, std::string_view header) {
    Recording r;
    r.kind = Recording::Kind::Own;
    r.setup = parse_header(in, header);
    r.start = r.setup->start;
    // Each exchange is a request line, its reply line and its outcome line, in that order.
    char expect = '>';
    bool ended = false;
    std::string_view line;
    while (in.next(line)) {
        if (!significant(line)) continue;
        if (ended) in.fail("a line after the end line");
        const char kind = line.front();
        // The end may come between exchanges, or after a request whose reply was still awaited.
        // With '=' expected it falls through and is refused below, since a reply always has its
        // outcome line.
        if (kind == 'e' && (expect == '>' || expect == '<')) {
            parse_end(in, line, r, expect == '<');
            ended = true;
            continue;
        }
        // The fates follow the exchanges (after a request stopped while it awaited its reply too).
        if (kind == 'f' && expect != '=') {
            if (line.substr(0, 5) != "fate ") in.fail("not a fate line: '" + shortened(line) + "'");
            r.fates.push_back(in.unescape(line.substr(5)));
            continue;
        }
        // Once a fate has been read, only further fates and the end line may follow.
        if (!r.fates.empty()) in.fail("expected a fate line or the end line, found '" + shortened(line) + "'");
        if (kind != '>' && kind != '<' && kind != '=') in.fail("not a line of a recording: '" + shortened(line) + "'");
        // The mark must stand alone: ">x" is refused here. A bare ">" passes, and frame_of() then
        // refuses it for its lacking time.
        if (line.size() > 1 && line[1] != ' ') in.fail("not a line of a recording: '" + shortened(line) + "'");
        if (kind != expect) {
            const char* want = expect == '>'   ? "a request line ('>') or the end line"
                               : expect == '<' ? "the reply line ('<') of the request above"
                                               : "the outcome line ('=') of the exchange above";
            in.fail(std::string("expected ") + want + ", found '" + shortened(line) + "'");
        }
        if (kind == '>') {
            RecordedExchange ex;
            // Kept so that a replay can name the line of the recording it diverges from.
            ex.line = in.number();
            ex.request = frame_of(in, line, false);
            r.exchanges.push_back(std::move(ex));
            expect = '<';
        } else if (kind == '<') {
            // back() is there: '<' is expected only after a request was appended, and '=' only
            // after its reply.
            r.exchanges.back().reply = frame_of(in, line, true);
            // frame_of() has already made sure that there is a second token, the time.
            r.exchanges.back().replied_at = std::strtod(std::string(split(line)[1]).c_str(), nullptr);
            expect = '=';
        } else {
            parse_outcome(in, line, r.exchanges.back());
            expect = '>';
        }
        if (in.cut()) in.fail("the recording is cut short in the middle of this line");
    }
    if (!ended) {
        in.fail_at(in.number(),
                   "the recording ends in the middle (after " + std::to_string(r.exchanges.size()) + " exchanges, without its end line)");
    }
    return r;
}

}  // namespace recording_text

using recording_text::kMagic;

namespace {

// Seconds as the recording writes them ("%.3f") and its reader takes them back.
double as_written(double seconds) {
    char text[32];
    // Rounding through the text itself gives the very double a reader will get: 1.23456 becomes
    // "1.235" and then 1.235. The live run thus shows the same times as its replay.
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return std::strtod(text, nullptr);
}

}  // namespace

std::string header_line(const RunSetup& s) {
    std::string h = std::string(kMagic) + " " + std::to_string(kRecordingVersion);
    // Escaping keeps each field in one token, since parse_header() splits the line at blanks.
    auto field = [&h](const char* key, const std::string& value) { h += std::string(" ") + key + "=" + escape_bytes(value); };
    field("plugin", s.plugin);
    field("plugin-size", std::to_string(s.plugin_size));
    field("plugin-fnv1a64", s.plugin_hash);
    if (!s.line.empty()) field("line", s.line);
    // The first device has its own two fields, the others one each: codes 200 and 201 with 1 and 2
    // units give "device-code=200 units=1 device=201:2".
    field("device-code", std::to_string(s.devices.front().device_code));
    field("units", std::to_string(s.devices.front().units));
    for (auto d = s.devices.begin() + 1; d != s.devices.end(); ++d)
        field("device", std::to_string(d->device_code) + ":" + std::to_string(d->units));
    field("full-poll", s.full_poll ? "1" : "0");
    field("baud", std::to_string(s.baud));
    field("retries", std::to_string(s.retries));
    field("timeout-ms", std::to_string(s.timeout_ms));
    field("cycles", std::to_string(s.cycles));
    if (s.tz) field("tz", *s.tz);
    // Left out when unset, and the start then stays at its default on reading.
    if (s.start > 0) {
        char start[32];
        std::snprintf(start, sizeof start, "%.3f", s.start);
        field("start", start);
    }
    // The labels depend on the devices, so the sets come after all device fields; set_of()
    // resolves them with the devices read so far.
    const Numbering numbering(s.devices);
    for (const auto& [n, v] : s.sets) {
        char value[40];
        // 17 significant digits bring any finite double back exactly, so a replay sets the same
        // value as the recorded run.
        std::snprintf(value, sizeof value, "=%.17g", v);
        field("set", numbering.label(numbering.of_host_index(n)) + value);
    }
    // A bare name and "name=" are written differently, as Request::of() tells a request without a
    // value from one with an empty value.
    for (const auto& r : s.requests) field("request", r.has_value ? r.name + "=" + r.value : r.name);
    return h;
}

std::FILE* create_recording_file(const std::string& path, bool overwrite) {
    // O_EXCL makes the test for an existing file and its creation one step, so no other process
    // can slip a file in between. O_TRUNC empties an existing file at once, before anything is
    // recorded.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0 && errno == EEXIST) throw std::runtime_error("the file exists (--force writes over it)");
    if (fd < 0) throw std::runtime_error(std::string("cannot be written: ") + std::strerror(errno));
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        // A failed fdopen() does not take over the descriptor, so it is closed here.
        close(fd);
        throw std::runtime_error(std::string("cannot be written: ") + std::strerror(errno));
    }
    return out;
}

RecordingLine::RecordingLine(Line& live, std::FILE* out, const std::string& path, const RunSetup& setup)
    : live_(live), out_(out), path_(path), start_(std::chrono::steady_clock::now()) {
    // A copy, as the start time belongs to this recording and the caller's setup stays as it was.
    RunSetup started = setup;
    started.start = as_written(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    start_epoch_ = started.start;
    std::fprintf(out_, "%s\n", header_line(started).c_str());
    // Flushed at once, so the header is in the file even if the run dies before its first
    // exchange.
    std::fflush(out_);
}

RecordingLine::~RecordingLine() {
    // finish() sets out_ to null, so this closes only a recording that was never finished. It gets
    // no end line, and parse_own() reports it as ending in the middle.
    if (out_ != nullptr) (void)std::fclose(out_);  // a run that failed: its own error is the one told
}

double RecordingLine::seconds() const {
    // Offsets come from the steady clock, so a change of the system time during the run cannot
    // shift them or make them run backwards.
    return as_written(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

// Notes only the times when a reply comes back; the lines are written in analysed(), once result
// and message are known. So each transact() needs its analysed() before the next one, or its
// exchange is not recorded.
std::string RecordingLine::transact(const Exchange& ex) {
    sent_at_ = seconds();
    try {
        std::string reply = live_.transact(ex);
        replied_at_ = seconds();
        return reply;
    } catch (const Stopped&) {
        // Stopped while the reply was awaited: the request was on the line, and is kept.
        if (out_ != nullptr) std::fprintf(out_, "> %.3f %s\n", sent_at_, escape_bytes(ex.request).c_str());
        // finish() counts the lone request by this flag, as written_ counts only complete
        // exchanges. The exception goes on to the caller, who ends the run.
        awaiting_ = true;
        throw;
    }
}

void RecordingLine::analysed(Exchange& ex) {
    // The line beneath goes first. When that is a replay, it may add to ex.divergence, which is
    // not part of the recording.
    live_.analysed(ex);
    if (out_ == nullptr) return;
    std::fprintf(out_, "> %.3f %s\n", sent_at_, escape_bytes(ex.request).c_str());
    if (ex.reply.empty()) {
        std::fprintf(out_, "< %.3f\n", replied_at_);
    } else {
        std::fprintf(out_, "< %.3f %s\n", replied_at_, escape_bytes(ex.reply).c_str());
    }
    // Passwords in the host's messages as the view shows them; the reply above keeps them.
    std::fprintf(out_, "= block=%d attempt=%d result=%d timeouts=%u discarded=%zu", ex.block, ex.attempt, ex.result, ex.timeout_count,
                 ex.discarded);
    // A negative time means that none was measured; the field is left out. 1.25 ms is written as
    // 1250.
    if (ex.timing.first_byte_ms >= 0) std::fprintf(out_, " first-byte-us=%.0f", ex.timing.first_byte_ms * 1000);
    if (ex.timing.end_ms >= 0) std::fprintf(out_, " end-us=%.0f", ex.timing.end_ms * 1000);
    std::fprintf(out_, " message=%s\n", escape_text(mask_passwords(ex.message)).c_str());
    // After each exchange, so that a run that is killed leaves its finished exchanges in the file.
    std::fflush(out_);
    ++written_;
}

void RecordingLine::finish(int stopped_by, const std::vector<std::string>& fates) {
    if (out_ == nullptr) return;
    if (awaiting_ && stopped_by == 0) stopped_by = SIGINT;  // a request without its reply reads as stopped
    // Three complete exchanges and one awaited reply give 4, the number parse_end() compares with
    // the requests it has read.
    const unsigned exchanges = written_ + (awaiting_ ? 1 : 0);
    for (const std::string& f : fates) std::fprintf(out_, "fate %s\n", escape_text(f).c_str());
    if (stopped_by != 0) {
        std::fprintf(out_, "end exchanges=%u interrupted=%d\n", exchanges, stopped_by);
    } else {
        std::fprintf(out_, "end exchanges=%u\n", exchanges);
    }
    // Asked before fclose(), after which the stream may no longer be used. fclose() alone could
    // succeed although an earlier flush had failed.
    const bool lost = std::ferror(out_) != 0;  // a line on the way did not reach the file (a full disk)
    const bool ok = std::fclose(out_) == 0;
    // Cleared before either throw, so the destructor does not close the stream a second time and
    // another finish() does nothing.
    out_ = nullptr;
    if (!ok) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    if (lost) throw std::runtime_error("cannot write " + path_ + ": lines of it were lost");
}

}  // namespace hostsim
