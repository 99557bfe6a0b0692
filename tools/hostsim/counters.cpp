#include "hostsim/counters.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"
#include "testkit/intake.h"
#include "hostsim/view.h"

namespace hostsim {

namespace {

Reject reason_of(testkit::Refusal r) {
    switch (r) {
        case testkit::Refusal::None: return Reject::None;
        case testkit::Refusal::NoFrame: return Reject::NoFrame;
        case testkit::Refusal::Length: return Reject::Length;
        case testkit::Refusal::Checksum: return Reject::Checksum;
        case testkit::Refusal::Rtn: return Reject::Rtn;
        case testkit::Refusal::NoDecoder: return Reject::NoDecoder;
        case testkit::Refusal::Cid1: return Reject::Cid1;
        case testkit::Refusal::Gate: return Reject::Gate;
    }
    return Reject::Other;
}

// A refusal that every reply to this type meets in this block: a gate that never opens for it,
// whatever the reply holds, or a command of the catalogue whose replies nothing takes.
bool refused_by_design(Reject reason, std::uint16_t type, int device_code) {
    const testkit::Command* c = testkit::find_command(type);
    if (c == nullptr) return false;
    if (reason == Reject::NoDecoder) return c->intake == testkit::Intake::Refused;
    if (reason == Reject::Gate) return !testkit::gate_open(c->gate, testkit::BlockCode{device_code}, SIZE_MAX);
    return false;
}

LineQuality quality_of(std::string_view reply, std::string_view request) {
    LineQuality q;
    const testkit::ParsedFrame f = testkit::parse_frame(reply);
    // The one byte on either side of a frame that the intake forgives; more is no frame at all.
    q.byte_before_soi = f.has_soi && f.leading.size() == 1;
    q.byte_after_cr = f.has_eoi && f.trailing.size() == 1;
    q.spaces_in_info = f.spaces;
    q.lower_case_checksum = f.checksum_lower;
    if (!request.empty()) {
        const testkit::ParsedFrame asked = testkit::parse_frame(request);
        q.other_adr = f.adr && asked.adr && *f.adr != *asked.adr;
        q.other_ver = f.ver && asked.ver && *f.ver != *asked.ver;
        q.other_cid1 = f.cid1 && asked.cid1 && *f.cid1 != *asked.cid1;
    }
    return q;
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

// A frame the intake reads shorter than "~", its header, CHKSUM and CR; a station read-back no longer than its gate lets by.
const std::string kTooShort = "too short for LENGTH and CHKSUM (" + std::to_string(testkit::kShortestFrame) + " to " +
                              std::to_string(testkit::kFrameOverhead - 1) + " characters)";
const std::string kGateShut =
    "refused by the block gate (a station read-back of " + std::to_string(testkit::kStationReplyAtLeast) + " characters or fewer)";

const char* reject_text(Reject r) {
    switch (r) {
        case Reject::NoFrame: return "no frame";
        case Reject::Length: return kTooShort.c_str();
        case Reject::Checksum: return "checksum";
        case Reject::Rtn: return "RTN";
        case Reject::Cid1: return "unexpected CID1";
        case Reject::Gate: return kGateShut.c_str();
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

// "  refused by design (...): 3 (D047: 1, D583: 1, D58C: 1)", or nothing.
std::string by_design_line(const BlockCounters& b) {
    if (b.by_design.empty()) return "";
    std::string out = "  refused by design (replies this block never takes): " + std::to_string(b.by_design_total()) + " (";
    char item[32];
    bool first = true;
    for (const auto& [type, n] : b.by_design) {
        std::snprintf(item, sizeof item, "%s%04X: %u", first ? "" : ", ", type, n);
        out += item;
        first = false;
    }
    return out + ")\n";
}

// "  line quality: ...", the signs of a troubled line that came up, or nothing.
std::string quality_line(const BlockCounters& b) {
    std::string out;
    for (const LineSign& s : kLineSigns)
        if (b.*s.count > 0)
            out += (out.empty() ? "  line quality, replies with " : ", ") + std::string(s.text) + ": " + std::to_string(b.*s.count);
    return out.empty() ? out : out + "\n";
}

}  // namespace

const char* reject_name(Reject r) {
    for (const auto& n : kRejectNames)
        if (n.reason == r) return n.name;
    return "?";
}

Verdict read_reply(std::string_view reply, std::uint16_t type, int device_code, std::string_view request) {
    Verdict v;
    const testkit::ReplyReading r = testkit::read_reply(reply, type, testkit::BlockCode{device_code});
    v.reason = reason_of(r.refusal);
    v.rtn = r.rtn;
    v.length_field_wrong = r.length_field_wrong;
    v.by_design = refused_by_design(v.reason, type, device_code);
    v.quality = quality_of(reply, request);
    return v;
}

unsigned BlockCounters::rejected_total() const {
    unsigned n = 0;
    for (const unsigned c : rejected) n += c;
    return n;
}

unsigned BlockCounters::by_design_total() const {
    unsigned n = 0;
    for (const auto& [type, count] : by_design) n += count;
    return n;
}

Counters::Counters(const std::vector<int>& device_codes) {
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
    v = read_reply(ex.reply, ex.type, b.device_code, ex.request);
    for (const LineSign& s : kLineSigns) b.*s.count += v.quality.*s.seen ? 1 : 0;
    if (v.quality.other_cid1 && v.reason == Reject::Cid1) --b.other_cid1;  // a refusal for it is counted as one
    switch (ex.result) {
        case 0:
            ++b.not_this_block;
            v.reason = Reject::None;
            v.by_design = false;
            break;
        case 1:
            ++b.taken;
            b.last_taken = ex.time;
            if (v.length_field_wrong) ++b.length_field_wrong;
            if (v.reason != Reject::None) ++b.disagreements;
            v.reason = Reject::None;
            v.by_design = false;
            break;
        case 3:
            if (v.reason != Reject::NoFrame) ++b.disagreements;
            v.reason = Reject::NoFrame;
            v.by_design = false;
            break;
        default:  // 2, and anything the plug-in should not return
            if (v.reason == Reject::None || v.reason == Reject::NoFrame || ex.result != 2) {
                ++b.disagreements;
                v.reason = Reject::Other;
                v.by_design = false;
            }
            break;
    }
    if (v.by_design) {
        ++b.by_design[ex.type];
    } else if (v.reason != Reject::None) {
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
    // An exchange counts once its reply is in or its time-out has passed: a run stopped during
    // its first wait has sent a request and still counts none.
    if (exchanges_total() == 0) return "no exchange was completed: none was sent, or the run stopped during the first";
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
    if (missed == 0 && rejected == 0) why += "every reply belonged to another block or is refused by design";
    return why;
}

// With several devices on the line, a line per device before its blocks: the unit address and
// the totals of its blocks.
std::string Counters::device_line(std::size_t first) const {
    const auto address = [this](std::size_t k) { return testkit::BlockCode{blocks_[k].device_code}.unit_address(); };
    bool several = false;
    for (std::size_t k = 1; k < blocks_.size(); ++k) several = several || address(k) != address(0);
    if (!several || (first > 0 && address(first) == address(first - 1))) return "";
    unsigned exchanges = 0, taken = 0, rejected = 0, by_design = 0, missed = 0;
    for (std::size_t k = first; k < blocks_.size() && address(k) == address(first); ++k) {
        exchanges += blocks_[k].exchanges;
        taken += blocks_[k].taken;
        rejected += blocks_[k].rejected_total();
        by_design += blocks_[k].by_design_total();
        missed += blocks_[k].missed;
    }
    char line[200];
    std::snprintf(line, sizeof line, "device at address %u: %u exchanges, %u taken, %u rejected, %u refused by design, %u missed\n",
                  address(first), exchanges, taken, rejected, by_design, missed);
    return line;
}

std::string Counters::summary() const {
    std::string out = "--- health per block ---\n";
    char line[256];
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        const BlockCounters& b = blocks_[k];
        out += device_line(k);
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
                for (const auto& [code, times] : b.rtn_codes) {
                    std::snprintf(line, sizeof line, "%s%02X: %u", first ? "" : ", ", code, times);
                    out += line;
                    first = false;
                }
                out += ")";
            }
            out += "\n";
        }
        out += by_design_line(b) + quality_line(b);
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
