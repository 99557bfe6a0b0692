// The plain capture: "> [TIME] BYTES" and "< [TIME] BYTES", one frame per line.
#include <string>

#include "hostsim/recording_text.h"

namespace hostsim::recording_text {

namespace {

// A capture's time: seconds ("12.345") or a time of day ("12:00:00.020"); -1 when it is neither.
double capture_time(std::string_view t) {
    const std::string s(t);
    char* end = nullptr;
    double seconds = 0;
    const char* p = s.c_str();
    for (int part = 0; part < 3; ++part) {
        const double v = std::strtod(p, &end);
        if (end == p) return -1;
        seconds = seconds * 60 + v;
        if (*end == '\0') return v < 0 ? -1 : seconds;
        if (*end != ':' || v != static_cast<double>(static_cast<long>(v))) return -1;
        p = end + 1;
    }
    return -1;
}
}  // namespace

Recording parse_plain(Reader& in, std::string_view first) {
    std::vector<Piece> pieces;
    std::string_view line = first;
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
        pieces.push_back({request, bytes, in.number(), tokens.size() == 3 ? capture_time(tokens[1]) : -1});
    } while (in.next(line));
    Recording r = pair_up(in, pieces, false);
    r.kind = Recording::Kind::Plain;
    return r;
}

}  // namespace hostsim::recording_text
