// Health of each block's line: what came of every exchange, read by hostsim itself from the
// reply bytes with the test side's reading of the intake (testkit/intake.h), not taken from the
// plug-in, and checked against the plug-in's result. Refusals that the poll cycle and the block's
// deviceCode make certain (a gated read-back in a block that never takes it, the reply to a set
// command nothing decodes) are counted apart, as by design, and never as rejections.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/host.h"
#include "testkit/intake.h"

namespace hostsim {

// Why a reply that came back was not taken: the test side's reading of the intake, and Other
// where the plug-in refused a frame that passed every test of that reading.
using Reject = testkit::Refusal;
inline constexpr int kRejectKinds = static_cast<int>(Reject::Other) + 1;

const char* reject_name(Reject r);  // "no-frame", "length", ...

// What the line did to a reply that came, whatever became of it: the first signs of trouble on
// a shared line, most of them forgiven by the plug-in.
struct LineQuality {
    bool byte_before_soi = false;  // a stray byte before "~"
    bool byte_after_cr = false;    // a byte after the CR
    bool spaces_in_info = false;   // INFO holds spaces
    bool lower_case_checksum = false;
    bool other_adr = false;   // ADR is not the request's
    bool other_ver = false;   // VER is not the request's
    bool other_cid1 = false;  // CID1 is not the request's (an acknowledgement is taken whatever its CID1)
};

struct Verdict {
    Reject reason = Reject::None;
    bool by_design = false;           // the refusal follows from the cycle and the block's code
    std::uint8_t rtn = 0;             // for Reject::Rtn
    bool length_field_wrong = false;  // LCHKSUM or LENID wrong in a frame that passed anyway
    LineQuality quality;
};

// hostsim's reading of one reply to a request of `type` in the block with `device_code`.
// An empty reply is not judged here (it is a missed reply). request, when given, is what the
// reply's ADR and VER are compared with.
Verdict read_reply(std::string_view reply, std::uint16_t type, int device_code, std::string_view request = {});

struct BlockCounters {
    int device_code = 0;
    unsigned exchanges = 0;  // requests sent, repeats included
    unsigned taken = 0;
    unsigned not_this_block = 0;                    // result 0
    std::array<unsigned, kRejectKinds> rejected{};  // by Reject (index 0 unused)
    std::map<std::uint16_t, unsigned> by_design;    // command type -> refusals by design
    unsigned byte_before_soi = 0, byte_after_cr = 0, spaces_in_info = 0, lower_case_checksum = 0, other_adr = 0, other_ver = 0;
    unsigned other_cid1 = 0;                 // replies with another CID1 that were not refused for it
    std::map<unsigned, unsigned> rtn_codes;  // RTN -> count
    unsigned missed = 0;                     // nothing came back before the time-out
    unsigned fall_backs = 0;                 // the plug-in reset the line to 9600 8N1
    unsigned length_field_wrong = 0;         // taken, though LENGTH was not what its INFO needs
    unsigned disagreements = 0;              // hostsim's reading and the plug-in's result differ
    double last_taken = 0;                   // time of the last taken reply, 0 when none

    unsigned rejected_total() const;
    unsigned by_design_total() const;
};

// The signs of a troubled line, each once: its key in JSON, its words in the summary, where a
// verdict shows it and where a block counts it.
struct LineSign {
    const char* key;
    const char* text;
    bool LineQuality::*seen;
    unsigned BlockCounters::*count;
};
inline constexpr LineSign kLineSigns[] = {
    {"byte_before_soi", "a stray byte before \"~\"", &LineQuality::byte_before_soi, &BlockCounters::byte_before_soi},
    {"byte_after_cr", "a byte after the CR", &LineQuality::byte_after_cr, &BlockCounters::byte_after_cr},
    {"spaces_in_info", "spaces in INFO", &LineQuality::spaces_in_info, &BlockCounters::spaces_in_info},
    {"lower_case_checksum", "a lower-case checksum", &LineQuality::lower_case_checksum, &BlockCounters::lower_case_checksum},
    {"other_adr", "another ADR", &LineQuality::other_adr, &BlockCounters::other_adr},
    {"other_ver", "another VER", &LineQuality::other_ver, &BlockCounters::other_ver},
    {"other_cid1", "another CID1, taken as an acknowledgement", &LineQuality::other_cid1, &BlockCounters::other_cid1},
};

class Counters {
public:
    // One counter set per block, by deviceCode.
    explicit Counters(const std::vector<int>& device_codes);

    // Counts one exchange; returns hostsim's verdict on its reply (Reject::None for a miss or
    // a taken reply).
    Verdict count(const Exchange& ex);

    const std::vector<BlockCounters>& blocks() const { return blocks_; }
    unsigned taken_total() const;
    unsigned exchanges_total() const;

    // Empty when some reply was taken (or nothing was sent); otherwise why none was.
    std::string why_nothing_taken() const;

    // The summary, a few lines per block.
    std::string summary() const;

private:
    std::string device_line(std::size_t first) const;

    std::vector<BlockCounters> blocks_;
};

}  // namespace hostsim
