// hostsim's own reading of replies, its signal map and what it writes for a field engineer,
// without a line: frames from the test side's builder, maps and tables made here.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/csv_file.h"
#include "hostsim/json_output.h"
#include "hostsim/numbering.h"
#include "hostsim/set_check.h"
#include "hostsim/view.h"
#include "support/frames.h"
#include "testkit/environment.h"

namespace {

using hostsim::Reject;

// Walks the four characters before the closing CR and lowers the hex letters among them; adding
// 0x20 turns an ASCII capital into its small letter. The frame must end in exactly one CR and have
// at least five characters, or the unsigned start index wraps.
std::string with_lower_checksum(std::string f) {
    for (std::size_t i = f.size() - 5; i + 1 < f.size(); ++i)
        if (f[i] >= 'A' && f[i] <= 'F') f[i] = static_cast<char>(f[i] + 0x20);
    return f;
}

// Changes the last checksum character, the one before the CR. A '0' becomes '1' and anything else
// becomes '0', so the result differs from the input whatever the checksum was, and still is a hex
// digit: the frame fails on the sum, not on its form.
std::string spoil_checksum(std::string f) {
    char& c = f[f.size() - 2];
    c = c == '0' ? '1' : '0';
    return f;
}

TEST(HostsimReading, EachRejectedReplyGetsItsReason) {
    const std::string info = support::hex("\x01\x02\x03\x04");
    const std::string good_d0 = support::reply(0xD0, info);
    const std::string good_42 = support::reply(0x42, info);
    // LENGTH gives 2 INFO characters with a wrong LCHKSUM (F for E); the CHKSUM is right.
    const std::string body = "1001D000F002AB";
    // The checksum is computed over the body with the wrong length field already in it, so that
    // field is the only fault in the frame.
    const std::string wrong_length = "~" + body + support::hex_word(support::checksum_of(body)) + "\r";

    // Each row pairs one reply with the request it is read against. The rows also fix borders: 13
    // characters are no frame at all, while 17 with SOI and CR count as a frame of wrong length.
    struct Case {
        const char* what;
        std::string reply;
        // Type of the request that was sent. Its high byte is what the reply's CID1 is held to, so
        // a 42 reply to 0xD043 is rejected as Cid1; for the set command 0xD849 the same reply
        // passes.
        std::uint16_t type;
        // The block the reply is read for. It matters to the gate: the same identifier reply is
        // accepted for 100 and rejected for 101.
        int device_code;
        Reject want;
        // Kept apart from the reason, because a wrong LCHKSUM is noted without rejecting the
        // frame: such a row wants Reject::None and true here.
        bool length_field_wrong;
    } cases[] = {
        {"well-formed", good_d0, 0xD047, 100, Reject::None, false},
        {"lower-case checksum", with_lower_checksum(good_d0), 0xD043, 100, Reject::None, false},
        {"one stray byte first", "\xFF" + good_42, 0x4242, 101, Reject::None, false},
        {"line feed after the CR", good_42 + "\n", 0x4242, 100, Reject::None, false},
        {"wrong LCHKSUM, CHKSUM right", wrong_length, 0xD043, 100, Reject::None, true},
        {"no SOI", good_d0.substr(1), 0xD043, 100, Reject::NoFrame, false},
        {"cut short", good_d0.substr(0, good_d0.size() / 2), 0xD043, 100, Reject::NoFrame, false},
        {"13 characters", "~10010000000\r", 0xD043, 100, Reject::NoFrame, false},
        {"garbage", "\x13\x37garbage\r", 0xD043, 100, Reject::NoFrame, false},
        {"17 characters", "~1001D0000000ABC\r", 0xD043, 100, Reject::Length, false},
        {"checksum", spoil_checksum(good_d0), 0xD043, 100, Reject::Checksum, false},
        {"mixed-case checksum", "~" + good_d0.substr(1, good_d0.size() - 6) + "FdAb\r", 0xD043, 100, Reject::Checksum, false},
        {"RTN 04", support::reply(0xD0, "", 0x04), 0xD043, 100, Reject::Rtn, false},
        {"another group", good_42, 0xD043, 100, Reject::Cid1, false},
        {"group not compared for an acknowledgement", good_42, 0xD849, 100, Reject::None, false},
        {"identifiers in unit 1's block", good_d0, 0xD047, 101, Reject::Gate, false},
        {"read-back of own index 2", support::reply(0xD5, info), 0xD583, 200, Reject::Gate, false},
        {"short station read-back", support::reply(0xD5, info), 0xD58C, 100, Reject::Gate, false},
        {"long station read-back", support::reply(0xD5, std::string(1100, '0')), 0xD58C, 100, Reject::None, false},
        {"type without decoder", good_d0, 0x8049, 100, Reject::NoDecoder, false},
    };
    for (const Case& c : cases) {
        // Reading needs only the reply, the request type and the device code; no state is carried
        // from one row to the next.
        const hostsim::Verdict v = hostsim::read_reply(c.reply, c.type, c.device_code);
        EXPECT_EQ(v.reason, c.want) << c.what << ": " << hostsim::reject_name(v.reason);
        EXPECT_EQ(v.length_field_wrong, c.length_field_wrong) << c.what;
    }
    // Besides the reason, the verdict carries the device's own return code, here 06, which the
    // counters tally by code.
    EXPECT_EQ(hostsim::read_reply(support::reply(0xD0, "", 0x06), 0xD043, 100).rtn, 0x06);
}

// An exchange in which something was sent, always of type 0xD043, so a D0 frame fits it. As the
// counters test uses them, the results are 1 for taken, 2 for refused, 3 for no answer and 4 for
// no answer with a fall-back.
hostsim::Exchange sent(int block, std::string reply, int result, double time = 0) {
    hostsim::Exchange ex;
    ex.block = block;
    ex.send_result = 1;
    ex.type = 0xD043;
    ex.reply = std::move(reply);
    ex.result = result;
    ex.time = time;
    return ex;
}

// Feeds exchanges by hand and reads the tallies. Order matters: the explanation for nothing taken
// is checked before the first accepted reply, since that reply empties it.
TEST(HostsimCounters, CountPerBlockAndSayWhyNothingWasTaken) {
    const std::string good = support::reply(0xD0, support::hex("\x01"));
    // The list gives the blocks in order, so Exchange::block 0 is device code 100 and block 1 is
    // 101.
    hostsim::Counters c({100, 101});
    c.count(sent(1, "", 3));
    c.count(sent(1, "", 3));
    // Result 4 counts twice, as a miss and as a fall-back: with the two plain misses before it,
    // block 1 ends at 3 missed and 1 fall-back.
    c.count(sent(1, "", 4));
    c.count(sent(1, spoil_checksum(good), 2));
    c.count(sent(1, support::reply(0xD0, "", 0x04), 2));
    EXPECT_EQ(c.taken_total(), 0u);
    const std::string why = c.why_nothing_taken();
    EXPECT_NE(why.find("3 missed"), std::string::npos) << why;
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    EXPECT_NE(why.find("RTN"), std::string::npos) << why;

    // The half second is kept in last_taken, while the summary prints whole seconds.
    c.count(sent(0, good, 1, 1717230600.5));
    hostsim::Exchange idle;  // a block with nothing to send is no exchange
    idle.block = 0;
    c.count(idle);
    const auto& b0 = c.blocks()[0];
    const auto& b1 = c.blocks()[1];
    EXPECT_EQ(b0.exchanges, 1u);
    EXPECT_EQ(b0.taken, 1u);
    EXPECT_EQ(b0.last_taken, 1717230600.5);
    // Three misses and two rejected replies; misses are exchanges too.
    EXPECT_EQ(b1.exchanges, 5u);
    EXPECT_EQ(b1.missed, 3u);
    EXPECT_EQ(b1.fall_backs, 1u);
    EXPECT_EQ(b1.rejected[static_cast<std::size_t>(Reject::Checksum)], 1u);
    EXPECT_EQ(b1.rtn_codes.at(0x04), 1u);
    // Both replies refused with result 2 are ones hostsim's own reading rejects as well, so the
    // two sides agree and nothing is added here.
    EXPECT_EQ(b1.disagreements, 0u);
    // One reply taken in any block is enough to empty the explanation, although block 1 still has
    // none.
    EXPECT_EQ(c.why_nothing_taken(), "");
    const std::string summary = c.summary();
    EXPECT_NE(summary.find("last reply taken: 2024-06-01 08:30:00"), std::string::npos) << summary;  // TZ=UTC
    EXPECT_NE(summary.find("RTN: 1 (04: 1)"), std::string::npos) << summary;

    // The plug-in took what hostsim reads as broken, or refused a sound frame: both are told.
    c.count(sent(0, spoil_checksum(good), 1));
    c.count(sent(0, good, 2));
    // One from each direction: a spoiled frame reported as taken, and a good frame reported as
    // refused.
    EXPECT_EQ(c.blocks()[0].disagreements, 2u);
    // The refused good frame has no fault that hostsim's reading could name, so it is filed under
    // Other instead of a specific reason.
    EXPECT_EQ(c.blocks()[0].rejected[static_cast<std::size_t>(Reject::Other)], 1u);
}

// Holds members the parser has to pass over ("extra", "unit") and signal 16 twice, once for first
// blocks and once for the others, so a lookup needs the device code as well as the number.
const char* kMap = R"({"format": 1, "extra": [1, 2], "signals": [
  {"number": 2, "blocks": "all", "kind": "clock", "description": "clock", "set": {"any": "thing"}},
  {"number": 16, "blocks": "first", "kind": "measured", "description": "code of unit 0", "set": null},
  {"number": 16, "blocks": "others", "kind": "measured", "description": "code of another unit", "set": null},
  {"number": 61, "blocks": "all", "kind": "state", "description": "a state", "set": null, "unit": "-"},
  {"number": 101, "blocks": "all", "kind": "alarm", "description": "an alarm", "set": null}]})";

TEST(HostsimSignalMap, BlocksKindsAndSettability) {
    const hostsim::Catalogue map = hostsim::Catalogue::parse(kMap, "test");
    // Entries are counted as written, so the two descriptions of signal 16 make two.
    ASSERT_EQ(map.entries().size(), 5u);
    ASSERT_NE(map.find(100, 16), nullptr);
    EXPECT_EQ(map.find(100, 16)->description, "code of unit 0");
    EXPECT_EQ(map.find(101, 16)->description, "code of another unit");
    EXPECT_EQ(map.find(210, 16)->description, "code of unit 0");  // unit 0 of another device
    EXPECT_EQ(map.find(101, 2)->kind, hostsim::Kind::Clock);
    // Settable means that "set" is not null; the content given here is no usable set rule and
    // still counts.
    EXPECT_TRUE(map.find(101, 2)->settable);
    EXPECT_FALSE(map.find(100, 61)->settable);
    // A number the map does not name yields a null pointer, so callers have to test the result
    // before using it.
    EXPECT_EQ(map.find(100, 17), nullptr);

    // Each text breaks one rule: it must be JSON, of format 1, with a "signals" list; numbers stop
    // below 150, the size of a block; "blocks" and "kind" accept known words only; and "set" must
    // be present even when it is null.
    const char* broken[] = {
        "not json",
        R"({"format": 2, "signals": []})",
        R"({"format": 1})",
        R"({"format": 1, "signals": [{"number": 150, "blocks": "all", "kind": "state", "description": "", "set": null}]})",
        R"({"format": 1, "signals": [{"number": 1, "blocks": "some", "kind": "state", "description": "", "set": null}]})",
        R"({"format": 1, "signals": [{"number": 1, "blocks": "all", "kind": "voltage", "description": "", "set": null}]})",
        R"({"format": 1, "signals": [{"number": 1, "blocks": "all", "kind": "state", "description": ""}]})",
    };
    // The JSON library's own exceptions do not derive from std::runtime_error, so a parse failure
    // has to be translated before it leaves Catalogue::parse, or the first text fails this check.
    for (const char* text : broken) EXPECT_THROW(hostsim::Catalogue::parse(text, "test"), std::runtime_error) << text;
}

// Builds a table row as the plug-in side would leave it. The number counts within the device, so
// signal 16 of a second block is 166; the id pads it to three digits, as in SIG002.
hostsim::SignalRow row(int number, double value, bool state = false, bool disabled = false) {
    hostsim::SignalRow r;
    r.number = number;
    char id[16];
    std::snprintf(id, sizeof id, "SIG%03d", number);
    r.id = id;
    r.value = value;
    r.state = state;
    r.disabled = disabled;
    return r;
}

// The view's line for one signal number.
std::string line_of(const std::string& view, int number) {
    // Matches from the first column with number and id together, "   2 SIG002 " for signal 2, so a
    // number inside a value or description cannot match. On a miss the returned text names the
    // signal, which makes a failed check readable. A check for absent text would pass on it, so
    // pair that with one for present text.
    std::istringstream in(view);
    char head[16];
    std::snprintf(head, sizeof head, "%4d SIG%03d ", number, number);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(head, 0) == 0) return l;
    return "(no line for " + std::to_string(number) + ")";
}

// The map's kind decides how a row is shown, and the row's own state flag only fills in where the
// map has no entry: 61 and 101 carry the same flag and value, yet one shows a code and the other
// an alarm.
TEST(HostsimView, DatesStatesAndMarkedAlarms) {
    const hostsim::Catalogue map = hostsim::Catalogue::parse(kMap, "test");
    const std::string view = hostsim::format_view(
        {row(2, 1717230600), row(16, 7), row(61, 1, true), row(101, 1, true), row(102, 0, true), row(103, 45.5, false, true)}, 100, map);
    const std::string clock = line_of(view, 2), code = line_of(view, 16), state = line_of(view, 61), alarm = line_of(view, 101),
                      unmapped = line_of(view, 102), disabled = line_of(view, 103);
    EXPECT_NE(clock.find("2024-06-01 08:30:00"), std::string::npos) << clock;  // TZ=UTC
    EXPECT_NE(clock.find("clock"), std::string::npos) << clock;
    EXPECT_NE(code.find(" 7 "), std::string::npos) << code;
    EXPECT_NE(code.find("code of unit 0"), std::string::npos) << code;
    EXPECT_NE(state.find(" 1 "), std::string::npos) << state;  // a state shows its code, never set/clear
    EXPECT_EQ(state.find("set"), std::string::npos) << state;
    EXPECT_EQ(state.find("!!"), std::string::npos) << state;
    EXPECT_NE(alarm.find("set"), std::string::npos) << alarm;
    EXPECT_NE(alarm.find("!!"), std::string::npos) << alarm;
    // Signal 102 is not in the map, so its state flag alone makes the value 0 read as clear.
    EXPECT_NE(unmapped.find("clear"), std::string::npos) << unmapped;
    EXPECT_NE(unmapped.find("(not in the signal map)"), std::string::npos) << unmapped;
    // A disabled signal keeps its value in the view and gets a star beside it, so the reader sees
    // both.
    EXPECT_NE(disabled.find("45.5"), std::string::npos) << disabled;
    EXPECT_NE(disabled.find("* "), std::string::npos) << disabled;

    // Rows of the second block carry device numbers: 166 is 150 + 16 and 251 is 150 + 101. The
    // view has to take off the 150 to find their entries, and code 101 selects the "others" text
    // for signal 16.
    const std::string other_block = hostsim::format_view({row(166, 6), row(251, 0, true)}, 101, map);
    EXPECT_NE(line_of(other_block, 166).find("code of another unit"), std::string::npos) << other_block;
    EXPECT_NE(line_of(other_block, 251).find("clear"), std::string::npos) << other_block;
    // The alarm is clear, and only a set alarm earns the mark.
    EXPECT_EQ(other_block.find("!!"), std::string::npos) << other_block;
}

TEST(HostsimView, ChangedRowsAreNewOrDifferent) {
    // Earlier rows come first, later ones second. Row 2 is NaN in both and must not count as
    // changed, which a plain comparison would report, as NaN never equals itself. Row 3 differs in
    // value, row 4 only in its disabled flag, and row 5 is new.
    const auto changed = hostsim::changed_rows({row(1, 5), row(2, NAN), row(3, 1, true), row(4, 2)},
                                               {row(1, 5), row(2, NAN), row(3, 0, true), row(4, 2, false, true), row(5, 9)});
    std::vector<int> numbers;
    for (const auto& r : changed) numbers.push_back(r.number);
    EXPECT_EQ(numbers, (std::vector<int>{3, 4, 5}));
}

// A file that cannot be opened reads as an empty string, so the tests comparing contents fail on
// the text and not here.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two devices, the first of two blocks, and a map of two signals, one of them only in first blocks.
const char* kCsvMap = R"({"format": 1, "signals": [
        {"number": 1, "blocks": "all", "kind": "measured", "description": "a value", "set": null},
        {"number": 17, "blocks": "first", "kind": "measured", "description": "a setting", "set": null}]})";

TEST(HostsimCsv, TheHeaderIsFixedFromMapAndDevicesAndAnotherLayoutIsRefused) {
    const std::string dir = testkit::make_folder("hostsim-csv");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/site.csv";
    const hostsim::Catalogue map = hostsim::Catalogue::parse(kCsvMap, "csv map");
    // Each pair is a device code and its number of blocks. That makes three blocks in bus order,
    // and each csv.row call below passes one list of rows per block in that order.
    const hostsim::Numbering bus({{100, 2}, {200, 1}});
    {
        // The inner scope closes the writer, so its lines are on disk before the next one opens
        // the same path. Signal 60, given below, is not in the map, has no column and leaves no
        // trace in the file.
        hostsim::CsvWriter csv(path, hostsim::csv_columns(bus, &map));
        // Nothing written yet: every column is there, every cell empty.
        csv.row(1717230600, {{}, {}, {}});
        // Block 1 is the first device's second block: its slot 1 is signal 151 of deviceCode 100.
        csv.row(1717230660, {{row(1, 53.5), row(17, 54), row(60, 9)}, {row(151, 7)}, {row(17, 3)}});
    }
    {
        // A later run of the same layout appends; a signal it does not write stays an empty cell.
        hostsim::CsvWriter again(path, hostsim::csv_columns(bus, &map));
        // The header already in the file matches, so it is not written again and this row becomes
        // the fourth line.
        again.row(1717230720, {{row(17, 55)}, {}, {row(1, 2)}});
    }
    // Five columns follow from the map: signals 1 and 17 for each first block, but only signal 1,
    // as 151, for the second block of device 100.
    EXPECT_EQ(slurp(path),
              "time,100:SIG001,100:SIG017,100:SIG151,200:SIG001,200:SIG017\n"
              "2024-06-01 08:30:00,,,,,\n"
              "2024-06-01 08:31:00,53.5,54,7,,3\n"
              "2024-06-01 08:32:00,,55,,2,\n");
    // Another layout (one device less, or the devices swapped), another map, a file that is no
    // CSV file of hostsim's: refused as the file is opened, the file left as it was.
    const std::string before = slurp(path);
    // Without signal 17 this map gives three columns for the same bus instead of five.
    const hostsim::Catalogue other_map = hostsim::Catalogue::parse(R"({"format": 1, "signals": [
        {"number": 1, "blocks": "all", "kind": "measured", "description": "a value", "set": null}]})",
                                                                   "other map");
    // The swapped devices yield the same five names in another order, so comparing the set of
    // names would not be enough: the header must match in order too.
    for (const auto& columns :
         {hostsim::csv_columns(hostsim::Numbering({{100, 2}}), &map), hostsim::csv_columns(hostsim::Numbering({{200, 1}, {100, 2}}), &map),
          hostsim::csv_columns(bus, &other_map)}) {
        // The refusal comes from the constructor, so no row can be written under a header that
        // does not describe it.
        EXPECT_THROW(hostsim::CsvWriter(path, columns), std::runtime_error);
        EXPECT_EQ(slurp(path), before);
    }
    const std::string foreign = dir + "/foreign.csv";
    // The temporary stream is destroyed at the end of this statement, so the line is flushed and
    // the file closed before CsvWriter looks at it.
    std::ofstream(foreign) << "date,SIG001\n";
    EXPECT_THROW(hostsim::CsvWriter(foreign, hostsim::csv_columns(bus, &map)), std::runtime_error);
    testkit::remove_tree(dir);
}

// A map with the decodings that give states their meanings: a code table with "other", a flag.
const char* kStateMap = R"({"format": 1, "signals": [
  {"number": 60, "blocks": "all", "kind": "state", "description": "module record", "set": null,
   "writes": [{"command": "0x4143", "position": "19 + B", "width": 1, "decoding": {"type": "code", "values": {"1": 4, "other": 3}}, "when": null}]},
  {"number": 70, "blocks": "all", "kind": "state", "description": "first state code", "set": null,
   "writes": [{"command": "0xD847", "position": "39", "width": 1, "decoding": {"type": "code", "values": {"0": 41, "1": 43, "2": 54, "other": 0}}, "when": null}]},
  {"number": 135, "blocks": "all", "kind": "state", "description": "device state code is 2", "set": null,
   "writes": [{"command": "0x8044", "position": "17", "width": 1, "decoding": {"type": "flag", "set": [2], "clear": [0, 1], "event": {"set": 0.0, "clear": 0.0}}, "when": null}]},
  {"number": 116, "blocks": "all", "kind": "alarm", "description": "an alarm", "set": null,
   "writes": [{"command": "0x4143", "position": "19 + B", "width": 1, "decoding": {"type": "flag", "set": [1], "clear": "other", "event": {"set": 1.0, "clear": 0.0}}, "when": null}]},
  {"number": 17, "blocks": "all", "kind": "measured", "description": "a setting", "set": null}]})";

// States show the code the plug-in wrote and what the device sent for it; signal 60 = 4 and
// signal 210 = 3 mean opposite things and must not look alike. Alarms stay set/clear.
TEST(HostsimView, StatesShowTheirCodesAndMeaningsAlarmsSetOrClear) {
    // Checks each state twice, as the view's text and as JSON, so the two outputs cannot drift
    // apart.
    const hostsim::Catalogue map = hostsim::Catalogue::parse(kStateMap, "test");
    struct Case {
        // Number within the device: 210 is slot 60 of the second block, and must find the same
        // code table as 60.
        int number;
        double value;
        const char* shown;
        const char* json_meaning;  // nullptr: none
    } cases[] = {
        {60, 4, "4 (code 1)", "code 1"},
        {210, 3, "3 (any other code)", "any other code"},
        {70, 43, "43 (code 1)", "code 1"},
        {70, 0, "0 (any other code)", "any other code"},
        {70, 7, "7", nullptr},  // a value the table never gives: the code alone
        {135, 0, "0 (code 0 or 1)", "code 0 or 1"},
        {135, 1, "1 (code 2)", "code 2"},
    };
    for (const Case& c : cases) {
        // For 210 this gives 100 + 210 / 150 = 101, and the slot below is 210 % 150 = 60.
        const int code = 100 + c.number / hostsim::kSignalsPerBlock;
        // Only slot 135 gets the state flag, which shows that a signal of kind state displays its
        // code even when its row is flagged as set or clear.
        const hostsim::SignalRow r = row(c.number, c.value, c.number % 150 == 135);
        const hostsim::SignalEntry* e = map.find(code, c.number % hostsim::kSignalsPerBlock);
        EXPECT_EQ(hostsim::display_value(r, e), c.shown) << c.number << " = " << c.value;
        const nlohmann::json j = hostsim::signal_json(r, {code, 100}, &map);
        EXPECT_EQ(j.at("code"), static_cast<long long>(c.value)) << j.dump();
        EXPECT_FALSE(j.contains("set")) << j.dump();
        // Where the table never gives the value, "meaning" is left out altogether, not written as
        // null, so a reader has to test for it.
        EXPECT_EQ(j.contains("meaning"), c.json_meaning != nullptr) << j.dump();
        if (c.json_meaning != nullptr) {
            EXPECT_EQ(j.at("meaning"), c.json_meaning) << j.dump();
        }
    }
    const std::string view = hostsim::format_view({row(116, 1, true), row(266, 0, true)}, 100, map);
    // The run of blanks is the padding of the value column, so this check also fixes where the
    // alarm mark stands.
    EXPECT_NE(line_of(view, 116).find("set                 !!"), std::string::npos) << view;
    const nlohmann::json alarm = hostsim::signal_json(row(116, 1, true), {100, 100}, &map);
    EXPECT_EQ(alarm.at("set"), true);
    // An alarm carries "set" and a state carries "code", never both here, so a reader of the JSON
    // can tell the two apart without the map.
    EXPECT_FALSE(alarm.contains("code"));
}

// JSON numbers are the shortest decimal that reads back as what the plug-in stored: its decoders
// store 32-bit floats, widened; clocks and codes are whole numbers no float need hold.
TEST(HostsimView, JsonNumbersAreTheShortestTextOfTheStoredValue) {
    const hostsim::Catalogue map = hostsim::Catalogue::parse(kStateMap, "test");
    struct Case {
        // A widened float shows its rounding when printed as a double: 53.52f becomes
        // 53.52000045776367. The text wanted is the shortest one that leads back to the same
        // float. The last 0.1 is no widened float and has to be matched as a double.
        double stored;
        const char* text;
    } cases[] = {
        {static_cast<double>(53.52f), "53.52"},   {static_cast<double>(0.1f), "0.1"},    {static_cast<double>(-327.68f), "-327.68"},
        {static_cast<double>(6553.5f), "6553.5"}, {1717230600.0, "1717230600"},          {-999999.0, "-999999"},
        {0.1, "0.1"} /* a double of its own */,   {static_cast<double>(1e-7f), "1e-07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostsim::stored_number(c.stored), c.text);
        const std::string dumped = hostsim::signal_json(row(17, c.stored), {100, 100}, &map).at("value").dump();
        // Compared as numbers, because the JSON dump may write a whole value with a trailing ".0"
        // that the expected text lacks.
        EXPECT_EQ(std::strtod(dumped.c_str(), nullptr), std::strtod(c.text, nullptr)) << dumped;
        // Catches a value that is right but printed with all the digits of a double:
        // 53.52000045776367 is far longer than the 7 characters allowed for 53.52.
        EXPECT_LE(dumped.size(), std::string(c.text).size() + 2) << dumped;  // "53.52", at most "1717230600.0"
    }
    // JSON has no NaN, so such a value has to appear as null for the line to stay parsable.
    EXPECT_TRUE(hostsim::signal_json(row(17, NAN), {100, 100}, &map).at("value").is_null());
}

// The set check against the project's own map: a table of what a field engineer may type.
TEST(HostsimSetCheck, OnlyNumbersInsideTheCommandsAndTheReadBacksRangeOrAllowedValues) {
    const hostsim::Catalogue map = hostsim::Catalogue::load(SIGNAL_MAP);
    // Searched for instead of fixed, so the test still holds when the map gains signals.
    int unmapped = 0;  // the first signal the map does not name for the block
    while (map.find(100, unmapped) != nullptr) ++unmapped;
    const std::string unmapped_signal = "signal " + std::to_string(unmapped);
    struct Case {
        // The slot counts within the block, below 150; the device code says which block.
        int device_code, slot;
        // Raw text, since the form is checked too: a leading plus is accepted, while hex, a
        // leading blank and the empty string are refused as not being numbers.
        const char* text;
        // Fragments that must all appear in the message; the exact wording between them is left
        // open.
        std::vector<std::string> error;  // empty: may be sent
    } cases[] = {
        {100, 17, "53.5", {}},
        {100, 17, "0", {}},
        {100, 17, "6553.5", {}},
        {100, 17, "+12", {}},
        {100, 17, "7000", {"signal 17", "7000", "0 to 6553.5"}},
        {100, 17, "-1", {"signal 17", "-1", "0 to 6553.5"}},
        {100, 17, "1e300", {"signal 17", "1e+300"}},
        {100, 17, "nan", {"signal 17", "nan", "not a number"}},
        {100, 17, "inf", {"signal 17", "inf", "not a number"}},
        {100, 17, "-infinity", {"not a number"}},
        {100, 17, "0x10", {"0x10", "not a number"}},
        {100, 17, " 5", {"not a number"}},
        {100, 17, "", {"not a number"}},
        {100, 1, "327.67", {}},
        {100, 1, "400", {"signal 1", "400", "0 to 327.67", "655.35", "read-back"}},
        {100, 137, "2", {}},
        {100, 137, "3", {"signal 137", "3", "1, 2"}},
        {100, 137, "1.5", {"1.5", "1, 2"}},
        {100, 145, "253", {}},
        {100, 145, "100", {"signal 145", "100", "252, 253, 254"}},
        {100, 84, "54", {}},
        {100, 84, "42", {"41, 43, 54"}},
        {100, 3, "239", {}},
        {100, 3, "240", {"0 to 239"}},
        {100, 29, "25599", {}},
        {100, 29, "25600", {"0 to 25599"}},
        // An alarm whose set command writes another unit's setting: refused, with what it would write.
        {100, 116, "0", {"signal 116", "alarm", "D883.F5", "INFO 01 06 01 00 00 01", "writing 0 into a setting", "--unchecked-set 116=0"}},
        {100, 113, "25599", {"alarm", "D883.F2", "INFO 01 03 01 FF 63 01"}},
        {101, 17, "6553.5", {}},
        {100, 5, "1", {"signal 5", "cannot be set"}},
        {100, 2, "1717230600", {"request file set_time_from_sc_setpoint"}},
        {100, unmapped, "1", {unmapped_signal, "not in the signal map"}},
    };
    for (const Case& c : cases) {
        const hostsim::SetpointCheck got = hostsim::check_setpoint(map, c.device_code, c.slot, c.text);
        const std::string what = std::to_string(c.device_code) + "/" + std::to_string(c.slot) + "=" + c.text + ": " + got.error;
        EXPECT_EQ(got.ok(), c.error.empty()) << what;
        for (const auto& text : c.error) EXPECT_NE(got.error.find(text), std::string::npos) << what << " (wants " << text << ")";
    }
    // Passing the check also delivers the parsed number, so the caller need not parse the text
    // again.
    EXPECT_EQ(hostsim::check_setpoint(map, 100, 17, "53.5").value, 53.5);
    // In range, but not what reaches the device: said, not refused.
    struct Note {
        // The scaled setpoint is cut, not rounded. Slot 17 counts tenths, so 53.55 becomes 535 and
        // goes out as 53.5. Slot 118 counts hundredths, and 1.15 x 100 falls just under 115 in
        // binary, so 114 is sent and 1.14 is reported.
        int slot;
        const char* text;
        const char* said;  // nullptr: nothing to say
    } notes[] = {
        {17, "53.5", nullptr},    {17, "53.55", "goes out as 53.5"}, {118, "1.15", "goes out as 1.14"}, {118, "0.29", "goes out as 0.28"},
        {118, "655.35", nullptr}, {125, "7.5", "goes out as 7"}};
    for (const Note& n : notes) {
        const hostsim::SetpointCheck got = hostsim::check_setpoint(map, 100, n.slot, n.text);
        EXPECT_TRUE(got.ok()) << n.text << ": " << got.error;
        // The note must be empty when the value arrives unchanged; a remark on every set would
        // hide the ones that matter.
        EXPECT_EQ(got.note.empty(), n.said == nullptr) << n.text << ": " << got.note;
        if (n.said != nullptr) {
            EXPECT_NE(got.note.find(n.said), std::string::npos) << got.note;
        }
    }
    // The unchecked parser lets NaN through, which the checked path refuses, but text with
    // anything left after the number, as in 7k, fails in both.
    EXPECT_TRUE(std::isnan(hostsim::parse_unchecked_setpoint("nan").value));
    EXPECT_EQ(hostsim::parse_unchecked_setpoint("7000").value, 7000);
    EXPECT_FALSE(hostsim::parse_unchecked_setpoint("7k").ok());
}

// What the set check holds a setpoint to is right in the map itself: each range fits what its set
// command's bytes carry, and where the signal's own read-back shows less, the map says so.
TEST(HostsimSignalMap, EachSetRangeFitsItsCommandAndSaysWhereTheReadBackShowsLess) {
    const hostsim::Catalogue map = hostsim::Catalogue::load(SIGNAL_MAP);
    unsigned ranges = 0, narrower = 0;
    for (const hostsim::SignalEntry& e : map.entries()) {
        // Signals that cannot be set, and those set from a list of values, have no range to
        // compare.
        if (!e.set || !e.set->range) continue;
        SCOPED_TRACE("signal " + std::to_string(e.number));
        ++ranges;
        const hostsim::SetRule& s = *e.set;
        // Largest raw number each encoding can hold: 65535 in two bytes, 255 in one, and 255 x 100
        // + 99 = 25599 for a pair whose second byte holds two decimal digits. An encoding not
        // listed gives -1 and stops the test at the next check, so a new one has to be added here.
        const double carried = s.encoding == "byte pair"       ? 65535.0
                               : s.encoding == "decimal pair"  ? 25599.0
                               : s.encoding == "zero and byte" ? 255.0
                                                               : -1.0;
        ASSERT_GE(carried, 0) << s.encoding;
        EXPECT_GE(s.range->min, 0);
        // The setpoint is multiplied before it is encoded, so 6553.5 x 10 = 65535 just fits. The
        // small allowance absorbs rounding in that product.
        EXPECT_LE(s.range->max * s.multiply, carried * (1 + 1e-12));
        // The read-back: the signal's own number field, signed or not, divided by its scale.
        std::optional<hostsim::Range> shown;
        // A signal without a number field leaves shown empty, and the map must then give no
        // read-back range. With several such fields the last one counts.
        for (const hostsim::SignalWrite& w : e.writes) {
            if (w.decoding.value("type", "") == "number") {
                const double scale = w.decoding.value("scale", 1.0);
                // Sixteen bits divided by the scale: signed at scale 100 gives -327.68 to 327.67,
                // unsigned at scale 10 gives 0 to 6553.5.
                shown =
                    w.decoding.value("signed", false) ? hostsim::Range{-32768 / scale, 32767 / scale} : hostsim::Range{0, 65535 / scale};
            }
        }
        const bool beyond = shown && (s.range->max > shown->max + 1e-9 || s.range->min < shown->min - 1e-9);
        // Holds both ways: the map must state a read-back range where the set range exceeds it,
        // and must not state one elsewhere.
        EXPECT_EQ(s.read_back.has_value(), beyond);
        // The check above does not end the test when it fails, so the optional is tested again
        // before it is read.
        if (beyond && s.read_back) {
            ++narrower;
            EXPECT_NEAR(s.read_back->min, shown->min, 1e-9);
            EXPECT_NEAR(s.read_back->max, shown->max, 1e-9);
        }
    }
    // Without this, a map whose ranges were lost in loading would skip every entry and pass.
    EXPECT_GT(ranges, 0u);
    EXPECT_GE(narrower, 1u);  // signal 1: set 0 to 655.35, read back signed
    EXPECT_TRUE(map.find(100, 1)->set->read_back.has_value());
}

}  // namespace
