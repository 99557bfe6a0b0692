/*
 * Reads each reply independently of the plug-in, compares that reading with the plug-in's result
 * code and tallies the outcome per block. Counters::count is the entry: it calls read_reply for
 * the verdict, lets the result code correct it, and then books the reply in one outcome counter.
 * The summary functions only read those tallies, so they can be called at any point of a run.
 * Blocks are addressed by their position in the list given to the constructor.
 */
#include "hostsim/counters.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "testkit/frame.h"
#include "testkit/frame_reading.h"
#include "testkit/intake.h"
#include "hostsim/view.h"

namespace hostsim {

namespace {

// A refusal that every reply to this type meets in this block: a gate that never opens for it,
// whatever the reply holds, or a command of the catalogue whose replies nothing takes.
bool refused_by_design(Reject reason, std::uint16_t type, int device_code) {
    // A type missing from the catalogue is never refused by design, so its refusal stays an
    // ordinary rejection.
    const testkit::Command* c = testkit::find_command(type);
    if (c == nullptr) return false;
    if (reason == Reject::NoDecoder) return c->intake == testkit::Intake::Refused;
    // The gate is asked with the greatest possible length: if it stays shut even then, no reply
    // can be long enough to open it. A gate that only turns away short replies opens here, and its
    // refusals count as rejections.
    if (reason == Reject::Gate) return !testkit::gate_open(c->gate, testkit::BlockCode{device_code}, SIZE_MAX);
    return false;
}

// These signs are read from the frame alone and do not depend on whether the reply is taken or
// refused.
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
        // Each comparison needs the field in both frames. One that could not be parsed leaves its
        // flag false, so a mangled reply is not reported as coming from another address.
        q.other_adr = f.adr && asked.adr && *f.adr != *asked.adr;
        q.other_ver = f.ver && asked.ver && *f.ver != *asked.ver;
        q.other_cid1 = f.cid1 && asked.cid1 && *f.cid1 != *asked.cid1;
    }
    return q;
}

// A frame the intake reads shorter than "~", its header, CHKSUM and CR; a station read-back no longer than its gate lets by.
const std::string kTooShort = "too short for LENGTH and CHKSUM (" + std::to_string(testkit::kShortestFrame) + " to " +
                              std::to_string(testkit::kFrameOverhead - 1) + " characters)";
const std::string kGateShut =
    "refused by the block gate (a station read-back of " + std::to_string(testkit::kStationReplyAtLeast) + " characters or fewer)";

// Each reason's name (JSON, the view) and words (the summary), in the order the summary tells them.
struct RejectName {
    Reject reason;
    const char* name;
    const char* text;
};
// The table keeps pointers into kTooShort and kGateShut, so both strings must be defined above it
// and stay unchanged for as long as it is used.
const RejectName kRejectNames[] = {
    {Reject::None, "none", ""},
    {Reject::NoFrame, "no-frame", "no frame"},
    {Reject::Length, "length", kTooShort.c_str()},
    {Reject::Checksum, "checksum", "checksum"},
    {Reject::Rtn, "rtn", "RTN"},
    {Reject::Cid1, "cid1", "unexpected CID1"},
    {Reject::Gate, "gate", kGateShut.c_str()},
    {Reject::NoDecoder, "no-decoder", "command type without decoder"},
    {Reject::Other, "other", "refused by the plug-in otherwise"},
};
// A new refusal kind changes kRejectKinds and stops the build until it has a row. Only the number
// of rows is checked; their order is free because lookups compare the reason.
static_assert(std::size(kRejectNames) == kRejectKinds);

// A replayed capture that names no start has only offsets from its beginning.
constexpr double kEarliestDate = 1e9;  // 2001-09-09

// A time of 12.5 lies below the limit and prints as "12.500 s into the recording"; a time since
// the epoch prints as a date.
std::string local_time(double t) {
    if (t < kEarliestDate) {
        char offset[48];
        std::snprintf(offset, sizeof offset, "%.3f s into the recording", t);
        return offset;
    }
    return local_date(t);
}

// "  refused by design (...): 3 (D047: 1, D583: 1, D58C: 1)", or nothing.
// "D047: 1, D583: 1": counts by command type or RTN, the code in hex.
template <typename Code>
std::string by_code(const std::map<Code, unsigned>& counts, std::string (*hex)(unsigned)) {
    // The map is sorted, so codes come out in ascending order whatever order they were counted in.
    std::string out;
    for (const auto& [code, n] : counts) out += (out.empty() ? "" : ", ") + hex(code) + ": " + std::to_string(n);
    return out;
}

std::string by_design_line(const BlockCounters& b) {
    if (b.by_design.empty()) return "";
    return "  refused by design (replies this block never takes): " + std::to_string(b.by_design_total()) + " (" +
           by_code(b.by_design, testkit::hex_word) + ")\n";
}

// "  line quality: ...", the signs of a troubled line that came up, or nothing.
std::string quality_line(const BlockCounters& b) {
    // The first sign with a count brings the heading and later ones a comma, so an empty string
    // afterwards means that no sign came up.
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

// Judges the bytes without knowing the plug-in's result. The reason, RTN and length flag come from
// testkit's reading; by_design is then derived from that reason, so it stays false when nothing
// was refused.
Verdict read_reply(std::string_view reply, std::uint16_t type, int device_code, std::string_view request) {
    Verdict v;
    const testkit::ReplyReading r = testkit::read_reply(reply, type, testkit::BlockCode{device_code});
    v.reason = r.refusal;
    v.rtn = r.rtn;
    v.length_field_wrong = r.length_field_wrong;
    v.by_design = refused_by_design(v.reason, type, device_code);
    v.quality = quality_of(reply, request);
    return v;
}

unsigned BlockCounters::rejected_total() const { return std::accumulate(rejected.begin(), rejected.end(), 0u); }

unsigned BlockCounters::by_design_total() const {
    return std::accumulate(by_design.begin(), by_design.end(), 0u, [](unsigned n, const auto& c) { return n + c.second; });
}

// The order of the codes matters: count uses an exchange's block number as an index into this
// list.
Counters::Counters(const std::vector<int>& device_codes) {
    for (const int code : device_codes) {
        BlockCounters b;
        b.device_code = code;
        blocks_.push_back(b);
    }
}

// Each exchange that was sent ends in exactly one of missed, taken, not_this_block, by_design or
// rejected. The line signs, fall-backs and disagreements are counted beside these and may overlap
// them.
Verdict Counters::count(const Exchange& ex) {
    Verdict v;
    // An exchange with a block number outside the list is ignored and gets the default verdict.
    if (ex.block < 0 || static_cast<std::size_t>(ex.block) >= blocks_.size()) return v;
    BlockCounters& b = blocks_[static_cast<std::size_t>(ex.block)];
    if (!ex.sent()) return v;
    ++b.exchanges;
    // Stands before the test for an empty reply, so a miss that also reset the line is counted as
    // both a miss and a fall-back.
    if (ex.result == 4) ++b.fall_backs;
    if (ex.reply.empty()) {
        ++b.missed;
        return v;
    }
    v = read_reply(ex.reply, ex.type, b.device_code, ex.request);
    // The table pairs each flag of the verdict with its counter, so a sign added to kLineSigns is
    // counted here without further code.
    for (const LineSign& s : kLineSigns) b.*s.count += v.quality.*s.seen ? 1 : 0;
    // The loop above has just added this reply, so the counter is at least 1 and cannot wrap below
    // zero.
    if (v.quality.other_cid1 && v.reason == Reject::Cid1) --b.other_cid1;  // a refusal for it is counted as one
    // From here the plug-in's result decides the outcome, and hostsim's own reading only fills in
    // the reason or shows up as a disagreement.
    switch (ex.result) {
        case 0:
            ++b.not_this_block;
            v.reason = Reject::None;
            v.by_design = false;
            break;
        // A taken reply is reported as Reject::None even if hostsim would have refused it; the
        // difference survives only in disagreements. The length flag stays in the verdict, since a
        // taken reply may still carry a wrong LENGTH.
        case 1:
            ++b.taken;
            b.last_taken = ex.time;
            if (v.length_field_wrong) ++b.length_field_wrong;
            if (v.reason != Reject::None) ++b.disagreements;
            v.reason = Reject::None;
            v.by_design = false;
            break;
        // The plug-in saw no frame. A checksum refusal in hostsim's reading, for instance, is then
        // booked as no-frame plus one disagreement.
        case 3:
            if (v.reason != Reject::NoFrame) ++b.disagreements;
            v.reason = Reject::NoFrame;
            v.by_design = false;
            break;
        default:  // 2, and anything the plug-in should not return
            // With result 2 a specific reason such as Checksum is kept. If hostsim found nothing
            // wrong or saw no frame, or if the result is unexpected, such as 4 with a reply
            // present, the reason becomes Other.
            if (v.reason == Reject::None || v.reason == Reject::NoFrame || ex.result != 2) {
                ++b.disagreements;
                v.reason = Reject::Other;
                v.by_design = false;
            }
            break;
    }
    // Only result 2 can reach this point with by_design still set, as the other branches clear it.
    // These refusals go by command type and stay out of rejected, so the rejections show only
    // unexpected trouble.
    if (v.by_design) {
        ++b.by_design[ex.type];
    } else if (v.reason != Reject::None) {
        ++b.rejected[static_cast<std::size_t>(v.reason)];
        if (v.reason == Reject::Rtn) ++b.rtn_codes[v.rtn];
    }
    return v;
}

unsigned Counters::taken_total() const {
    return std::accumulate(blocks_.begin(), blocks_.end(), 0u, [](unsigned n, const BlockCounters& b) { return n + b.taken; });
}

unsigned Counters::exchanges_total() const {
    return std::accumulate(blocks_.begin(), blocks_.end(), 0u, [](unsigned n, const BlockCounters& b) { return n + b.exchanges; });
}

// Adds up all blocks, so one taken reply in any of them is enough to return an empty string.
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
    for (const RejectName& r : kRejectNames) {
        const unsigned n = by[static_cast<std::size_t>(r.reason)];
        if (n == 0 || r.reason == Reject::None) continue;
        // The text starts out ending in ": ", so a last character other than a space means that an
        // item is already there and needs a comma. Four misses and eight bad checksums give "4
        // missed (...), 8 rejected: checksum".
        if (why.back() != ' ') why += ", ";
        why += std::to_string(n) + " rejected: " + r.text;
    }
    // With nothing taken, missed or rejected, not_this_block and by_design are the only outcomes
    // left for a completed exchange.
    if (missed == 0 && rejected == 0) why += "every reply belonged to another block or is refused by design";
    return why;
}

// With several devices on the line, a line per device before its blocks: the unit address and
// the totals of its blocks.
std::string Counters::device_line(std::size_t first) const {
    // The address is derived from the deviceCode, so blocks of one device are recognised by
    // sharing it.
    const auto address = [this](std::size_t k) { return testkit::BlockCode{blocks_[k].device_code}.unit_address(); };
    bool several = false;
    for (std::size_t k = 1; k < blocks_.size(); ++k) several = several || address(k) != address(0);
    // The totals are printed only ahead of the first block of a run with equal addresses.
    // Addresses 1, 1, 2 give a line before block 0 and before block 2, and nothing before block 1.
    if (!several || (first > 0 && address(first) == address(first - 1))) return "";
    unsigned exchanges = 0, taken = 0, rejected = 0, by_design = 0, missed = 0;
    // Stops at the first other address, so the blocks of one device must stand next to each other
    // for the totals to cover them all.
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

// Works through the blocks in index order and leaves out detail lines whose count is zero, so a
// quiet block takes two lines: its totals and its last reply.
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
        for (const RejectName& r : kRejectNames) {
            const unsigned n = b.rejected[static_cast<std::size_t>(r.reason)];
            if (n == 0 || r.reason == Reject::None) continue;
            std::snprintf(line, sizeof line, "  rejected, %s: %u", r.text, n);
            out += line;
            // The codes are counted together with Reject::Rtn, so the numbers in the brackets add
            // up to the one before them.
            if (r.reason == Reject::Rtn) out += " (" + by_code(b.rtn_codes, testkit::hex_byte) + ")";
            out += "\n";
        }
        out += by_design_line(b) + quality_line(b);
        if (b.not_this_block > 0) out += "  not this block's: " + std::to_string(b.not_this_block) + "\n";
        if (b.length_field_wrong > 0)
            out += "  taken with a LENGTH that does not fit its INFO: " + std::to_string(b.length_field_wrong) + "\n";
        if (b.disagreements > 0)
            out += "  hostsim's reading of the frame differs from the plug-in's result: " + std::to_string(b.disagreements) + "\n";
        // Tests taken rather than last_taken, because 0 can also be a real time at the very start
        // of a replayed recording.
        out += "  last reply taken: " + (b.taken > 0 ? local_time(b.last_taken) : std::string("never")) + "\n";
    }
    const std::string why = why_nothing_taken();
    if (!why.empty()) out += "hostsim: " + why + "\n";
    return out;
}

}  // namespace hostsim
