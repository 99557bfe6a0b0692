/*
 * Writes runs to a line-based text format and reads them back, along with two kinds of capture
 * made by other tools. parse_recording() picks a parser from the first significant line; each
 * parser draws further lines from the same Reader and ends with a list of exchanges. RecordingLine
 * wraps another line and writes each exchange once it has been analysed, while ReplayLine hands
 * out recorded replies in order. RunLine stacks these, with top_ as the outermost layer. Writer
 * and parser must change together: header_line() mirrors parse_header(), and
 * RecordingLine::analysed() mirrors parse_own().
 */
#include "hostsim/recording.h"

#include <cerrno>
#include <cinttypes>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <ctime>

#include "hostsim/host.h"
#include "testkit/frame.h"

namespace hostsim {

namespace {

// First word of the header: header_line() writes it and parse_recording() recognises the format by
// it.
constexpr std::string_view kMagic = "hostsim-recording";

// Appends one byte in a form that unescape() turns back into the same byte. Printable ASCII stays
// as it is, while control bytes and those from 0x7F up become \xNN. The parameter is unsigned
// because a negative char would print as more than two hex digits.
void escape_into(std::string& out, unsigned char c, bool keep_space) {
    switch (c) {
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        case '\\': out += "\\\\"; return;
        default: break;
    }
    if ((c > 0x20 && c < 0x7F) || (c == ' ' && keep_space)) {
        out += static_cast<char>(c);
        return;
    }
    // Room for the backslash, the x, two digits and the terminating NUL.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Reads one recording, line by line, and says where it is when something is wrong.
class Reader {
public:
    // Only a view of the text is kept, so the text must outlive the Reader and every line taken
    // from it.
    Reader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

    // The next line without its end; false at the end of the text.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', pos_);
        ++number_;
        // A last line without a newline is still delivered but marked as cut. The parsers use that
        // to tell a file that stops in mid-line from a complete one: in "a\nb" the line "b" is
        // cut, in "a\nb\n" it is not.
        cut_ = end == std::string_view::npos;
        line = text_.substr(pos_, cut_ ? std::string_view::npos : end - pos_);
        pos_ = cut_ ? text_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file saved with CRLF
        return true;
    }
    int number() const { return number_; }
    // Speaks of the line that next() gave last, so it must be asked before the next one is read.
    bool cut() const { return cut_; }

    [[noreturn]] void fail(const std::string& what) const { fail_at(number_, what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw RecordingError(name_ + ":" + std::to_string(line) + ": " + what);
    }

    // The reverse of escape_into(). An escape that is incomplete or unknown ends the reading with
    // an error rather than passing through, so altered bytes are not replayed unnoticed. "a\x20b"
    // gives the three characters "a b".
    std::string unescape(std::string_view s) const {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i + 1 >= s.size()) fail("a lone backslash at the end of the line");
            const char e = s[++i];
            switch (e) {
                case 'r': out += '\r'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case '\\': out += '\\'; break;
                case 'x': {
                    // The bounds are tested before each digit is read, so "\x4" at the end of a
                    // line yields -1 for the second digit and the error below.
                    const int hi = i + 1 < s.size() ? testkit::hex_value(s[i + 1]) : -1;
                    const int lo = i + 2 < s.size() ? testkit::hex_value(s[i + 2]) : -1;
                    if (hi < 0 || lo < 0) fail("\\x wants two hex digits");
                    out += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: fail(std::string("unknown escape \\") + e);
            }
        }
        return out;
    }

    // Takes the field's name only for the error text. The whole value has to be consumed, so "12x"
    // fails, and an empty value fails too. errno is cleared first because strtol reports overflow
    // through it and leaves it alone on success.
    long number_of(std::string_view field, std::string_view value) const {
        const std::string v(value);
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno != 0) fail(std::string(field) + " wants a whole number, not '" + v + "'");
        return n;
    }

private:
    std::string_view text_;
    std::string name_;
    std::size_t pos_ = 0;
    int number_ = 0;
    bool cut_ = false;
};

// Runs of spaces and tabs count as one separator, so no token is ever empty; significant() relies
// on that when it looks at a token's first character. The tokens are views into the line, not
// copies.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

// False for blank lines and for comments, including a '#' that follows some indentation.
bool significant(std::string_view line) {
    const auto tokens = split(line);
    return !tokens.empty() && tokens.front().front() != '#';
}

// A frame read from a recording: no longer than the host's receive area.
void check_frame_size(const Reader& in, const std::string& bytes) {
    if (bytes.size() > kMaxFrame)
        in.fail("a frame of " + std::to_string(bytes.size()) + " characters, longer than the " + std::to_string(kMaxFrame) +
                " a reply can have");
}

// For error messages: the cut to 40 characters comes before the escaping, so the result can be
// longer than that, but an escape is never split and raw control bytes do not reach the terminal.
std::string shortened(std::string_view line) {
    std::string s = escape_text(line.substr(0, 40));
    if (line.size() > 40) s += "...";
    return s;
}

// ---- hostsim's own format -------------------------------------------------------------------

RunSetup parse_header(const Reader& in, std::string_view line) {
    // The first token is the magic word and the second the version; the fields start at index 2.
    // The version is checked before any field is read, since another version might give the fields
    // another meaning.
    const auto tokens = split(line);
    if (tokens.size() < 2) in.fail("the header names no format version");
    const long version = in.number_of("the format version", tokens[1]);
    if (version != kRecordingVersion)
        in.fail("format version " + std::to_string(version) + " is not known (this hostsim reads version " +
                std::to_string(kRecordingVersion) + ")");
    RunSetup s;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        // Only the first '=' separates key and value, so "set=17=53.5" gives the key "set" and the
        // value "17=53.5". Unescaping comes after the split into tokens, which lets a value hold
        // spaces written as \x20.
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) in.fail("a header field without '=': " + std::string(t));
        const std::string_view key = t.substr(0, eq);
        const std::string value = in.unescape(t.substr(eq + 1));
        // Called only in the branches whose field is a number, so text values such as a path never
        // go through the number check.
        auto number = [&] { return in.number_of(key, value); };
        if (key == "plugin") {
            s.plugin = value;
        } else if (key == "plugin-size") {
            s.plugin_size = static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10));
        } else if (key == "plugin-fnv1a64") {
            s.plugin_hash = value;
        } else if (key == "line") {
            s.line = value;
        } else if (key == "device-code") {
            s.device_code = static_cast<int>(number());
        } else if (key == "units") {
            s.units = static_cast<int>(number());
            if (s.units < 1 || s.units > 10) in.fail("units must be 1 to 10");
        } else if (key == "device") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos) in.fail("device wants CODE:UNITS, not '" + value + "'");
            const long code = in.number_of("device", std::string_view(value).substr(0, colon));
            const long units = in.number_of("device", std::string_view(value).substr(colon + 1));
            if (units < 1 || units > 10) in.fail("units must be 1 to 10");
            // The field may be repeated: each one adds a further device after the first, which
            // device-code and units describe.
            s.more_devices.push_back({static_cast<int>(code), static_cast<int>(units)});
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
            if (value.empty() || *end != '\0' || s.start < 0) in.fail("start wants seconds since the epoch, not '" + value + "'");
        } else if (key == "set") {
            const std::size_t at = value.find('=');
            char* end = nullptr;
            // Without an '=' there is nothing to convert, and end stays null; the next line tests
            // for that before it looks at *end.
            const double v = at == std::string::npos ? 0 : std::strtod(value.c_str() + at + 1, &end);
            if (at == std::string::npos || end == nullptr || *end != '\0') in.fail("set wants N=VALUE, not '" + value + "'");
            const long n = in.number_of("set", std::string_view(value).substr(0, at));
            // The limit counts the blocks of the devices read so far, so units and device fields
            // must stand before the set fields, as header_line() writes them. With units=1 and one
            // device of 2 units there are 3 blocks, and signals from 0 up to 3 *
            // DRV0960_SIGNALS_PER_BLOCK - 1 are accepted.
            int blocks = s.units;
            for (const DeviceSetup& d : s.more_devices) blocks += d.units;
            if (n < 0 || n >= blocks * DRV0960_SIGNALS_PER_BLOCK) in.fail("set: no signal " + std::to_string(n));
            s.sets.emplace_back(static_cast<int>(n), v);
        } else if (key == "request") {
            s.requests.push_back(RunSetup::Request::of(value));
        } else {
            in.fail("unknown header field '" + std::string(key) + "'");
        }
    }
    return s;
}

// "> TIME BYTES", "< TIME [BYTES]": the bytes, after the time.
std::string frame_of(const Reader& in, std::string_view line, bool reply) {
    // Expects the mark, the time and at most one frame. The frame is a single token because
    // escape_bytes() writes its spaces as \x20, so a fourth token can only be an error.
    const auto tokens = split(line);
    if (tokens.size() < 2) in.fail(std::string(reply ? "a reply" : "a request") + " line without its time");
    if (tokens.size() > 3) in.fail("more than one frame on a line (spaces in a frame are written \\x20)");
    if (tokens.size() == 2) {
        if (!reply) in.fail("a request without bytes");
        // A reply line with a time alone stands for an exchange in which nothing came back;
        // RecordingLine::analysed() writes it that way.
        return {};
    }
    std::string bytes = in.unescape(tokens[2]);
    check_frame_size(in, bytes);
    return bytes;
}

void parse_outcome(const Reader& in, std::string_view line, RecordedExchange& ex) {
    // The message is free text that may hold spaces and '=', so it comes last and is cut off
    // before the rest is split into fields. The 9 below is the length of " message=".
    const std::size_t m = line.find(" message=");
    if (m == std::string_view::npos) in.fail("an outcome line without message=");
    ex.message = in.unescape(line.substr(m + 9));
    const auto tokens = split(line.substr(0, m));
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::size_t eq = tokens[i].find('=');
        if (eq == std::string_view::npos) in.fail("an outcome field without '=': " + std::string(tokens[i]));
        const std::string_view key = tokens[i].substr(0, eq);
        // Every outcome field is a whole number, which is why times are kept in microseconds:
        // first-byte-us=20617 becomes 20.617 ms below. A time that was not measured is left out of
        // the line and keeps its default.
        const long v = in.number_of(key, tokens[i].substr(eq + 1));
        if (key == "block")
            ex.block = static_cast<int>(v);
        else if (key == "attempt")
            ex.attempt = static_cast<int>(v);
        else if (key == "result")
            ex.result = static_cast<int>(v);
        else if (key == "timeouts")
            ex.timeouts = static_cast<unsigned>(v);
        else if (key == "discarded")
            ex.discarded = static_cast<std::size_t>(v);
        else if (key == "first-byte-us")
            ex.timing.first_byte_ms = static_cast<double>(v) / 1000;
        else if (key == "end-us")
            ex.timing.end_ms = static_cast<double>(v) / 1000;
        else
            in.fail("unknown outcome field '" + std::string(key) + "'");
    }
    // Tells ReplayLine that there is something to compare with; exchanges from other captures
    // never get here.
    ex.has_outcome = true;
}

// Walks a small cycle in which expect holds the mark that must come next: '>' opens an exchange,
// '<' and '=' complete the one at the back of the list, and then '>' is due again. Since only '>'
// adds an element, back() exists whenever the other two are handled.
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
        // The end line counts only between exchanges. In the middle of one it falls through to the
        // checks below and is refused.
        if (kind == 'e' && expect == '>') {
            const auto tokens = split(line);
            // The numbers 10 and 12 are the lengths of "exchanges=" and "interrupted=", here and
            // in the two substr calls that follow.
            if (tokens.size() < 2 || tokens.size() > 3 || tokens[0] != "end" || tokens[1].substr(0, 10) != "exchanges=" ||
                (tokens.size() == 3 && tokens[2].substr(0, 12) != "interrupted="))
                in.fail("not an end line: '" + shortened(line) + "'");
            const long n = in.number_of("exchanges", tokens[1].substr(10));
            if (tokens.size() == 3) {
                r.interrupted = static_cast<int>(in.number_of("interrupted", tokens[2].substr(12)));
                if (r.interrupted <= 0 || r.interrupted > 64) in.fail("interrupted wants a signal number");
            }
            // Lines lost or added in whole exchanges would still follow the cycle; the count is
            // what exposes them.
            if (n != static_cast<long>(r.exchanges.size()))
                in.fail("the end line counts " + std::to_string(n) + " exchanges, the recording holds " +
                        std::to_string(r.exchanges.size()));
            ended = true;
            // This passes over the cut() test at the bottom of the loop, so an end line needs no
            // newline after it.
            continue;
        }
        if (kind != '>' && kind != '<' && kind != '=') in.fail("not a line of a recording: '" + shortened(line) + "'");
        // The mark has to stand alone: "> 0.010 ..." is a request, ">0.010 ..." is refused.
        if (line.size() > 1 && line[1] != ' ') in.fail("not a line of a recording: '" + shortened(line) + "'");
        if (kind != expect) {
            const char* want = expect == '>'   ? "a request line ('>') or the end line"
                               : expect == '<' ? "the reply line ('<') of the request above"
                                               : "the outcome line ('=') of the exchange above";
            in.fail(std::string("expected ") + want + ", found '" + shortened(line) + "'");
        }
        if (kind == '>') {
            RecordedExchange ex;
            // The request's line number stands for the whole exchange, so that ReplayLine can
            // point to it in its notes.
            ex.line = in.number();
            ex.request = frame_of(in, line, false);
            r.exchanges.push_back(std::move(ex));
            expect = '<';
        } else if (kind == '<') {
            r.exchanges.back().reply = frame_of(in, line, true);
            // frame_of() has already refused a line without a time, so the second token exists.
            r.exchanges.back().replied_at = std::strtod(std::string(split(line)[1]).c_str(), nullptr);
            expect = '=';
        } else {
            parse_outcome(in, line, r.exchanges.back());
            expect = '>';
        }
        // Tested after the line was parsed, so a more exact error about its content comes first.
        // It catches a cut that leaves a well-formed line, such as a frame that lost its last
        // characters.
        if (in.cut()) in.fail("the recording is cut short in the middle of this line");
    }
    if (!ended) {
        in.fail_at(in.number(),
                   "the recording ends in the middle (after " + std::to_string(r.exchanges.size()) + " exchanges, without its end line)");
    }
    return r;
}

// ---- captures made elsewhere ----------------------------------------------------------------

// Requests and replies in the order they passed; a reply belongs to the request before it, a
// request followed by another request had none.
struct Piece {
    // True for bytes sent to the device, false for bytes that came back.
    bool request;
    std::string bytes;
    int line;
    double time = -1;  // seconds, when the capture gives a time
};

// The exchanges of a capture. Where it gives times, a reply's first piece gives the time to its
// first byte and the piece with its CR the time to its end, both from the request's last piece;
// the recording starts with its first timed piece.
Recording pair_up(const Reader& in, const std::vector<Piece>& pieces, bool join_requests) {
    Recording r;
    // Reply times are stored relative to this start, so it has to be found before the pairing
    // begins.
    for (const Piece& p : pieces) {
        if (p.time >= 0) {
            r.start = p.time;
            break;
        }
    }
    std::vector<RecordedExchange>& out = r.exchanges;
    bool open_request = false;  // the last request's bytes do not end in a CR yet
    bool last_was_request = false;
    double sent_at = -1;
    for (const Piece& p : pieces) {
        if (p.request) {
            // Only socat captures join: there one request can be spread over several blocks, and
            // it is complete when its bytes end in a CR. In a plain capture each line is a whole
            // request, so two in a row are two exchanges, the first without a reply.
            if (join_requests && last_was_request && open_request) {
                out.back().request += p.bytes;  // one request in several pieces
            } else {
                RecordedExchange ex;
                ex.line = p.line;
                ex.request = p.bytes;
                out.push_back(std::move(ex));
            }
            // Checked on the joined bytes, because pieces that each fit can exceed the limit
            // together.
            if (out.back().request.size() > kMaxFrame)
                in.fail_at(p.line, "a request longer than " + std::to_string(kMaxFrame) + " characters");
            open_request = out.back().request.empty() || out.back().request.back() != '\r';
            // Overwritten by each piece, so reply times count from the last piece of the request;
            // -1 when that piece has no time.
            sent_at = p.time;
        } else if (!out.empty()) {
            RecordedExchange& ex = out.back();
            // Both are taken before the new bytes are appended: first is true for the piece that
            // starts the reply, ended once an earlier piece brought a CR. Pieces after the CR
            // still extend the reply but no longer move its end time.
            const bool first = ex.reply.empty(), ended = ex.reply.find('\r') != std::string::npos;
            ex.reply += p.bytes;  // a reply in several pieces
            if (ex.reply.size() > kMaxFrame) in.fail_at(p.line, "a reply longer than " + std::to_string(kMaxFrame) + " characters");
            if (p.time >= 0) {
                ex.replied_at = p.time - r.start;
                // With the request's last piece at 10.000 s and this one at 10.025 s the result is
                // 25 ms. A request without a time gives -1, which marks the timing as unknown.
                const double ms = sent_at >= 0 ? (p.time - sent_at) * 1000 : -1;
                if (first) ex.timing.first_byte_ms = ms;
                if (!ended) ex.timing.end_ms = ms;
            }
        }
        // A reply before the first request belongs to a request the capture did not see.
        last_was_request = p.request;
    }
    return r;
}

// A capture's time: seconds ("12.345") or a time of day ("12:00:00.020"); -1 when it is neither.
double capture_time(std::string_view t) {
    // Each part multiplies the sum so far by 60: "12:00:00.020" goes 12, 720, 43200.020. A plain
    // "12.345" ends after the first round. At most three parts are read, and a fourth makes the
    // result -1.
    const std::string s(t);
    char* end = nullptr;
    double seconds = 0;
    const char* p = s.c_str();
    for (int part = 0; part < 3; ++part) {
        const double v = std::strtod(p, &end);
        if (end == p) return -1;
        seconds = seconds * 60 + v;
        if (*end == '\0') return v < 0 ? -1 : seconds;
        // Only the last part may have a fraction, so a part followed by a colon must be a whole
        // number: "12.5:00" is refused.
        if (*end != ':' || v != static_cast<double>(static_cast<long>(v))) return -1;
        p = end + 1;
    }
    return -1;
}

Recording parse_plain(Reader& in, std::string_view first) {
    std::vector<Piece> pieces;
    std::string_view line = first;
    // The caller has already read the first line, so the loop handles it before asking for
    // another. A continue here jumps to the condition, which fetches the next line.
    do {
        if (!significant(line)) continue;
        if (in.cut()) in.fail("the capture is cut short in the middle of this line");
        const auto tokens = split(line);
        if (tokens[0] != ">" && tokens[0] != "<")
            in.fail("not a line of a plain capture ('> [TIME] BYTES' or '< [TIME] BYTES'): '" + shortened(line) + "'");
        if (tokens.size() > 3) in.fail("more than one frame on a line (spaces in a frame are written \\x20)");
        const bool request = tokens[0] == ">";
        // With two fields the first is the time.
        const std::string bytes = tokens.size() == 1 ? std::string() : in.unescape(tokens.back());
        if (request && bytes.empty()) in.fail("a request without bytes");
        check_frame_size(in, bytes);
        // An unreadable time is not an error: it becomes -1, and pair_up() treats the piece as
        // untimed.
        pieces.push_back({request, bytes, in.number(), tokens.size() == 3 ? capture_time(tokens[1]) : -1});
    } while (in.next(line));
    // No joining, since each line of a plain capture is taken as a complete frame.
    Recording r = pair_up(in, pieces, false);
    r.kind = Recording::Kind::Plain;
    return r;
}

bool socat_header(std::string_view line) {
    // "> 2026/12/24 02:01:20.000617287  length=18 from=0 to=17"
    return line.size() > 2 && (line[0] == '>' || line[0] == '<') && line[1] == ' ' && line.find("length=") != std::string_view::npos &&
           line.find(" from=") != std::string_view::npos;
}

// "2026/12/24 02:01:20.000617287" in the local time zone, as seconds since the epoch; -1 when
// it is not such a time.
double socat_time(std::string_view date, std::string_view time) {
    std::tm tm{};
    long nanoseconds = 0;
    char tail = 0;
    const std::string text = std::string(date) + " " + std::string(time);
    // NOLINTNEXTLINE(cert-err34-c): every field has a width, so none can overflow
    const int got = std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d.%9ld%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                &tm.tm_min, &tm.tm_sec, &nanoseconds, &tail);
    // Exactly seven fields must match. The eighth, tail, catches any character left after the
    // fraction, which raises the count to 8 and makes the time unusable.
    if (got != 7) return -1;
    // std::tm counts years from 1900 and months from 0, so 2026/12 becomes 126 and 11.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -1;
    // The fraction is scaled by the number of digits written, so a shorter one works too:
    // "000617287" has 9 digits and gives 0.000617287, while "5" gives 0.5.
    const std::size_t digits = time.size() - time.find('.') - 1;
    double fraction = static_cast<double>(nanoseconds);
    for (std::size_t i = 0; i < digits; ++i) fraction /= 10;
    return static_cast<double>(t) + fraction;
}

// A number after "key=" in a socat block header.
long socat_field(const Reader& in, std::string_view line, std::string_view key) {
    // The key is passed with its '=' and, for from and to, with the space before it, so that it
    // matches at the start of a word. The error text for a bad number drops the '='.
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) in.fail("a socat block header without " + std::string(key));
    const std::size_t from = at + key.size();
    const std::size_t end = line.find(' ', from);
    return in.number_of(key.substr(0, key.size() - 1), line.substr(from, end == std::string_view::npos ? end : end - from));
}

// Collects one piece per block header and fills it from the hex lines below. length serves as
// state as well: from 0 up a block is open and pieces.back() belongs to it, -1 means none is open.
Recording parse_socat(Reader& in, std::string_view first) {
    std::vector<Piece> pieces;
    long length = -1;  // bytes the open block announced
    int block_line = 0;
    long next_from[2] = {-1, -1};  // per direction (request, reply): where the next block must start
    // Runs at the next header and at a "--" line. It compares the bytes collected with the length
    // announced, and does nothing when no block is open, so a "--" followed by a header is fine.
    auto close_block = [&] {
        if (length < 0) return;
        if (static_cast<long>(pieces.back().bytes.size()) != length)
            in.fail_at(block_line, "the block holds " + std::to_string(pieces.back().bytes.size()) +
                                       " bytes, its header says length=" + std::to_string(length));
        length = -1;
    };
    std::string_view line = first;
    do {
        if (line.empty()) continue;
        // A closing "--" carries no data, so it may lack its newline; for other lines a missing
        // newline can mean lost bytes.
        if (in.cut() && line != "--") in.fail("the capture is cut short in the middle of this line");
        if (socat_header(line)) {
            close_block();
            const bool request = line[0] == '>';
            length = socat_field(in, line, "length=");
            const long from = socat_field(in, line, " from="), to = socat_field(in, line, " to=");
            // Each direction counts its own bytes. After "length=18 from=0 to=17" the next block
            // of that direction must say from=18. The reference lets the update below store the
            // new position for the right direction.
            long& expected = next_from[request ? 0 : 1];
            // The first block of a direction has nothing before it, so its offset is accepted as
            // it stands, and a capture may begin in the middle of a session.
            if (expected >= 0 && from != expected)
                in.fail("from=" + std::to_string(from) + " does not follow on from the " + (request ? "request" : "reply") +
                        " block before (its next byte is " + std::to_string(expected) + "): a block is missing or out of order");
            // to is the offset of the last byte, not the one after it: 0 + 18 - 1 = 17.
            if (to != from + length - 1)
                in.fail("to=" + std::to_string(to) + " does not fit from=" + std::to_string(from) +
                        " and length=" + std::to_string(length));
            expected = to + 1;
            block_line = in.number();
            const auto tokens = split(line);
            // The piece starts empty, and hex lines append to it until the block is closed. A
            // header without both date and time gets -1.
            pieces.push_back({request, {}, in.number(), tokens.size() > 2 ? socat_time(tokens[1], tokens[2]) : -1});
        } else if (line == "--") {
            close_block();
        } else if (line[0] == ' ' && length >= 0) {
            // " 7e 32 30 ...  ~20..": up to 16 bytes in hex, then two spaces and the same as text.
            std::size_t i = 0;
            // Each round takes a space and two hex digits. In " 7e 32  ~2" it reads 0x7e and 0x32,
            // then meets the second of the two spaces where a digit should be and stops. The text
            // column is therefore never taken for data, even when it looks like hex.
            while (i + 2 < line.size() && line[i] == ' ' && testkit::hex_value(line[i + 1]) >= 0 && testkit::hex_value(line[i + 2]) >= 0 &&
                   (i + 3 == line.size() || line[i + 3] == ' ')) {
                pieces.back().bytes += static_cast<char>(testkit::hex_value(line[i + 1]) * 16 + testkit::hex_value(line[i + 2]));
                i += 3;
            }
            if (i == 0) in.fail("not a hex line of socat -x -v: '" + shortened(line) + "'");
        } else {
            in.fail("not a line of a socat -x -v capture: '" + shortened(line) + "'");
        }
    } while (in.next(line));
    // The last block has no header or "--" after it that must close it, so it is checked here,
    // with a message that speaks of the end of the capture.
    if (length >= 0 && static_cast<long>(pieces.back().bytes.size()) != length)
        in.fail_at(block_line, "the capture ends in the middle of this block (" + std::to_string(pieces.back().bytes.size()) + " of " +
                                   std::to_string(length) + " bytes)");
    // Joins requests, because socat writes a block for each chunk it passes on, and one request
    // may arrive in several chunks.
    Recording r = pair_up(in, pieces, true);
    r.kind = Recording::Kind::Socat;
    return r;
}

}  // namespace

// Spaces are escaped as well, so the result is always a single token that split() leaves whole;
// frames and header values depend on that.
std::string escape_bytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) escape_into(out, static_cast<unsigned char>(c), false);
    return out;
}

// Keeps inner spaces readable and escapes only those at the two ends, where they would be easy to
// miss or lose: " a b " becomes "\x20a b\x20". The result can hold several tokens, so in a
// recording it may only stand at the end of a line.
std::string escape_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool edge = i == 0 || i + 1 == text.size();
        escape_into(out, static_cast<unsigned char>(text[i]), !edge);
    }
    return out;
}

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
    // FNV-1a over the whole file: each byte is first xored in, then the hash is multiplied, and
    // the unsigned overflow is part of the method. Another order or constant would no longer match
    // the hashes in existing recordings.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t size = 0;
    char buf[65536];
    // A short last read sets the stream's fail state but still delivers bytes, so gcount() has to
    // be asked too. A file of 70000 bytes takes two rounds, 65536 and 4464 bytes, and the third
    // read gets none and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buf[i]);
            hash *= 0x100000001b3ull;
        }
        size += n;
    }
    const std::size_t slash = path.rfind('/');
    setup.plugin = slash == std::string::npos ? path : path.substr(slash + 1);
    setup.plugin_size = size;
    char hex[17];
    // Zero-padded to 16 digits, so equal hashes are equal strings; the buffer has one more place
    // for the NUL.
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    setup.plugin_hash = hex;
}

RunSetup::Request RunSetup::Request::of(std::string_view text) {
    // Splits at the first '=' and keeps apart a missing value and an empty one: "a" has no value,
    // "a=" has an empty one, and "a=b=c" has the value "b=c". header_line() writes the '=' back
    // according to has_value.
    const std::size_t at = text.find('=');
    if (at == std::string_view::npos) return {std::string(text), "", false};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1)), true};
}

std::string header_line(const RunSetup& s) {
    std::string h = std::string(kMagic) + " " + std::to_string(kRecordingVersion);
    // Every value is escaped here, so a space in a path or a request cannot split the field in two
    // when parse_header() reads it.
    auto field = [&h](const char* key, const std::string& value) { h += std::string(" ") + key + "=" + escape_bytes(value); };
    field("plugin", s.plugin);
    field("plugin-size", std::to_string(s.plugin_size));
    field("plugin-fnv1a64", s.plugin_hash);
    if (!s.line.empty()) field("line", s.line);
    field("device-code", std::to_string(s.device_code));
    field("units", std::to_string(s.units));
    // Written ahead of the set fields, because parse_header() checks signal numbers against the
    // devices it has seen by then.
    for (const DeviceSetup& d : s.more_devices) field("device", std::to_string(d.device_code) + ":" + std::to_string(d.units));
    field("full-poll", s.full_poll ? "1" : "0");
    field("baud", std::to_string(s.baud));
    field("retries", std::to_string(s.retries));
    field("timeout-ms", std::to_string(s.timeout_ms));
    field("cycles", std::to_string(s.cycles));
    // An unset zone leaves the field out, which is not the same as a zone that is set but empty.
    if (s.tz) field("tz", *s.tz);
    if (s.start > 0) {
        char start[32];
        std::snprintf(start, sizeof start, "%.3f", s.start);
        field("start", start);
    }
    for (const auto& [n, v] : s.sets) {
        char value[64];
        // 17 significant digits are enough for a double to come back exactly the same from strtod.
        std::snprintf(value, sizeof value, "%d=%.17g", n, v);
        field("set", value);
    }
    for (const auto& r : s.requests) field("request", r.has_value ? r.name + "=" + r.value : r.name);
    return h;
}

Recording parse_recording(std::string_view text, const std::string& name) {
    Reader in(text, name);
    std::string_view line;
    while (in.next(line)) {
        // Blank lines and comments may stand before the first line that decides the format.
        if (!significant(line)) continue;
        const auto tokens = split(line);
        if (tokens[0] == kMagic) {
            if (in.cut()) in.fail("the recording is cut short in its header");
            return parse_own(in, line);
        }
        // A socat header also starts with a lone '>' or '<', so it must be tested before the plain
        // capture.
        if (socat_header(line)) return parse_socat(in, line);
        if (tokens[0] == ">" || tokens[0] == "<") return parse_plain(in, line);
        in.fail("not a recording (neither hostsim's, nor a plain capture, nor socat -x -v): '" + shortened(line) + "'");
    }
    // fail_at() does not return, so no value is needed after it. A file of comments alone ends
    // here as well as an empty one.
    in.fail_at(in.number(), "the recording holds nothing");
}

Recording read_recording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecordingError(path + ": cannot be read: " + std::strerror(errno));
    std::stringstream all;
    all << in.rdbuf();
    // The temporary string lives until parse_recording() has returned, as long as the Reader's
    // views need it.
    return parse_recording(all.str(), path);
}

// ---- writing --------------------------------------------------------------------------------

std::FILE* create_recording_file(const std::string& path, bool overwrite) {
    // O_EXCL makes the test for an existing file and its creation a single step, so a file that
    // appears in between is not overwritten. With overwrite set, O_TRUNC empties the old file
    // instead.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0 && errno == EEXIST) throw std::runtime_error("the file exists (--force writes over it)");
    if (fd < 0) throw std::runtime_error(std::string("cannot be written: ") + std::strerror(errno));
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        // The descriptor passes to the stream only when fdopen succeeds; until then it must be
        // closed here.
        close(fd);
        throw std::runtime_error(std::string("cannot be written: ") + std::strerror(errno));
    }
    return out;
}

RecordingLine::RecordingLine(Line& live, std::FILE* out, const std::string& path, const RunSetup& setup)
    : live_(live), out_(out), path_(path), start_(std::chrono::steady_clock::now()) {
    // Works on a copy, so the caller's setup keeps its own start. The start comes from the system
    // clock, while the times of the exchanges are offsets on the steady clock, which does not jump
    // when the system time is changed.
    RunSetup started = setup;
    started.start = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(out_, "%s\n", header_line(started).c_str());
    std::fflush(out_);
}

RecordingLine::~RecordingLine() {
    // finish() sets out_ to null, so this runs only when it was not called. The file then has no
    // end line, and parse_own() reports it as ending in the middle.
    if (out_ != nullptr) (void)std::fclose(out_);  // a run that failed: its own error is the one told
}

double RecordingLine::seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

// Only notes the times around the exchange; nothing is written until analysed() knows the outcome.
// Each transact() therefore needs its analysed() before the next one, or its times are overwritten
// and the exchange is missing from the file.
std::string RecordingLine::transact(const Exchange& ex) {
    sent_at_ = seconds();
    std::string reply = live_.transact(ex);
    replied_at_ = seconds();
    return reply;
}

void RecordingLine::analysed(Exchange& ex) {
    // The wrapped line goes first because it may still change the exchange, and what is written
    // below should include that.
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
    // A negative time means it was not measured, and the field is left out. 20.617 ms is written
    // as 20617.
    if (ex.timing.first_byte_ms >= 0) std::fprintf(out_, " first-byte-us=%.0f", ex.timing.first_byte_ms * 1000);
    if (ex.timing.end_ms >= 0) std::fprintf(out_, " end-us=%.0f", ex.timing.end_ms * 1000);
    std::fprintf(out_, " message=%s\n", escape_text(mask_passwords(ex.message)).c_str());
    // Flushed after every exchange, so a process that dies leaves all finished exchanges in the
    // file.
    std::fflush(out_);
    // Goes into the end line, where parse_own() compares it with the exchanges it has read.
    ++written_;
}

// Adds the end line that marks the recording as complete, with the number of the signal that
// stopped the run, if there was one. A second call finds out_ null and does nothing.
void RecordingLine::finish(int stopped_by) {
    if (out_ == nullptr) return;
    if (stopped_by != 0) {
        std::fprintf(out_, "end exchanges=%u interrupted=%d\n", written_, stopped_by);
    } else {
        std::fprintf(out_, "end exchanges=%u\n", written_);
    }
    // Has to be asked before fclose, which ends the stream and with it the error flag.
    const bool lost = std::ferror(out_) != 0;  // a line on the way did not reach the file (a full disk)
    const bool ok = std::fclose(out_) == 0;
    // Cleared before either throw, so the destructor does not close the stream a second time.
    out_ = nullptr;
    if (!ok) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    if (lost) throw std::runtime_error("cannot write " + path_ + ": lines of it were lost");
}

// ---- playing back ---------------------------------------------------------------------------

const std::string* ReplayLine::recorded_request() {
    // Looks at the next exchange without moving on; null once the recording is used up. The
    // pointer refers to the recording's own storage, so it is good for as long as this line.
    return next_ < recording_.exchanges.size() ? &recording_.exchanges[next_].request : nullptr;
}

void ReplayLine::skip_recorded() {
    // Passes over an exchange without replaying it, and current_ stays at the last one that was
    // replayed.
    if (next_ < recording_.exchanges.size()) ++next_;
}

std::string ReplayLine::transact(const Exchange&) {
    if (next_ >= recording_.exchanges.size())
        throw RecordingEnded("the recording ends here, after " + std::to_string(recording_.exchanges.size()) + " exchanges");
    // Moves on at once but keeps a pointer to this exchange, which reply_time() and analysed()
    // need afterwards. What the host sends is not compared here.
    current_ = &recording_.exchanges[next_++];
    return current_->reply;
}

// Before the first exchange this is the start of the recording. With a start of 1000 s and a reply
// at 2.5 s it is 1002.5.
double ReplayLine::reply_time() const { return recording_.start + (current_ != nullptr ? current_->replied_at : 0); }

void ReplayLine::analysed(Exchange& ex) {
    if (current_ == nullptr || !current_->has_outcome) return;
    // The recorded message was masked when it was written, so the new one must be masked too, or
    // each message with a password would count as different.
    const std::string now = mask_passwords(ex.message);
    // A note is made only when the result or the message differs; timings, timeouts and discarded
    // bytes are not compared.
    if (current_->result == ex.result && current_->message == now) return;
    std::string note = "replay: the recording (line " + std::to_string(current_->line) + ") says: result " +
                       std::to_string(current_->result) + " " + analyse_result_name(current_->result);
    if (current_->message != now) note += ", message " + (current_->message.empty() ? "(none)" : current_->message);
    // An earlier note stays, and this one follows on a line of its own.
    if (!ex.divergence.empty()) ex.divergence += "\n";
    ex.divergence += note;
}

}  // namespace hostsim

namespace hostsim {

// Builds the lowest layer, either a replay or a serial line. A replay opens no device, so
// line_path is unused then. fd_ keeps ownership of the descriptor while serial_ works with its
// bare number, so fd_ must stay open as long as serial_ is in use.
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
    // Wraps whatever is on top, so a replay can be recorded just like a live run. A pointer taken
    // from top_ before this call would bypass the recorder.
    recording_ = std::make_unique<RecordingLine>(*top_, out, record_path, setup);
    top_ = recording_.get();
}

void RunLine::finish(int stopped_by) {
    // Without a recorder there is no end line to write, so callers need not ask first.
    if (recording_) recording_->finish(stopped_by);
}

Recording RunLine::load(const std::string& replay_path) {
    Recording r = read_recording(replay_path);
    // Only hostsim's own recordings have a setup, and the zone in it is optional. It is set for
    // the whole process, over an existing TZ, so that local times in the replay come out as in the
    // recorded run; tzset() makes the C library take it up.
    if (r.setup && r.setup->tz) {
        setenv("TZ", r.setup->tz->c_str(), 1);
        tzset();
    }
    return r;
}

}  // namespace hostsim
