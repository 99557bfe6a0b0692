#include "testkit/intake.h"

#include <string>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"

namespace testkit {

namespace {

// Two hex characters at p, or -1.
int byte_at(std::string_view s, std::size_t p) {
    const int hi = hex_value(s[p]), lo = hex_value(s[p + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::string lower_case(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c + 0x20);
    return s;
}

}  // namespace

ReplyReading read_reply(std::string_view reply, std::uint16_t type, BlockCode block) {
    ReplyReading v;
    std::string r(reply);
    if (r.size() >= kShortestFrame && r[0] != '~' && r[1] == '~') r.erase(0, 1);
    if (r.size() >= kShortestFrame && r[0] == '~' && r[r.size() - 2] == '\r') r.pop_back();
    if (r.size() < kShortestFrame || r.front() != '~' || r.back() != '\r') {
        v.refusal = Refusal::NoFrame;
        return v;
    }
    if (r.size() < kFrameOverhead) {
        v.refusal = Refusal::Length;
        return v;
    }
    // CHKSUM: the four characters before the CR, over everything from VER to the last INFO
    // character, in upper or in lower case.
    const std::string_view body = std::string_view(r).substr(1, r.size() - 2);
    const std::string upper = hex_word(checksum_of(body.substr(0, body.size() - 4)));
    const std::string_view got = body.substr(body.size() - 4);
    if (got != upper && got != lower_case(upper)) {
        v.refusal = Refusal::Checksum;
        return v;
    }
    if (r[kRtnAt] != '0' || r[kRtnAt + 1] != '0') {
        v.refusal = Refusal::Rtn;
        const int code = byte_at(r, kRtnAt);
        v.rtn = static_cast<std::uint8_t>(code < 0 ? 0xFF : code);
        return v;
    }
    const ParsedFrame f = parse_frame(r);
    v.length_field_wrong = !(f.lchksum_ok && f.lenid_matches);
    // From here on a space reads as "0", in the header as in INFO.
    for (char& c : r)
        if (c == ' ') c = '0';

    const Command* c = find_command(type);
    if (c == nullptr || c->intake == Intake::Refused) {
        v.refusal = Refusal::NoDecoder;
        return v;
    }
    if (c->reply_cid1 == ReplyCid1::Own && reply_byte(r[kCid1At], r[kCid1At + 1]) != cid1_of(type)) {
        v.refusal = Refusal::Cid1;
        return v;
    }
    if (!gate_open(c->gate, block, r.size())) v.refusal = Refusal::Gate;
    return v;
}

}  // namespace testkit
