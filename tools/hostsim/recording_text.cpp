#include "hostsim/recording_text.h"

#include "hostsim/escape.h"

namespace hostsim::recording_text {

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

bool significant(std::string_view line) {
    const auto tokens = split(line);
    return !tokens.empty() && tokens.front().front() != '#';
}

void check_frame_size(const Reader& in, const std::string& bytes) {
    if (bytes.size() > kMaxFrame)
        in.fail("a frame of " + std::to_string(bytes.size()) + " characters, longer than the " + std::to_string(kMaxFrame) +
                " a reply can have");
}

std::string shortened(std::string_view line) {
    std::string s = escape_text(line.substr(0, 40));
    if (line.size() > 40) s += "...";
    return s;
}

// ---- captures made elsewhere ----------------------------------------------------------------

// The exchanges of a capture. Where it gives times, a reply's first piece gives the time to its
// first byte and the piece with its CR the time to its end, both from the request's last piece;
// the recording starts with its first timed piece.
Recording pair_up(const Reader& in, const std::vector<Piece>& pieces, bool join_requests) {
    Recording r;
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
            if (join_requests && last_was_request && open_request) {
                out.back().request += p.bytes;  // one request in several pieces
            } else {
                RecordedExchange ex;
                ex.line = p.line;
                ex.request = p.bytes;
                out.push_back(std::move(ex));
            }
            if (out.back().request.size() > kMaxFrame)
                in.fail_at(p.line, "a request longer than " + std::to_string(kMaxFrame) + " characters");
            open_request = out.back().request.empty() || out.back().request.back() != '\r';
            sent_at = p.time;
        } else if (!out.empty()) {
            RecordedExchange& ex = out.back();
            const bool first = ex.reply.empty(), ended = ex.reply.find('\r') != std::string::npos;
            ex.reply += p.bytes;  // a reply in several pieces
            if (ex.reply.size() > kMaxFrame) in.fail_at(p.line, "a reply longer than " + std::to_string(kMaxFrame) + " characters");
            if (p.time >= 0) {
                ex.replied_at = p.time - r.start;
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

}  // namespace hostsim::recording_text
