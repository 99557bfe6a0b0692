#include "hostsim/counters.h"

#include <cstdio>
#include <ctime>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"
#include "hostsim/view.h"

namespace hostsim {

namespace {

enum class Gate { None, FirstUnit, FirstUnitOfIndex1, FirstUnitOfIndex1Long };

// The replies a host can expect the plug-in to take, by command type: whether the reply must
// come from the request's own command group, and which blocks may take it.
struct Decoded {
    std::uint16_t type;
    bool same_group;
    Gate gate;
};
// clang-format off
constexpr Decoded kDecoded[] = {
    {0x4042, true, Gate::None},  {0x4044, true, Gate::None},  {0x404D, true, Gate::None},
    {0x4143, true, Gate::None},  {0x4144, true, Gate::None},  {0x4242, true, Gate::None},
    {0x4244, true, Gate::None},  {0x4247, true, Gate::None},  {0x4249, false, Gate::None},
    {0x424E, false, Gate::None}, {0x4642, true, Gate::None},  {0x4644, true, Gate::None},
    {0x4647, true, Gate::None},  {0x8042, true, Gate::None},  {0x8044, true, Gate::None},
    {0xD043, true, Gate::None},  {0xD044, true, Gate::None},  {0xD047, true, Gate::FirstUnit},
    {0xD049, false, Gate::None}, {0xD583, true, Gate::FirstUnitOfIndex1},
    {0xD58C, true, Gate::FirstUnitOfIndex1Long},          {0xD584, false, Gate::None},
    {0xD58B, false, Gate::None}, {0xD58D, false, Gate::None}, {0xD842, true, Gate::None},
    {0xD843, true, Gate::None},  {0xD847, true, Gate::None},  {0xD849, false, Gate::None},
    {0xD883, false, Gate::None}, {0xD88A, true, Gate::None},
};
// clang-format on
// The station read-back is long; anything up to this many characters is refused.
constexpr std::size_t kStationMinimum = 1024;

const Decoded* decoded(std::uint16_t type) {
    for (const Decoded& d : kDecoded)
        if (d.type == type) return &d;
    return nullptr;
}

// Two hex characters at p, or -1.
int byte_at(const std::string& s, std::size_t p) {
    const int hi = testkit::hex_value(s[p]), lo = testkit::hex_value(s[p + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

struct RejectName {
    Reject reason;
    const char* name;
};
constexpr RejectName kRejectNames[] = {
    {Reject::None, "none"},   {Reject::NoFrame, "no-frame"}, {Reject::Length, "length"}, {Reject::Checksum, "checksum"},
    {Reject::Rtn, "rtn"},     {Reject::Cid1, "cid1"},        {Reject::Gate, "gate"},     {Reject::NoDecoder, "no-decoder"},
    {Reject::Other, "other"},
};
static_assert(std::size(kRejectNames) == kRejectKinds);

const char* reject_text(Reject r) {
    switch (r) {
        case Reject::NoFrame: return "no frame";
        case Reject::Length: return "too short for LENGTH and CHKSUM (14 to 17 characters)";
        case Reject::Checksum: return "checksum";
        case Reject::Rtn: return "RTN";
        case Reject::Cid1: return "unexpected CID1";
        case Reject::Gate: return "refused by the block gate (another unit's reply)";
        case Reject::NoDecoder: return "command type without decoder";
        case Reject::Other: return "refused by the plug-in otherwise";
        default: return "";
    }
}

// A replayed capture that names no start has only offsets from its beginning.
constexpr double kEarliestDate = 1e9;  // 2001-09-09

std::string local_time(double t) {
    if (t < kEarliestDate) {
        char offset[48];
        std::snprintf(offset, sizeof offset, "%.3f s into the recording", t);
        return offset;
    }
    return local_date(t);
}

}  // namespace

const char* reject_name(Reject r) {
    for (const auto& n : kRejectNames)
        if (n.reason == r) return n.name;
    return "?";
}

Verdict read_reply(std::string_view reply, std::uint16_t type, int device_code) {
    Verdict v;
    std::string r(reply);
    // A host forgives one byte before "~" and one after the CR.
    if (r.size() > 13 && r[0] != '~' && r[1] == '~') r.erase(0, 1);
    if (r.size() > 13 && r[0] == '~' && r[r.size() - 2] == '\r') r.pop_back();
    if (r.size() <= 13 || r.front() != '~' || r.back() != '\r') {
        v.reason = Reject::NoFrame;
        return v;
    }
    if (r.size() <= 17) {
        v.reason = Reject::Length;
        return v;
    }
    // CHKSUM: the four characters before the CR, over everything from VER to the last INFO
    // character, in upper or in lower case.
    const std::string body = r.substr(1, r.size() - 2);
    char upper[8], lower[8];
    const unsigned sum = testkit::checksum_of(std::string_view(body).substr(0, body.size() - 4));
    std::snprintf(upper, sizeof upper, "%04X", sum);
    std::snprintf(lower, sizeof lower, "%04x", sum);
    const std::string got = body.substr(body.size() - 4);
    if (got != upper && got != lower) {
        v.reason = Reject::Checksum;
        return v;
    }
    if (r[7] != '0' || r[8] != '0') {
        v.reason = Reject::Rtn;
        const int code = byte_at(r, 7);
        v.rtn = static_cast<std::uint8_t>(code < 0 ? 0xFF : code);
        return v;
    }
    const testkit::ParsedFrame f = testkit::parse_frame(r);
    v.length_field_wrong = !(f.lchksum_ok && f.lenid_matches);

    const Decoded* d = decoded(type);
    if (d == nullptr) {
        v.reason = Reject::NoDecoder;
        return v;
    }
    if (d->same_group && byte_at(r, 5) != type >> 8) {
        v.reason = Reject::Cid1;
        return v;
    }
    const bool first_unit = device_code % 10 == 0;
    const bool index1 = device_code / 100 % 10 == 1;
    bool open = true;
    switch (d->gate) {
        case Gate::None: break;
        case Gate::FirstUnit: open = first_unit; break;
        case Gate::FirstUnitOfIndex1: open = first_unit && index1; break;
        case Gate::FirstUnitOfIndex1Long: open = first_unit && index1 && r.size() > kStationMinimum; break;
    }
    if (!open) v.reason = Reject::Gate;
    return v;
}

unsigned BlockCounters::rejected_total() const {
    unsigned n = 0;
    for (const unsigned c : rejected) n += c;
    return n;
}

Counters::Counters(std::vector<int> device_codes) {
    for (const int code : device_codes) {
        BlockCounters b;
        b.device_code = code;
        blocks_.push_back(b);
    }
}

Verdict Counters::count(const Exchange& ex) {
    Verdict v;
    if (ex.block < 0 || static_cast<std::size_t>(ex.block) >= blocks_.size()) return v;
    BlockCounters& b = blocks_[static_cast<std::size_t>(ex.block)];
    if (!ex.sent()) return v;
    ++b.exchanges;
    if (ex.result == 4) ++b.fall_backs;
    if (ex.reply.empty()) {
        ++b.missed;
        return v;
    }
    v = read_reply(ex.reply, ex.type, b.device_code);
    switch (ex.result) {
        case 0:
            ++b.not_this_block;
            v.reason = Reject::None;
            break;
        case 1:
            ++b.taken;
            b.last_taken = ex.time;
            if (v.length_field_wrong) ++b.length_field_wrong;
            if (v.reason != Reject::None) ++b.disagreements;
            v.reason = Reject::None;
            break;
        case 3:
            if (v.reason != Reject::NoFrame) ++b.disagreements;
            v.reason = Reject::NoFrame;
            break;
        default:  // 2, and anything the plug-in should not return
            if (v.reason == Reject::None || v.reason == Reject::NoFrame || ex.result != 2) {
                ++b.disagreements;
                v.reason = Reject::Other;
            }
            break;
    }
    if (v.reason != Reject::None) {
        ++b.rejected[static_cast<std::size_t>(v.reason)];
        if (v.reason == Reject::Rtn) ++b.rtn_codes[v.rtn];
    }
    return v;
}

unsigned Counters::taken_total() const {
    unsigned n = 0;
    for (const auto& b : blocks_) n += b.taken;
    return n;
}

unsigned Counters::exchanges_total() const {
    unsigned n = 0;
    for (const auto& b : blocks_) n += b.exchanges;
    return n;
}

std::string Counters::why_nothing_taken() const {
    if (taken_total() > 0) return "";
    if (exchanges_total() == 0) return "no block sent a request";
    unsigned missed = 0, rejected = 0;
    std::array<unsigned, kRejectKinds> by{};
    for (const auto& b : blocks_) {
        missed += b.missed;
        rejected += b.rejected_total();
        for (int i = 0; i < kRejectKinds; ++i) by[static_cast<std::size_t>(i)] += b.rejected[static_cast<std::size_t>(i)];
    }
    std::string why = "no reply was taken in " + std::to_string(exchanges_total()) + " exchanges: ";
    if (missed > 0) why += std::to_string(missed) + " missed (nothing answered before the time-out)";
    for (int i = 1; i < kRejectKinds; ++i) {
        const unsigned n = by[static_cast<std::size_t>(i)];
        if (n == 0) continue;
        if (why.back() != ' ') why += ", ";
        why += std::to_string(n) + " rejected: " + reject_text(static_cast<Reject>(i));
    }
    if (missed == 0 && rejected == 0) why += "every reply belonged to another block";
    return why;
}

std::string Counters::summary() const {
    std::string out = "--- health per block ---\n";
    char line[256];
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        const BlockCounters& b = blocks_[k];
        std::snprintf(line, sizeof line,
                      "block %zu, deviceCode %d: %u exchanges, %u taken, %u rejected, %u missed, %u fall-backs to "
                      "9600 8N1\n",
                      k, b.device_code, b.exchanges, b.taken, b.rejected_total(), b.missed, b.fall_backs);
        out += line;
        for (int i = 1; i < kRejectKinds; ++i) {
            const unsigned n = b.rejected[static_cast<std::size_t>(i)];
            if (n == 0) continue;
            std::snprintf(line, sizeof line, "  rejected, %s: %u", reject_text(static_cast<Reject>(i)), n);
            out += line;
            if (static_cast<Reject>(i) == Reject::Rtn) {
                out += " (";
                bool first = true;
                for (const auto& [code, count] : b.rtn_codes) {
                    std::snprintf(line, sizeof line, "%s%02X: %u", first ? "" : ", ", code, count);
                    out += line;
                    first = false;
                }
                out += ")";
            }
            out += "\n";
        }
        if (b.not_this_block > 0) out += "  not this block's: " + std::to_string(b.not_this_block) + "\n";
        if (b.length_field_wrong > 0)
            out += "  taken with a LENGTH that does not fit its INFO: " + std::to_string(b.length_field_wrong) + "\n";
        if (b.disagreements > 0)
            out += "  hostsim's reading of the frame differs from the plug-in's result: " + std::to_string(b.disagreements) + "\n";
        out += "  last reply taken: " + (b.taken > 0 ? local_time(b.last_taken) : std::string("never")) + "\n";
    }
    const std::string why = why_nothing_taken();
    if (!why.empty()) out += "hostsim: " + why + "\n";
    return out;
}

}  // namespace hostsim
