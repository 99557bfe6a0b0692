// What the readers of the three recording formats share: a reader that knows the line it is on,
// the splitting of a line into tokens, the pairing of a capture's pieces into exchanges, and the
// parser of each format (recording_own.cpp, capture_plain.cpp, capture_socat.cpp), between which
// recording.cpp picks.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/recording_types.h"
#include "testkit/frame.h"

namespace hostsim::recording_text {

inline constexpr std::string_view kMagic = "hostsim-recording";

// Reads one recording, line by line, and says where it is when something is wrong.
class Reader {
public:
    Reader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

    // The next line without its end; false at the end of the text.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', pos_);
        ++number_;
        cut_ = end == std::string_view::npos;
        line = text_.substr(pos_, cut_ ? std::string_view::npos : end - pos_);
        pos_ = cut_ ? text_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file saved with CRLF
        return true;
    }
    int number() const { return number_; }
    bool cut() const { return cut_; }

    [[noreturn]] void fail(const std::string& what) const { fail_at(number_, what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw RecordingError(name_ + ":" + std::to_string(line) + ": " + what);
    }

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

std::vector<std::string_view> split(std::string_view s);
// A line that is neither empty nor a comment ("# ...").
bool significant(std::string_view line);
// A frame read from a recording: no longer than the host's receive area.
void check_frame_size(const Reader& in, const std::string& bytes);
// The start of a line, escaped, for a message.
std::string shortened(std::string_view line);

// Requests and replies in the order they passed; a reply belongs to the request before it, a
// request followed by another request had none.
struct Piece {
    bool request;
    std::string bytes;
    int line;
    double time = -1;  // seconds, when the capture gives a time
};
// The exchanges of a capture's pieces (join_requests: a request may come in several pieces).
Recording pair_up(const Reader& in, const std::vector<Piece>& pieces, bool join_requests);

// The parsers, each given the reader at the format's first significant line.
Recording parse_own(Reader& in, std::string_view header);
Recording parse_plain(Reader& in, std::string_view first);
bool socat_header(std::string_view line);
Recording parse_socat(Reader& in, std::string_view first);

}  // namespace hostsim::recording_text
