// The device's command types as the test side reads them: every request the plug-in sends, what
// the intake does with its reply, and the poll cycle that asks the reads. Written from the
// protocol's definition, never from the plug-in; devsim, hostsim, the measuring site, the fuzz
// harness and the tests take these facts from here.
//
// A command type is the type a request's tag carries: CID1 << 8 | CID2. It is also what goes on
// the wire, except for the battery set command, which goes out as 0x4649 and is tagged 0x8049.
//
// Adding a poll command is one row in kCommands and one in kPollCycle (and the device model's reply
// to it); the checks at the end of this header, and devsim's, say when they disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace testkit {

constexpr std::uint16_t command_type(unsigned cid1, unsigned cid2) {
    return static_cast<std::uint16_t>((cid1 & 0xFFu) << 8 | (cid2 & 0xFFu));
}
constexpr std::uint8_t cid1_of(std::uint16_t type) { return static_cast<std::uint8_t>(type >> 8); }
constexpr std::uint8_t cid2_of(std::uint16_t type) { return static_cast<std::uint8_t>(type); }

// What asks for the request.
enum class Origin : std::uint8_t {
    Poll,         // a step of the poll cycle
    SetRequest,   // a signal's set-request
    RequestFile,  // a request file (the clock, the key, the configuration)
};

// What the intake does with a well-formed reply (RTN 00, the right CID1, the gate open).
enum class Intake : std::uint8_t {
    Decoded,       // its values go into the block's signal table, its result text, or both
    Accepted,      // taken as it comes: nothing of it reaches the signal table or the result text
                   // (a diagnostic line at most)
    Acknowledged,  // the acknowledgement of a set command: a "Setok" result text, no values
    Refused,       // nothing takes it: every reply to this type is rejected
};

// The CID1 a reply must show to be taken.
enum class ReplyCid1 : std::uint8_t {
    Own,   // the command's own CID1 (the tag's)
    Any,   // whatever it shows
    None,  // not asked: the reply is refused anyway
};

// Which blocks may take the reply, beyond the tag's own index.
enum class Gate : std::uint8_t {
    Open,                    // every block
    FirstUnit,               // a block of sub-index 0
    ConfigurationBlock,      // a block of own index 1 and sub-index 0
    ConfigurationBlockLong,  // the same, and the whole reply longer than kStationReplyAtLeast
};

// The configuration read-backs are asked and taken by blocks of this own index only.
inline constexpr unsigned kConfigurationIndex = 1;
// The station read-back is taken only when the reply holds more characters than this ("~" to CR).
inline constexpr std::size_t kStationReplyAtLeast = 1024;

struct Command {
    std::uint16_t type;      // the tag's type
    std::uint8_t wire_cid1;  // the CID1 it goes out with
    Origin origin;
    Intake intake;
    ReplyCid1 reply_cid1;
    Gate gate;
    const char* text_label;  // the result text of a taken reply begins with this, or nullptr
    const char* what;
};

// clang-format off
//                                                               reply
//                      type   wire  origin               intake               CID1            gate                           text
inline constexpr Command kCommands[] = {
    {0x4042, 0x40, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "module values"},
    {0x4044, 0x40, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "module states"},
    {0x404D, 0x40, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "device clock"},
    {0x4143, 0x41, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "module modes"},
    {0x4144, 0x41, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "module alarms"},
    {0x4242, 0x42, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit values"},
    {0x4244, 0x42, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit states"},
    {0x4247, 0x42, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit parameters"},
    {0x4642, 0x46, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   "726SOBSetid",  "battery identifiers"},
    {0x4644, 0x46, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "battery states"},
    {0x4647, 0x46, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "battery parameters"},
    {0x8042, 0x80, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "device values"},
    {0x8044, 0x80, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "device state"},
    {0xD043, 0xD0, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit codes"},
    {0xD044, 0xD0, Origin::Poll,        Intake::Accepted,     ReplyCid1::Own,  Gate::Open,                   nullptr,        "identifier states"},
    {0xD047, 0xD0, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::FirstUnit,              "PSetid",       "identifiers"},
    {0xD583, 0xD5, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::ConfigurationBlock,     "NETWORKSET:",  "network read-back"},
    {0xD58C, 0xD5, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::ConfigurationBlockLong, "STATIONINFO:", "station read-back"},
    {0xD842, 0xD8, Origin::Poll,        Intake::Accepted,     ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit count"},
    {0xD843, 0xD8, Origin::Poll,        Intake::Accepted,     ReplyCid1::Own,  Gate::Open,                   nullptr,        "short unit count"},
    {0xD847, 0xD8, Origin::Poll,        Intake::Decoded,      ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit settings"},
    {0xD88A, 0xD8, Origin::Poll,        Intake::Accepted,     ReplyCid1::Own,  Gate::Open,                   nullptr,        "unit settings check"},
    {0x4249, 0x42, Origin::SetRequest,  Intake::Acknowledged, ReplyCid1::Any,  Gate::Open,                   nullptr,        "parameter set"},
    {0x8049, 0x46, Origin::SetRequest,  Intake::Refused,      ReplyCid1::None, Gate::Open,                   nullptr,        "battery set"},
    {0xD849, 0xD8, Origin::SetRequest,  Intake::Acknowledged, ReplyCid1::Any,  Gate::Open,                   nullptr,        "unit set"},
    {0xD883, 0xD8, Origin::SetRequest,  Intake::Acknowledged, ReplyCid1::Any,  Gate::Open,                   nullptr,        "unit decimal set"},
    {0x424E, 0x42, Origin::RequestFile, Intake::Acknowledged, ReplyCid1::Any,  Gate::Open,                   nullptr,        "clock set"},
    {0xD049, 0xD0, Origin::RequestFile, Intake::Accepted,     ReplyCid1::Any,  Gate::Open,                   nullptr,        "key forward"},
    {0xD584, 0xD5, Origin::RequestFile, Intake::Accepted,     ReplyCid1::Any,  Gate::Open,                   nullptr,        "network set"},
    {0xD58B, 0xD5, Origin::RequestFile, Intake::Accepted,     ReplyCid1::Any,  Gate::Open,                   nullptr,        "local network set"},
    {0xD58D, 0xD5, Origin::RequestFile, Intake::Accepted,     ReplyCid1::Any,  Gate::Open,                   nullptr,        "station set"},
};
// clang-format on

// The row of a type in kCommands, or -1. The compile-time checks go by the index: a pointer
// compared with nullptr is no constant expression under GCC's sanitizers.
constexpr int command_index(std::uint16_t type) {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (kCommands[i].type == type) return static_cast<int>(i);
    return -1;
}

constexpr const Command* find_command(std::uint16_t type) {
    const int i = command_index(type);
    return i < 0 ? nullptr : &kCommands[i];
}

// The row of a type that must be in the catalogue: a compile error when it is not.
consteval const Command& command(std::uint16_t type) { return kCommands[command_index(type)]; }

// The command that goes out with this CID1 and CID2, or nullptr.
constexpr const Command* find_sent(std::uint8_t cid1, std::uint8_t cid2) {
    for (const Command& c : kCommands)
        if (c.wire_cid1 == cid1 && cid2_of(c.type) == cid2) return &c;
    return nullptr;
}

// True when the intake takes some replies to this type (a type outside the catalogue: none).
constexpr bool has_reply(std::uint16_t type) {
    const int i = command_index(type);
    return i >= 0 && kCommands[i].intake != Intake::Refused;
}

// ---- The poll cycle ----------------------------------------------------------------------------
//
// pollStep counts up by one before each request; steps 1 to kPollSteps ask their row, any other
// value (0, past the last step, negative) sets pollStep back to 0 and asks the closing row. So a
// block polling fully sends kExchangesPerCycle requests per cycle. While fullPoll is 0 every turn
// asks the pinned step. A read-back row is asked only by blocks of kConfigurationIndex; any other
// block asks its stand-in instead, and pollStep stays on the read-back's step.

struct PollStep {
    std::uint16_t type;
    bool info_ff;            // INFO is the one byte 0xFF; otherwise empty
    std::uint16_t stand_in;  // the type other blocks ask in its place, or 0
};

// clang-format off
inline constexpr PollStep kPollCycle[] = {
    /*  1 */ {0x4042, true,  0},
    /*  2 */ {0x4242, true,  0},
    /*  3 */ {0x4247, false, 0},
    /*  4 */ {0x4642, true,  0},
    /*  5 */ {0x4144, true,  0},
    /*  6 */ {0x4647, false, 0},
    /*  7 */ {0x404D, false, 0},
    /*  8 */ {0xD842, true,  0},
    /*  9 */ {0xD843, true,  0},
    /* 10 */ {0xD847, true,  0},
    /* 11 */ {0xD583, false, 0xD047},
    /* 12 */ {0xD047, false, 0},
    /* 13 */ {0xD044, true,  0},
    /* 14 */ {0x4244, true,  0},
    /* 15 */ {0x4044, true,  0},
    /* 16 */ {0x4644, true,  0},
    /* 17 */ {0xD043, true,  0},
    /* 18 */ {0x8044, true,  0},
    /* 19 */ {0xD88A, true,  0},
    /* 20 */ {0xD58C, false, 0x4143},
    /* 21 */ {0x4143, true,  0},
};
// clang-format on
inline constexpr PollStep kClosingRow{0x8042, true, 0};
// The only request while fullPoll is 0: the identifier list.
inline constexpr std::uint16_t kPinnedType = 0xD047;
// The replies whose result text lists identifiers: the device's and its battery units'.
inline constexpr std::uint16_t kIdentifierTexts[] = {kPinnedType, 0x4642};
// The request that forwards the key of the request file SEND_AKEY.
inline constexpr std::uint16_t kKeyForwardType = 0xD049;

inline constexpr int kPollSteps = static_cast<int>(std::size(kPollCycle));
inline constexpr int kExchangesPerCycle = kPollSteps + 1;  // the steps and the closing row

// The step (1 to kPollSteps) that asks this type, or 0 when none does (the closing row too).
constexpr int step_of(std::uint16_t type) {
    for (int s = 0; s < kPollSteps; ++s)
        if (kPollCycle[s].type == type) return s + 1;
    return 0;
}
inline constexpr int kPinnedStep = step_of(kPinnedType);

// What a block of this own index sends at pollStep `step` (after the count up): its row, its
// stand-in's row, or the closing row for a step outside 1..kPollSteps.
constexpr const PollStep& poll_request(int step, unsigned own_index) {
    if (step < 1 || step > kPollSteps) return kClosingRow;
    const PollStep& row = kPollCycle[step - 1];
    if (row.stand_in == 0 || own_index == kConfigurationIndex) return row;
    return kPollCycle[step_of(row.stand_in) - 1];
}

// The pollStep a block holds after its turn at `step`: 0 for the closing row.
constexpr int poll_step_after(int step) { return step < 1 || step > kPollSteps ? 0 : step; }

// The requests of one full cycle from pollStep 0, in order, as a block of this own index sends them.
struct CycleTypes {
    std::uint16_t type[kExchangesPerCycle];
};
constexpr CycleTypes cycle_types(unsigned own_index) {
    CycleTypes t{};
    for (int k = 0; k < kExchangesPerCycle; ++k) t.type[k] = poll_request(k + 1, own_index).type;
    return t;
}

// True for a type some turn of the poll cycle asks.
constexpr bool is_poll_type(std::uint16_t type) { return step_of(type) != 0 || type == kClosingRow.type; }

// ---- Blocks ------------------------------------------------------------------------------------
//
// A block's deviceCode names its unit address (the hundreds and above), its own index (the
// hundreds digit) and its sub-index (the last digit). Only sub-indices 0 and 1 transmit; a code
// below 100 names no unit.
struct BlockCode {
    int device_code;
    constexpr unsigned own_index() const { return static_cast<unsigned>(device_code / 100 % 10); }
    constexpr unsigned sub_index() const { return static_cast<unsigned>(device_code % 10); }
    constexpr unsigned unit_address() const { return static_cast<unsigned>(device_code > 99 ? device_code / 100 : device_code); }
    constexpr bool names_unit() const { return device_code >= 100; }  // else it sends and takes nothing
    constexpr bool transmits() const { return names_unit() && sub_index() < 2; }
};

// True when the gate lets a block with this deviceCode take a reply of `reply_chars` characters
// ("~" to CR, after the intake's repairs).
constexpr bool gate_open(Gate gate, BlockCode block, std::size_t reply_chars) {
    const bool first_unit = block.sub_index() == 0;
    const bool configuration = first_unit && block.own_index() == kConfigurationIndex;
    switch (gate) {
        case Gate::Open: return true;
        case Gate::FirstUnit: return first_unit;
        case Gate::ConfigurationBlock: return configuration;
        case Gate::ConfigurationBlockLong: return configuration && reply_chars > kStationReplyAtLeast;
    }
    return false;
}

// ---- What ties the tables together -------------------------------------------------------------

namespace detail {

// For the checks below, which test command_index first.
constexpr const Command& row(std::uint16_t type) { return kCommands[command_index(type)]; }

constexpr bool types_unique() {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        for (std::size_t j = i + 1; j < std::size(kCommands); ++j)
            if (kCommands[i].type == kCommands[j].type) return false;
    return true;
}

// The reply CID1 rule follows the intake: refused replies ask none, the others one.
constexpr bool reply_rules_fit() {
    for (const Command& c : kCommands) {
        if ((c.intake == Intake::Refused) != (c.reply_cid1 == ReplyCid1::None)) return false;
        if (c.gate != Gate::Open && c.intake != Intake::Decoded) return false;
        if (c.text_label != nullptr && c.intake != Intake::Decoded) return false;
        // Only reads of the cycle name a gate or insist on their own CID1.
        if (c.origin != Origin::Poll && (c.gate != Gate::Open || c.reply_cid1 == ReplyCid1::Own)) return false;
        if (c.origin == Origin::Poll && c.reply_cid1 != ReplyCid1::Own) return false;
    }
    return true;
}

// Every poll command has its one turn in the cycle, and every turn asks a poll command.
constexpr bool cycle_fits_catalogue() {
    for (const Command& c : kCommands) {
        int turns = c.type == kClosingRow.type ? 1 : 0;
        for (const PollStep& s : kPollCycle) turns += s.type == c.type ? 1 : 0;
        if (turns != (c.origin == Origin::Poll ? 1 : 0)) return false;
    }
    for (const PollStep& s : kPollCycle)
        if (command_index(s.type) < 0 || row(s.type).origin != Origin::Poll) return false;
    return command_index(kClosingRow.type) >= 0 && row(kClosingRow.type).origin == Origin::Poll && kClosingRow.stand_in == 0;
}

// A stand-in is a step without a stand-in of its own, and only read-backs (the rows taken by the
// configuration block) have one.
constexpr bool stand_ins_fit() {
    for (const PollStep& s : kPollCycle) {
        const Gate gate = row(s.type).gate;
        const bool read_back = gate == Gate::ConfigurationBlock || gate == Gate::ConfigurationBlockLong;
        if (read_back != (s.stand_in != 0)) return false;
        if (s.stand_in != 0 && (step_of(s.stand_in) == 0 || kPollCycle[step_of(s.stand_in) - 1].stand_in != 0)) return false;
    }
    return true;
}

}  // namespace detail

static_assert(detail::types_unique(), "two rows of the catalogue name one command type");
static_assert(detail::reply_rules_fit(), "a command whose reply rule does not fit what the intake does with it");
static_assert(detail::cycle_fits_catalogue(), "the poll cycle and the catalogue's poll commands differ");
static_assert(detail::stand_ins_fit(), "a read-back without a stand-in, or a stand-in that is no plain step");
static_assert(kPinnedStep != 0 && kPollCycle[kPinnedStep - 1].stand_in == 0, "the pinned type must be a plain step");

}  // namespace testkit
