// What "socat -x -v" writes on standard error, the host side as its first address.
#include <cstdio>
#include <ctime>
#include <string>

#include "hostsim/recording_text.h"

namespace hostsim::recording_text {

bool socat_header(std::string_view line) {
    // "> 2026/12/24 02:01:20.000617287  length=18 from=0 to=17"
    return line.size() > 2 && (line[0] == '>' || line[0] == '<') && line[1] == ' ' && line.find("length=") != std::string_view::npos &&
           line.find(" from=") != std::string_view::npos;
}

namespace {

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
    if (got != 7) return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -1;
    const std::size_t digits = time.size() - time.find('.') - 1;
    double fraction = static_cast<double>(nanoseconds);
    for (std::size_t i = 0; i < digits; ++i) fraction /= 10;
    return static_cast<double>(t) + fraction;
}

// A number after "key=" in a socat block header.
long socat_field(const Reader& in, std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) in.fail("a socat block header without " + std::string(key));
    const std::size_t from = at + key.size();
    const std::size_t end = line.find(' ', from);
    return in.number_of(key.substr(0, key.size() - 1), line.substr(from, end == std::string_view::npos ? end : end - from));
}

// A block's from= against where its direction stands: socat counts each direction's bytes from
// 0, so a first block that starts later, or a block that does not follow on, means blocks are
// missing or out of order.
void check_order(const Reader& in, bool request, long from, long expected) {
    const char* direction = request ? "request" : "reply";
    if (expected < 0 && from != 0)
        in.fail("from=" + std::to_string(from) + ": the capture's first " + direction +
                " block starts after byte 0: the blocks before it are missing");
    if (expected >= 0 && from != expected)
        in.fail("from=" + std::to_string(from) + " does not follow on from the " + direction + " block before (its next byte is " +
                std::to_string(expected) + "): a block is missing or out of order");
}

}  // namespace

Recording parse_socat(Reader& in, std::string_view first) {
    std::vector<Piece> pieces;
    long length = -1;  // bytes the open block announced
    int block_line = 0;
    long next_from[2] = {-1, -1};  // per direction (request, reply): where the next block must start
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
        if (in.cut() && line != "--") in.fail("the capture is cut short in the middle of this line");
        if (socat_header(line)) {
            close_block();
            const bool request = line[0] == '>';
            length = socat_field(in, line, "length=");
            const long from = socat_field(in, line, " from="), to = socat_field(in, line, " to=");
            long& expected = next_from[request ? 0 : 1];
            check_order(in, request, from, expected);
            if (to != from + length - 1)
                in.fail("to=" + std::to_string(to) + " does not fit from=" + std::to_string(from) +
                        " and length=" + std::to_string(length));
            expected = to + 1;
            block_line = in.number();
            const auto tokens = split(line);
            const double time = tokens.size() > 2 ? socat_time(tokens[1], tokens[2]) : -1;
            if (time >= 0 && !pieces.empty() && time < pieces.back().time)
                in.fail("the time stamp runs backwards from the block before: blocks swapped or out of order");
            pieces.push_back({request, {}, in.number(), time});
        } else if (line == "--") {
            close_block();
        } else if (line[0] == ' ' && length >= 0) {
            // " 7e 32 30 ...  ~20..": up to 16 bytes in hex, then two spaces and the same as text.
            std::size_t i = 0;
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
    if (length >= 0 && static_cast<long>(pieces.back().bytes.size()) != length)
        in.fail_at(block_line, "the capture ends in the middle of this block (" + std::to_string(pieces.back().bytes.size()) + " of " +
                                   std::to_string(length) + " bytes)");
    Recording r = pair_up(in, pieces, true);
    r.kind = Recording::Kind::Socat;
    return r;
}

}  // namespace hostsim::recording_text
