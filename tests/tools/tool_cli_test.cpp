// The stand-ins as a field engineer runs them: hostsim and devsim started as programs, their
// output and exit status read back. devsim serves a pseudo-terminal; the plug-in's clock setting
// meets the test's stand-in date (first on PATH, from the test environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "programs.h"
#include "testkit/commands.h"

namespace {

using nlohmann::json;
using programs::Device;
using programs::hostsim;
using programs::lines;
using programs::Result;
using programs::Scratch;
using programs::signal_line;
using programs::slurp;
using programs::spawn;
using programs::wait_for;
using programs::wait_status;

// The replies a block of this deviceCode takes in one full cycle of the device's full-size
// replies: the requests of its cycle whose gate lets the reply in.
unsigned taken_per_cycle(int device_code) {
    // Counts over one cycle of types, chosen by the block's own index, so a unit-0 block and a
    // unit-1 block of the same device can come to different sums. The two-device test compares
    // these sums with what hostsim reports as taken.
    unsigned n = 0;
    for (const std::uint16_t type : testkit::cycle_types(testkit::BlockCode{device_code}.own_index()).type) {
        const testkit::Command* c = testkit::find_command(type);
        // A type that find_command does not know has no gate to ask and counts as taken. For the
        // others the gate is asked with a length one above kStationReplyAtLeast, which stands for
        // a full-size reply; a smaller length here could close a gate that the real run finds
        // open.
        if (c == nullptr || testkit::gate_open(c->gate, {device_code}, testkit::kStationReplyAtLeast + 1)) ++n;
    }
    return n;
}

// Each case is one complete run of a program that must end by itself with status 2 and name the
// offending option on standard error. Many cases give /dev/null as the line, so that no device has
// to be started; the case that is about /dev/null itself expects the complaint that it is no
// serial line.
TEST(ToolCli, BadArgumentsAreNamedAndGiveStatus2) {
    const Scratch s(CLI_TMP_ROOT);
    const std::string h = HOSTSIM_PATH, d = DEVSIM_PATH, p = PLUGIN_PATH, map = SIGNAL_MAP_FIXTURE;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;  // all of these in the message
    } cases[] = {
        {{h, "--plugin", p, "--line", "/dev/null", "--baud", "9600x"}, {"--baud", "9600x"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--baud", "-5"}, {"--baud", "-5"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--cycles", "0"}, {"--cycles", "0"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--units", "11"}, {"--units", "11"}},
        {{h, "--plugin", p, "--line", "/dev/null"}, {"--line /dev/null", "serial line"}},
        {{h, "--plugin", p, "--line", "/nonexistent/tty"}, {"--line /nonexistent/tty"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--plugin-log", "/nonexistent/x"}, {"--plugin-log", "/nonexistent"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--csv", "/nonexistent/x.csv"}, {"--csv", "/nonexistent"}},
        {{h, "--plugin", "/nonexistent/lib.so", "--line", "/dev/null"}, {"--plugin", "/nonexistent/lib.so"}},
        {{h, "--plugin", "/dev/null", "--line", "/dev/null"}, {"--plugin /dev/null"}},
        {{h, "--line", "/dev/null"}, {"--plugin"}},
        {{h, "--plugin", p}, {"--line"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "17"}, {"--set", "17"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "17=5x"}, {"--set", "17=5x"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "300=1"}, {"--set", "300"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "200:5=1"}, {"--set 200:5=1", "no device with deviceCode 200"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "200", "--set", "200:300=1"},
         {"--set 200:300=1", "deviceCode 200"}},
        // Device codes that cannot work are refused before the line is opened, saying what to write.
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "101"},
         {"--device-code 101", "address 1", "each would take the other's replies", "200"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "150"}, {"--device-code 150", "address 1"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "105"},
         {"--device-code 105", "units digit 5", "never transmits", "100"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "25600"}, {"--device-code 25600", "address 256", "ADR 00", "25501"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "99"}, {"--device-code 99", "below 100", "names no unit"}},
        // One value per signal and run, whichever options give them.
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "17=5", "--set", "17=6"}, {"--set 17=6", "already has a value", "--set 17=5"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--set", "17=5", "--unchecked-set", "17=9000"},
         {"--unchecked-set 17=9000", "already has a value"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--unchecked-set", "17=0x10"}, {"--unchecked-set 17=0x10", "hex"}},
        // On a bus a signal is named with its device, in --set and --get alike.
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "200", "--set", "17=1"},
         {"--set 17=1", "name the device", "100:17"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "200", "--get", "317"},
         {"--get 317", "100:317"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--units", "1", "--get", "150"}, {"--get 150", "no signal 150", "0 to 149"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--device-code", "100", "--device-code", "200", "--device-code", "300", "--units", "1",
          "--units", "2"},
         {"--units", "once for every device"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--record", "/proc/hostsim-test.rec"}, {"--record /proc/hostsim-test.rec"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--signal-map", map, "--set", "5=1"}, {"--set 5=1", "cannot be set"}},
        {{h, "--plugin", p, "--line", "/dev/null", "--signal-map", map, "--set", "20=1"}, {"--set 20=1", "not in the signal map"}},
        {{h, "--signal-map", "/nonexistent/map.json", "--signals"}, {"--signal-map", "/nonexistent/map.json"}},
        {{h, "--signal-map", "/dev/null", "--signals"}, {"--signal-map", "/dev/null"}},
        {{h, "--frobnicate"}, {"--frobnicate"}},
        {{h, "--version", "extra"}, {"extra"}},
        {{h, "--help", "--frobnicate"}, {"--frobnicate"}},
        {{d, "--version", "extra"}, {"extra"}},
        {{d, "--help", "extra"}, {"extra"}},
        {{d, "--baud", "abc"}, {"--baud", "abc"}},
        {{d, "--path-file", "/nonexistent/x"}, {"--path-file", "/nonexistent"}},
        {{d, "--device", "/dev/null"}, {"--device /dev/null"}},
        {{d, "--fault", "nope"}, {"--fault", "nope"}},
        {{d, "--fault-every", "bad-checksum"}, {"--fault-every", "bad-checksum"}},
        {{d, "--fault-every", "silence:0"}, {"--fault-every", "silence:0"}},
        {{d, "--clock", "2024-13-01 00:00:00"}, {"--clock"}},
    };
    for (const Case& c : cases) {
        // The joined command line serves only the failure messages; the program itself gets the
        // arguments as a list, so a value with a space in it, such as the --clock one, stays one
        // argument.
        std::string cmd;
        for (const auto& a : c.args) cmd += " " + a;
        const Result r = run(s, c.args);
        EXPECT_EQ(r.status, 2) << cmd << "\n" << r.out << r.err;
        // Only standard error is searched: a message that went to standard output would fail the
        // case. The texts are looked for one by one, so the wording between them may change
        // without touching the table.
        for (const auto& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << cmd << ": " << r.err;
    }
}

// The help text is checked in two ways: against a fixed list of names, which must be extended by
// hand when an option is added, and by its layout, which also catches an option that is missing
// from the list but has no description.
TEST(ToolCli, HelpListsEveryOptionAndVersionNamesTheBuild) {
    const Scratch s(CLI_TMP_ROOT);
    struct Case {
        const char* tool;
        std::vector<std::string> listed;
    };
    // clang-format off
    const Case cases[] = {
        {HOSTSIM_PATH,
         {"--plugin", "--line", "--signals", "--signal-map", "--baud", "--device-code", "--units", "--full-poll",
          "--cycles", "--set", "--request", "--request-dir", "--trace", "--plugin-log", "--show-passwords", "--json",
          "--csv", "--timeout-ms", "--after-cr-ms", "--gap-ms", "--retries", "--allow-clock-setting", "--record",
          "--force", "--replay", "--strict", "--version"}},
        {DEVSIM_PATH,
         {"--pty", "--device", "--baud", "--path-file", "--trace", "--fault", "--fault-every", "--address", "--delay-ms",
          "--late-ms", "--clock", "--frozen-clock", "--version", "bad-checksum", "rtn04", "stray-byte", "trailing-lf",
          "lower-case-checksum", "spaces-in-info", "cut-short", "garbage", "silence", "late"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Help that was asked for is output, not an error: it goes to standard output with status
        // 0, and standard error stays empty.
        const Result help = run(s, {c.tool, "--help"});
        EXPECT_EQ(help.status, 0) << c.tool;
        EXPECT_EQ(help.err, "") << c.tool;
        for (const auto& o : c.listed) EXPECT_NE(help.out.find(o), std::string::npos) << c.tool << " " << o;
        // Every option line carries a description, beside it or on the next line.
        const auto help_lines = lines(help.out);
        // The loop reads the help by its layout alone, so a change of indentation in either tool's
        // help has to be followed here, or option lines are passed over unchecked.
        for (std::size_t i = 0; i < help_lines.size(); ++i) {
            const std::string& l = help_lines[i];
            // An option line starts with two spaces and the dashes. Two spaces in a row from
            // position 4 on mean that the description stands beside the option: "  --baud N
            // speed" is done here, while "  --signal-map FILE" has single spaces only and goes on
            // to the check of the next line.
            if (l.rfind("  --", 0) != 0 || l.find("  ", 4) != std::string::npos) continue;
            // The bound is tested first, so an option on the very last line counts as undescribed
            // instead of reading past the end. The next line must be indented by six spaces and
            // hold something other than spaces.
            const bool next = i + 1 < help_lines.size() && help_lines[i + 1].rfind("      ", 0) == 0 &&
                              help_lines[i + 1].find_first_not_of(' ') != std::string::npos;
            EXPECT_TRUE(next) << c.tool << ": option without a description: " << l;
        }
        const Result version = run(s, {c.tool, "--version"});
        EXPECT_EQ(version.status, 0) << c.tool;
        // The name is what follows the last slash. For a path without a slash rfind gives npos,
        // and npos + 1 wraps to 0, so the whole string is kept.
        const std::string name = std::string(c.tool).substr(std::string(c.tool).rfind('/') + 1);
        // The whole output is compared, so a second line or a missing line end fails as well.
        EXPECT_EQ(version.out, name + " " + PROJECT_VERSION_TEXT + "\n");
    }
}

// One run fills the table and the cases pick lines out of it, so the cases share one device and
// one poll and their order does not matter.
TEST(ToolCli, TheViewShowsKindsDatesDescriptionsAndMarkedAlarms) {
    const Scratch s(CLI_TMP_ROOT);
    // The clock is set and frozen, so the date in the view can be compared as a literal however
    // long the run takes.
    const Device device(s, DEVSIM_PATH, {"--clock", "2024-06-01 08:30:00", "--frozen-clock"});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim(device.line(), {"--full-poll", "--signal-map", SIGNAL_MAP_FIXTURE}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Signals are numbered on from block to block in steps of 150: 150 + 16 is signal 166, slot 16
    // of the second block. The spaces around a value such as " 7 " keep it from matching inside a
    // longer number such as 17 or 70.
    struct Case {
        int signal;
        std::vector<std::string> shown;
        bool marked;
    } cases[] = {
        {2, {"2024-06-01 08:30:00", "clock", "fixture: device clock"}, false},  // TZ=UTC
        {10, {"2024-06-01 08:30:00", "clock"}, false},
        {16, {" 7 ", "code of unit 0"}, false},
        {150 + 16, {" 6 ", "code of another unit"}, false},
        {61, {" 0 ", "state", "fixture: a state"}, false},  // a state shows its code
        {101, {" clear ", "alarm"}, false},
        {102, {" set ", "alarm", "fixture: alarm B"}, true},
        {150 + 102, {" clear ", "alarm"}, false},
        {3, {"(not in the signal map)"}, false},
    };
    for (const Case& c : cases) {
        const std::string l = signal_line(r.out, c.signal);
        for (const auto& text : c.shown) EXPECT_NE(l.find(text), std::string::npos) << l;
        // The mark is checked both ways: a set alarm must carry it, and a clear alarm or a plain
        // value must not.
        EXPECT_EQ(l.find("!!") != std::string::npos, c.marked) << l;
    }
    const std::string cycle = std::to_string(testkit::kExchangesPerCycle);
    // The same number appears twice in the expected text: with no fault injected, block 0 takes a
    // reply for every exchange of its cycle.
    EXPECT_NE(r.out.find("block 0, deviceCode 100: " + cycle + " exchanges, " + cycle + " taken"), std::string::npos) << r.out;
}

// The same run is read from four sides, the exchange records, the cycle records, the summary and
// the CSV file, and they have to agree with each other. The expected numbers are derived from the
// run itself, so a longer or shorter cycle needs no change here.
TEST(ToolCli, JsonLinesAndCsvCountTheInjectedFaults) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--fault-every", "bad-checksum:3"});
    ASSERT_FALSE(device.line().empty());
    const std::string csv = s.file("site.csv");
    const Result r =
        run(s, hostsim(device.line(), {"--full-poll", "--cycles", "2", "--json", "--csv", csv, "--signal-map", SIGNAL_MAP_FIXTURE}));
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<json> exchanges, cycles, summaries;
    for (const auto& l : lines(r.out)) {
        // Parsing without exceptions gives a discarded value for a bad line, so the test can stop
        // with the text of that line in its message.
        const json j = json::parse(l, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "not JSON: " << l;
        // Whatever is neither an exchange nor a cycle falls in with the summaries, so a record of
        // an unexpected kind shows up below as a summary too many.
        const std::string kind = j.at("record");
        (kind == "exchange" ? exchanges : kind == "cycle" ? cycles : summaries).push_back(j);
    }
    // These sizes are asserted, not just expected, because cycles[1] and summaries[0] are indexed
    // further down.
    ASSERT_EQ(cycles.size(), 2u);
    ASSERT_EQ(summaries.size(), 1u);
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(r.out.find("hostsim: "), std::string::npos);  // the text lines go to standard error
    EXPECT_NE(r.err.find("--- health per block ---"), std::string::npos);

    // Every third reply was spoilt, and nothing else was wrong.
    const json& summary = summaries[0];
    EXPECT_EQ(summary.at("exchanges"), exchanges.size());
    unsigned checksum_rejects = 0, checksum_reasons = 0, taken = 0, other_rejects = 0;
    // The sums run over the blocks because the device spoils every third reply on the line,
    // whichever block asked. A single block's share is therefore not fixed, only the total is.
    for (const json& b : summary.at("health")) {
        checksum_rejects += b.at("rejected").at("checksum").get<unsigned>();
        taken += b.at("taken").get<unsigned>();
        // No misses means that each exchange had a reply, which is what lets the number of
        // exchanges stand for the number of replies in the division below.
        EXPECT_EQ(b.at("missed"), 0);
        EXPECT_EQ(b.at("disagreements"), 0);
        for (const char* r2 : {"no-frame", "length", "rtn", "cid1", "no-decoder", "other"})
            other_rejects += b.at("rejected").at(r2).get<unsigned>();
    }
    for (const json& e : exchanges) {
        for (const char* field : {"time", "block", "command", "result", "reason", "changed", "message"})
            EXPECT_TRUE(e.contains(field)) << field << " in " << e.dump();
        if (e.at("reason") == "checksum") ++checksum_reasons;
    }
    // Integer division leaves out a last group that is not full: 32 exchanges would give 10 spoilt
    // replies, since the 33rd is the next one due.
    EXPECT_EQ(checksum_rejects, exchanges.size() / 3);
    // The summary's counters and the reasons in the single exchange records must come to the same
    // number.
    EXPECT_EQ(checksum_reasons, checksum_rejects);
    EXPECT_EQ(other_rejects, 0u);
    EXPECT_EQ(summary.at("taken"), taken);

    // The changes of the exchanges add up to the table of the cycle.
    std::map<int, json> replayed;
    // Going through the exchanges in order lets a later value replace an earlier one, so what is
    // left is the state after the last cycle. A signal reported as changed only in the first cycle
    // keeps that value, which is why the comparison is with the second cycle's table.
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        for (const json& c : exchanges[i].at("changed")) replayed[c.at("signal").get<int>()] = c.at("value");
    std::map<int, json> table;
    for (const json& b : cycles[1].at("blocks"))
        for (const json& sig : b.at("signals")) table[sig.at("signal").get<int>()] = sig.at("value");
    // Comparing whole maps also catches a signal that is present on one side only.
    EXPECT_EQ(replayed, table);
    // Without this, two empty maps would pass as equal.
    ASSERT_GT(table.size(), 100u);

    // The CSV file: a header of every signal the map lists for each block, named with the device,
    // then one row per cycle; a signal the map lists but the cycle did not write is an empty cell.
    const json map = json::parse(slurp(SIGNAL_MAP_FIXTURE));
    std::vector<int> listed;
    for (const int block : {0, 1}) {
        // An entry marked "all" is listed for both blocks, "first" for block 0 only, and any other
        // value for block 1 only. Signal 17 marked "all" gives the columns 17 and 167.
        for (const json& e : map.at("signals"))
            if (e.at("blocks") == "all" || (e.at("blocks") == "first") == (block == 0))
                listed.push_back(block * 150 + e.at("number").get<int>());
    }
    // The columns go by ascending number, which the order of the map file need not follow.
    std::sort(listed.begin(), listed.end());
    std::string header = "time";
    // Numbers are padded to three digits: 7 becomes SIG007, 42 becomes SIG042, and 167 stays as it
    // is. Both blocks carry the device's code 100, as the second block is part of the same device.
    for (const int n : listed) header += "," + std::string("100:SIG") + (n < 100 ? "0" : "") + (n < 10 ? "0" : "") + std::to_string(n);
    const auto rows = lines(slurp(csv));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], header);
    // The time column has no comma before it, so a row holds exactly one comma per listed signal,
    // empty cells included.
    for (const auto& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), static_cast<long>(listed.size())) << row;
    const auto cells = [](const std::string& row) {
        std::vector<std::string> out;
        std::stringstream in(row);
        for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
        // getline yields nothing after a trailing comma, so the empty last cell is added by hand:
        // "t,1," gives "t" and "1" from the loop and "" from here. Without it the last column
        // could be missing from the result.
        if (!row.empty() && row.back() == ',') out.emplace_back();
        return out;
    };
    // Row 2 belongs to the second cycle, the one that the table was built from.
    const auto last = cells(rows[2]);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto it = table.find(listed[i]);
        // Cell 0 is the time, hence i + 1. A cell must be empty both when the signal is missing
        // from the cycle and when its value is null, and filled in every other case.
        EXPECT_EQ(last[i + 1].empty(), it == table.end() || it->second.is_null()) << "column " << listed[i] << ": " << last[i + 1];
    }
}

TEST(ToolCli, EachInjectedFaultIsCountedUnderItsReason) {
    struct Case {
        const char* fault;  // every n-th reply
        unsigned n;
        const char* reason;  // nullptr: the plug-in takes the spoilt reply
    } cases[] = {
        {"rtn04", 4, "rtn"},        {"garbage", 5, "no-frame"},          {"cut-short", 6, "no-frame"},
        {"stray-byte", 2, nullptr}, {"lower-case-checksum", 2, nullptr},
    };
    // Each case starts its own device, so the count to the n-th reply begins anew and one kind of
    // fault cannot shift the next.
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        const Device device(s, DEVSIM_PATH, {"--fault-every", std::string(c.fault) + ":" + std::to_string(c.n)});
        ASSERT_FALSE(device.line().empty());
        const Result r = run(s, hostsim(device.line(), {"--full-poll", "--json"}));
        ASSERT_EQ(r.status, 0) << c.fault << "\n" << r.err;
        // The summary is the last line a --json run writes, so the records before it need not be
        // parsed.
        const json summary = json::parse(lines(r.out).back());
        unsigned exchanges = 0, counted = 0, other = 0;
        for (const json& b : summary.at("health")) {
            exchanges += b.at("exchanges").get<unsigned>();
            EXPECT_EQ(b.at("disagreements"), 0) << c.fault;
            for (const auto& [reason, n] : b.at("rejected").items()) {
                // rtn_codes sits among the counters but is an object of counts per code; reading
                // it as a number would throw.
                if (reason == "rtn_codes") continue;
                (c.reason != nullptr && reason == c.reason ? counted : other) += n.get<unsigned>();
            }
            if (c.reason != nullptr && std::string(c.reason) == "rtn") {
                // Every RTN rejection must have been counted under code 04, the one injected. The
                // default of 0 covers a block that has no such entry.
                EXPECT_EQ(b.at("rejected").at("rtn_codes").value("04", 0u), b.at("rejected").at("rtn").get<unsigned>()) << c.fault;
            }
        }
        // With n = 4 and 32 exchanges, 8 rejections are due under the case's reason. For a fault
        // that the plug-in tolerates there is no reason to match, so nothing is counted here.
        EXPECT_EQ(counted, c.reason != nullptr ? exchanges / c.n : 0u) << c.fault;
        // For the tolerated faults every rejection lands in this sum, so this is the line that
        // shows the spoilt replies were really taken.
        EXPECT_EQ(other, 0u) << c.fault;
    }
}

// A device that never answers makes every exchange a miss, so the counters can be checked against
// each other exactly. The short time-out keeps the run brief even though each request is waited
// for in vain.
TEST(ToolCli, ARunThatTakesNoReplyFailsAndSaysWhy) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--fault-every", "silence:1"});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim(device.line(), {"--json"}, "50"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no reply was taken"), std::string::npos) << r.err;
    // back() on an empty vector is undefined, so a run without output has to stop here.
    ASSERT_FALSE(lines(r.out).empty());
    const json summary = json::parse(lines(r.out).back());
    EXPECT_NE(summary.at("no_reply_taken").get<std::string>().find("missed"), std::string::npos);
    for (const json& b : summary.at("health")) {
        // Needed for the next check to mean anything: with no exchanges at all, missed and
        // exchanges would both be 0 and equal.
        EXPECT_GT(b.at("exchanges"), 0);
        EXPECT_EQ(b.at("missed"), b.at("exchanges"));
        EXPECT_EQ(b.at("fall_backs").get<unsigned>(), b.at("exchanges").get<unsigned>() / 3);  // three misses each
        EXPECT_TRUE(b.at("last_taken").is_null());
    }
}

// Both cases cut a run that is too long to end by itself, one by taking the device away and one by
// a signal. They share the check that the health summary is still printed; the exit status and the
// closing words tell the two apart.
TEST(ToolCli, TheSummaryClosesARunCutShort) {
    struct Case {
        const char* what;
        bool stop_device;  // else SIGINT to hostsim
        int status;
        const char* said;
    } cases[] = {
        {"the device goes away", true, 1, "the run ended early: the line failed"},
        {"Ctrl-C", false, 130, "the run ended early: interrupted"},
    };
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        Device device(s, DEVSIM_PATH, {});
        ASSERT_FALSE(device.line().empty());
        const std::string rec = s.file("cut.rec");
        const pid_t host =
            spawn(hostsim(device.line(), {"--full-poll", "--cycles", "1000", "--record", rec}), s.file("out"), s.file("err"));
        // Asserted before the pid is used: kill with 0 would signal the test's own process group,
        // and with -1 every process it may signal.
        ASSERT_GT(host, 0);
        // The run is cut only once it has shown some output, so that there is a last reply for the
        // summary to name. The result is kept and not asserted yet, because leaving the test here
        // would leave hostsim running.
        const bool running = wait_for(s.file("out"), "[ 10]");
        if (c.stop_device) {
            device.stop();
        } else {
            kill(host, SIGINT);
        }
        // The child is waited for first and the assertion comes after, so a failed wait for the
        // output still ends with hostsim stopped and reaped.
        const int status = wait_status(host);
        ASSERT_TRUE(running) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        const std::string out = slurp(s.file("out"));
        EXPECT_NE(out.find("--- health per block ---"), std::string::npos) << c.what;
        EXPECT_NE(out.find("last reply taken: "), std::string::npos) << c.what;
        // On failure only the last 600 characters are shown. The size is compared first because a
        // shorter output would make the unsigned subtraction wrap and substr throw.
        EXPECT_NE(out.find(c.said), std::string::npos) << c.what << "\n" << out.substr(out.size() > 600 ? out.size() - 600 : 0);
        // Its recording replays to the same end: an interrupted run ends interrupted again.
        if (c.stop_device) continue;
        // The replay needs no line: the recording stands in for it. The status and closing words
        // must be those of the live run, here 130, which is 128 plus SIGINT's number 2.
        const Result replay = run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--replay", rec});
        EXPECT_EQ(replay.status, c.status) << replay.err;
        EXPECT_NE(replay.out.find(c.said), std::string::npos) << replay.out;
        EXPECT_NE(replay.out.find("the recorded run was interrupted here (signal 2)"), std::string::npos) << replay.out;
    }
}

TEST(ToolCli, ABadCaptureOptionStopsTheRunBeforeAnythingIsSent) {
    const Scratch s(CLI_TMP_ROOT);
    // One file stands in the way of a recording, the other has a header that does not fit
    // hostsim's CSV layout. Both must be refused with their content kept and with nothing sent,
    // which matters most for the second case, as it also carries a set command.
    const std::string existing = s.file("existing.rec"), foreign = s.file("foreign.csv");
    std::ofstream(existing) << "an earlier recording\n";
    std::ofstream(foreign) << "date,temperature\n2024-06-01,21\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;
        std::string untouched;  // a file that must keep what it held
    } cases[] = {
        {{"--record", existing}, "--record " + existing + ": the file exists (--force writes over it)", existing},
        {{"--csv", foreign, "--set", "17=53.5"}, "--csv " + foreign + ": the file was begun by a run of another layout", foreign},
    };
    for (const Case& c : cases) {
        const std::string before = slurp(c.untouched);
        // With --trace the device writes down the requests it receives, which is how the test can
        // tell whether anything was sent.
        Device device(s, DEVSIM_PATH, {"--trace"});
        ASSERT_FALSE(device.line().empty());
        const Result r = run(s, hostsim(device.line(), c.args));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(slurp(c.untouched), before);
        // The device is stopped before its output is read, so that a request could not still turn
        // up in the file after the check.
        device.stop();
        EXPECT_EQ(slurp(s.file("devsim.out")).find("<- request"), std::string::npos) << c.said;  // the device heard nothing
    }
    // With --force the recording takes the file's place.
    const Device device(s, DEVSIM_PATH, {});
    const Result forced = run(s, hostsim(device.line(), {"--record", existing, "--force"}));
    EXPECT_EQ(forced.status, 0) << forced.err;
    // rfind with position 0 matches only at the start, so this asks whether the file now begins
    // with a recording's header in place of the earlier text.
    EXPECT_EQ(slurp(existing).rfind("hostsim-recording 1 ", 0), 0u);
}

// The first reply never comes and hostsim would wait ten minutes for it: the run ends with the
// signal's status only if the signal cuts that wait short.
TEST(ToolCli, ASignalCutsALongWaitForAReplyShort) {
    struct Case {
        int signal;
        // The shell's convention of 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM
        // is 15 and gives 143.
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        const Device device(s, DEVSIM_PATH, {"--fault-every", "silence:1"});
        ASSERT_FALSE(device.line().empty());
        const pid_t host = spawn(hostsim(device.line(), {}, "600000"), s.file("out"), s.file("err"));
        ASSERT_GT(host, 0);
        ASSERT_TRUE(wait_for(s.file("out"), "--- poll cycle 1 ---"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first request is out, its wait begun
        kill(host, c.signal);
        EXPECT_EQ(wait_status(host), c.status);
        const std::string out = slurp(s.file("out"));
        EXPECT_NE(out.find("the run ended early: interrupted"), std::string::npos);
        // Shows that the signal met a wait for a reply and not a run that had yet to send its
        // first request.
        EXPECT_EQ(out.find("no block sent a request"), std::string::npos) << "the first request went out: " << out;
    }
}

TEST(ToolCli, AFaultFreeRunShowsNoRejectionOnlyRefusalsByDesign) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim(device.line(), {"--full-poll", "--json", "--set", "3=120"}));
    // The plug-in takes no reply to signal 3's set command: nothing says the device took it.
    ASSERT_EQ(r.status, 4) << r.err;
    // The checks in the loop apply only to set_request records; without this flag a run that wrote
    // none would pass.
    bool told = false;
    for (const auto& l : lines(r.out)) {
        const json j = json::parse(l);
        if (j.at("record") != "set_request") continue;
        told = true;
        EXPECT_EQ(j.at("outcome"), "unconfirmed") << j.dump();
        EXPECT_EQ(j.at("command"), "4649.80 (tag 8049)") << j.dump();  // as it goes on the line
    }
    EXPECT_TRUE(told);
    const json summary = json::parse(lines(r.out).back());
    // Indexed by the block number, which is 0 or 1 for the single device polled here.
    std::map<std::string, unsigned> by_design[2];
    for (const json& b : summary.at("health")) {
        for (const auto& [reason, n] : b.at("rejected").items())
            EXPECT_TRUE(reason == "rtn_codes" || n.get<unsigned>() == 0u) << reason << " in " << b.dump();
        for (const auto& [type, n] : b.at("by_design").items()) by_design[b.at("block").get<int>()][type] = n.get<unsigned>();
        for (const auto& [sign, n] : b.at("line_quality").items()) EXPECT_EQ(n.get<unsigned>(), 0u) << sign;
    }
    // Whole maps are compared, so a further refusal by design or a second count of the same type
    // fails, not only a missing one.
    EXPECT_EQ(by_design[0], (std::map<std::string, unsigned>{{"8049", 1}}));  // signal 3's set command
    EXPECT_EQ(by_design[1], (std::map<std::string, unsigned>{{"D047", 1}, {"D583", 1}, {"D58C", 1}}));
    // Each exchange carries its frames and the reply's times.
    for (const auto& l : lines(r.out)) {
        const json e = json::parse(l);
        if (e.at("record") != "exchange") continue;
        EXPECT_EQ(e.at("request_frame").get<std::string>().back(), '\r');
        // The frame is reported whole, including any stray characters around it, so its length
        // must equal the number of characters counted on the line.
        EXPECT_EQ(e.at("reply_frame").get<std::string>().size(), e.at("reply_chars").get<std::size_t>());
        EXPECT_LE(e.at("first_byte_ms").get<double>(), e.at("end_ms").get<double>());
        // A refusal by design is not a rejection, so its record must have a null reason; otherwise
        // one exchange would be counted both ways.
        EXPECT_TRUE(!e.contains("by_design") || e.at("reason").is_null()) << e.dump();
    }
}

// A line at its real speed: every character takes its 10 bit times at 9600 baud, 0xD58C's
// 1,618 of them 1.69 s. With hostsim's default time-outs every reply that is not refused by
// design is taken.
TEST(ToolCli, APacedLineGivesEveryReplyOfACycle) {
    const Scratch s(CLI_TMP_ROOT);
    // Asked up front so that a devsim without pacing is named as the cause, instead of showing up
    // as a device that fails to start.
    ASSERT_NE(run(s, {DEVSIM_PATH, "--help"}).out.find("--paced"), std::string::npos) << "devsim cannot pace its line";
    const Device device(s, DEVSIM_PATH, {"--paced", "--baud", "9600"});
    ASSERT_FALSE(device.line().empty());
    // The command line is written out here so that it holds no time-out option and hostsim runs
    // with its defaults, which are what this test is about.
    const Result r = run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--line", device.line(), "--baud", "9600", "--full-poll", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool station_taken = false;
    for (const auto& l : lines(r.out)) {
        const json e = json::parse(l);
        if (e.at("record") != "exchange") continue;
        // The second block refuses 0xD58C by design and is passed over here, so station_taken
        // below can only be set by a block that lets the long reply in.
        if (e.contains("by_design")) continue;
        EXPECT_EQ(e.at("result"), 1) << e.dump();
        station_taken = station_taken || e.at("command") == "D58C";
    }
    EXPECT_TRUE(station_taken);
    const json summary = json::parse(lines(r.out).back());
    for (const json& b : summary.at("health")) {
        EXPECT_EQ(b.at("missed"), 0);
        // A repeated request counts as an exchange of its own, so the exact number also shows that
        // nothing had to be asked twice.
        EXPECT_EQ(b.at("exchanges"), testkit::kExchangesPerCycle);
    }
}

// devsim answering two addresses and hostsim polling two devices, as programs.
TEST(ToolCli, TwoDevicesOnOneLineAreEachTakenWithTheirOwnValues) {
    const Scratch s(CLI_TMP_ROOT);
    ASSERT_EQ(run(s, {DEVSIM_PATH, "--address", "1", "--address", "2", "--help"}).status, 0) << "devsim answers one address only";
    const Device device(s, DEVSIM_PATH, {"--address", "1", "--address", "2"});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim(device.line(), {"--device-code", "100", "--device-code", "200", "--full-poll", "--json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Keyed by the block's own code: the devices 100 and 200 bring two blocks each, which report
    // as 100, 101, 200 and 201.
    std::map<int, unsigned> taken;
    const json summary = json::parse(lines(r.out).back());
    for (const json& b : summary.at("health")) {
        taken[b.at("deviceCode").get<int>()] = b.at("taken").get<unsigned>();
        EXPECT_EQ(b.at("missed"), 0) << b.dump();
        for (const auto& [reason, n] : b.at("rejected").items())
            EXPECT_TRUE(reason == "rtn_codes" || n.get<unsigned>() == 0u) << reason << " in " << b.dump();
    }
    // A full cycle a block; a unit-1 block refuses what only unit 0 takes, and device 200 (own
    // index 2) asks stand-ins in place of the read-backs, so its blocks take what those give.
    std::map<int, unsigned> want;
    for (const int code : {100, 101, 200, 201}) want[code] = taken_per_cycle(code);
    EXPECT_EQ(taken, want);
    EXPECT_NE(want[100], want[101]);  // the gates are part of what this checks
    // The two sites differ, and each device's blocks show their own.
    const json cycle = [&] {
        for (const auto& l : lines(r.out))
            if (json::parse(l).at("record") == "cycle") return json::parse(l);
        // Without a cycle record this gives a null value, and at("blocks") below then throws and
        // fails the test.
        return json();
    }();
    // Signals are numbered within their device: signal 17 of each device, named by its deviceCode.
    std::map<std::pair<int, int>, json> values;
    for (const json& b : cycle.at("blocks"))
        for (const json& sig : b.at("signals")) values[{sig.at("deviceCode").get<int>(), sig.at("signal").get<int>()}] = sig.at("value");
    // Checked before the values are read, because operator[] on the map would insert a null for a
    // missing key, and a null beside a real value would pass as different.
    ASSERT_TRUE(values.count({100, 17}) && values.count({200, 17}));
    EXPECT_NE(values[std::make_pair(100, 17)], values[std::make_pair(200, 17)]);
    EXPECT_TRUE(values.count({100, 167}) && values.count({200, 167}));  // slot 17 of each device's second block
    // 317 is 2 * 150 + 17, the number that device 200's signal 17 would have if the numbering ran
    // on from one device to the next.
    EXPECT_EQ(values.count({100, 317}), 0u);
}

// The places are tried from the nearest outward by taking the map away step by step: first beside
// the program, then in the system's directory, then nowhere. The later parts depend on the earlier
// copy of the program and on the removal of its map.
TEST(ToolCli, TheSignalMapIsFoundBesideTheInstalledProgram) {
    const Scratch s(CLI_TMP_ROOT);
    const std::string fixture = slurp(SIGNAL_MAP_FIXTURE);
    const Result listed = run(s, {HOSTSIM_PATH, "--signals", "--signal-map", SIGNAL_MAP_FIXTURE});
    EXPECT_EQ(listed.status, 0);
    const json map = json::parse(fixture);
    for (const json& e : map.at("signals"))
        EXPECT_NE(listed.out.find(e.at("description").get<std::string>()), std::string::npos) << e.dump();

    // <prefix>/bin/hostsim finds <prefix>/share/lithium-battey/signals.json.
    mkdir(s.file("bin").c_str(), 0700);
    // mkdir makes one level at a time, so the parent directory has to come before the one inside
    // it.
    mkdir(s.file("share").c_str(), 0700);
    mkdir(s.file("share/lithium-battey").c_str(), 0700);
    std::ofstream(s.file("share/lithium-battey/signals.json")) << fixture;
    // The program is copied, not linked, so that the place it runs from is the scratch prefix and
    // not the build directory.
    ASSERT_EQ(std::system(("cp '" HOSTSIM_PATH "' '" + s.file("bin/hostsim") + "'").c_str()), 0);
    const Result installed = run(s, {s.file("bin/hostsim"), "--signals"});
    EXPECT_EQ(installed.status, 0) << installed.err;
    // The path is printed as it was put together, with the ".." left in, so the expected text must
    // not be tidied up.
    EXPECT_EQ(lines(installed.out).front(), "signal map " + s.file("bin/../share/lithium-battey/signals.json"));

    // Without one there, the system's map; without that either, one word on standard error and
    // exit status 2. /usr/share is a fresh tmpfs in a mount namespace of the test's own, once with
    // the map placed there and once empty, so that both outcomes run on any machine.
    std::remove(s.file("share/lithium-battey/signals.json").c_str());
    // Making a mount namespace takes rights that the test may not have. It is tried with a
    // harmless command first, and the rest is skipped, not failed, where it is refused.
    if (std::system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here to set /usr/share up in";
    const auto with_system_share = [&](bool map_there, const std::string& tag) {
        // Inside the inner shell $1 is the fixture, $2 the copied program and $3 the system map's
        // path. The dollar signs are quoted for the outer shell by the single quotes around the
        // script, so only the inner one expands them.
        const std::string place = map_there ? " && mkdir -p \"$(dirname \"$3\")\" && cp \"$1\" \"$3\"" : "";
        // The steps are joined by && so that a failed mount or copy ends the command instead of
        // running hostsim against the machine's real /usr/share. The exec makes the exit status
        // hostsim's own. The mount lives in the command's own namespace and goes away with it.
        const std::string command = "unshare --mount sh -c 'mount -t tmpfs none /usr/share" + place + " && exec \"$2\" --signals' sh '" +
                                    std::string(SIGNAL_MAP_FIXTURE) + "' '" + s.file("bin/hostsim") + "' '" SYSTEM_MAP "' >'" +
                                    s.file(tag + ".out") + "' 2>'" + s.file(tag + ".err") + "'";
        // system returns a wait status, not an exit code; an end by a signal becomes -1, which
        // matches no expected status.
        const int raw = std::system(command.c_str());
        return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(s.file(tag + ".out")), slurp(s.file(tag + ".err"))};
    };
    const Result system_map = with_system_share(true, "system");
    EXPECT_EQ(system_map.status, 0) << system_map.err;
    EXPECT_EQ(lines(system_map.out).front(), std::string("signal map ") + SYSTEM_MAP);

    const Result none = with_system_share(false, "none");
    EXPECT_EQ(none.status, 2) << none.err;
    const auto err = lines(none.err);
    // Counts lines, and wants exactly one: a program that complained once for each place it had
    // looked in would fail.
    EXPECT_EQ(
        std::count_if(err.begin(), err.end(), [](const std::string& l) { return l.find("no signal map found") != std::string::npos; }), 1)
        << none.err;
}

}  // namespace
