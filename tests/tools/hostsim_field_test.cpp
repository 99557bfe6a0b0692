// hostsim as a field engineer points it at a live unit: the checked set, the deliberate unchecked
// one, set-requests the plug-in drops, queries and the dissector trace. hostsim and devsim run as
// programs over a pseudo-terminal; the clock reply meets the test's stand-in date.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "programs.h"

namespace {

using nlohmann::json;
using programs::Device;
using programs::hostsim_mapped;
using programs::lines;
using programs::Result;
using programs::Scratch;
using programs::signal_line;

// The requests devsim received ("<- request ..." lines of its trace).
std::vector<std::string> received(const Device& d) {
    std::vector<std::string> out;
    for (const auto& l : lines(programs::slurp(d.output())))
        if (l.rfind("<- request ", 0) == 0) out.push_back(l.substr(11));
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool is_number(const std::string& w) {
    char* end = nullptr;
    (void)std::strtod(w.c_str(), &end);  // only where it stops counts
    return !w.empty() && *end == '\0';
}

TEST(HostsimSet, ASetpointTheMapRefusesNeverReachesTheDevice) {
    struct Case {
        const char* set;
        std::vector<std::string> said;  // in the message
    } cases[] = {
        {"17=7000", {"--set 17=7000", "signal 17", "7000", "0 to 6553.5"}},
        {"17=nan", {"--set 17=nan", "signal 17", "nan", "not a number"}},
        {"17=-1", {"signal 17", "-1", "0 to 6553.5"}},
        {"1=400", {"--set 1=400", "signal 1", "400", "0 to 327.67", "read-back"}},
        {"137=3", {"signal 137", "3", "1, 2"}},
        {"145=100", {"signal 145", "100", "252, 253, 254"}},
        {"116=0", {"--set 116=0", "refused before sending", "alarm", "D883.F5", "writing 0 into a setting"}},
    };
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        const Device device(s, DEVSIM_PATH, {"--trace"});
        ASSERT_FALSE(device.line().empty());
        const Result r = run(s, hostsim_mapped(device.line(), {"--full-poll", "--set", c.set}));
        EXPECT_EQ(r.status, 2) << c.set << "\n" << r.out << r.err;
        for (const auto& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << c.set << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.set;
        EXPECT_TRUE(received(device).empty()) << c.set;
    }
}

TEST(HostsimSet, AnUncheckedSetGoesOutAsGivenAndDropsAreTold) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--trace"});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim_mapped(device.line(), {"--json", "--unchecked-set", "17=7000", "--unchecked-set", "137=3",
                                                           "--unchecked-set", "145=100"}));
    EXPECT_EQ(r.status, 4) << r.err;  // two of them dropped
    // 7000 x 10 = 70000 wraps to 0x1170 in the command's two bytes, and reads back as 446.4.
    const auto got = received(device);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "~1001D849800805011170FBF6<CR>");
    for (const auto& frame : got) EXPECT_EQ(frame.find("4249"), std::string::npos) << "a command for signal 145 went out: " << frame;
    std::map<int, std::string> outcome;
    json read_back;
    for (const auto& l : lines(r.out)) {
        const json rec = json::parse(l);
        if (rec.at("record") == "set_request") {
            outcome[rec.at("signal").get<int>()] = rec.at("outcome");
            EXPECT_EQ(rec.at("unchecked"), true) << rec.dump();
        }
        if (rec.at("record") == "cycle")
            for (const json& sig : rec.at("blocks").at(0).at("signals"))
                if (sig.at("signal") == 17) read_back = sig.at("value");
    }
    EXPECT_EQ(outcome, (std::map<int, std::string>{{17, "acknowledged"}, {137, "dropped"}, {145, "dropped"}}));
    EXPECT_EQ(read_back, 446.4);
}

TEST(HostsimGet, AnswersOneLinePerSignalAndFailsForOneNeverWritten) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim_mapped(device.line(), {"--get", "17,60,210"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto answer = lines(r.out);
    ASSERT_EQ(answer.size(), 3u) << r.out;
    EXPECT_EQ(answer[0].rfind("SIG017: ", 0), 0u) << answer[0];
    EXPECT_TRUE(is_number(answer[0].substr(8))) << answer[0];
    EXPECT_EQ(answer[1], "SIG060: 4");  // devsim's module record begins with 1 for unit 0, not for unit 1
    EXPECT_EQ(answer[2], "SIG210: 3");
    EXPECT_EQ(r.err, "");  // the answers and nothing else

    // A signal the map does not name is written by nothing the cycle asks for.
    const hostsim::Catalogue map = hostsim::Catalogue::load(SIGNAL_MAP);
    int unmapped = 0;
    while (map.find(100, unmapped) != nullptr) ++unmapped;
    const Result missing = run(s, hostsim_mapped(device.line(), {"--get", "17," + std::to_string(unmapped)}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lines(missing.out).size(), 1u) << missing.out;
    EXPECT_NE(missing.err.find("signal " + std::to_string(unmapped) + " was not written"), std::string::npos) << missing.err;

    const Result bad = run(s, hostsim_mapped(device.line(), {"--get", "300"}));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--get 300: no signal 300"), std::string::npos) << bad.err;
}

TEST(HostsimSignals, TheListingShowsRangesAllowedValuesAndReadBackAlsoAsJson) {
    const Scratch s(CLI_TMP_ROOT);
    const Result text = run(s, {HOSTSIM_PATH, "--signals", "--signal-map", SIGNAL_MAP});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* shown : {"set: 0xD849 serial 0x50, range 0 to 6553.5", "read back: 0xD847 at 22 * M + 39 (unsigned 16-bit ÷10)",
                              "set: 0x4249 serial 0xA9, values 252, 253, 254", "read back: never (only acknowledged)",
                              "range 0 to 327.67 (the command carries 0 to 655.35, the read-back shows -327.68 to 327.67)",
                              // An alarm whose set command writes a setting: said once, the same way as the map's description.
                              // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over two lines
                              "read back: never, the setting its set command writes is only acknowledged (--set refuses it, "
                              "--unchecked-set sends it); the alarm itself is written by 0x4143 at 19 + B"})
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown;
    EXPECT_EQ(text.out.find("read back: 0x4143 at 19 + B"), std::string::npos);  // signal 116 shows no read-back of its setting

    const Result j = run(s, {HOSTSIM_PATH, "--signals", "--json", "--signal-map", SIGNAL_MAP});
    ASSERT_EQ(j.status, 0) << j.err;
    std::map<int, json> by_number;
    for (const auto& l : lines(j.out)) {
        const json rec = json::parse(l, nullptr, false);
        ASSERT_FALSE(rec.is_discarded()) << l;
        if (rec.at("blocks") != "others") by_number[rec.at("signal").get<int>()] = rec;
    }
    EXPECT_EQ(by_number.at(17).at("set").at("range"), (json{{"min", 0}, {"max", 6553.5}}));
    EXPECT_EQ(by_number.at(145).at("set").at("values"), (json{252, 253, 254}));
    EXPECT_EQ(by_number.at(1).at("set").at("range").at("max"), 327.67);
    EXPECT_TRUE(by_number.at(5).at("set").is_null());
    EXPECT_EQ(by_number.at(116).at("set").at("writes_another_setting"), true);
    EXPECT_EQ(by_number.at(17).at("set").at("writes_another_setting"), false);
}

// Every number field the trace decodes agrees with what the plug-in wrote into that signal, so
// the positions the map gives (counts, derived starts included) are the ones the plug-in reads.
TEST(HostsimTrace, TheDissectedFieldsAgreeWithThePlugInsTable) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim_mapped(device.line(), {"--full-poll", "--trace", "--set", "17=53.5"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // "[ 12] block 1  ..." opens an exchange; a field line is "pos bytes raw decoded signal N: ...".
    std::map<int, std::string> traced;  // signal number (within the device) -> decoded value
    bool in_reply = false;              // the fields of a set command name their signal too
    for (const auto& l : lines(r.out)) {
        const auto w = words(l);
        if (l.rfind("  request ", 0) == 0 || l.rfind("  reply ", 0) == 0) in_reply = l.rfind("  reply ", 0) == 0;
        if (!in_reply || w.size() < 6 || !is_number(w[0]) || !is_number(w[1])) continue;
        for (std::size_t k = 4; k + 1 < w.size(); ++k) {
            if (w[k] == "signal" && w[k + 1].back() == ':') {
                traced[std::stoi(w[k + 1])] = w[3];  // a state's code comes first, then its meaning
                break;
            }
        }
    }
    unsigned compared = 0;
    for (const auto& [signal, value] : traced) {
        const std::string shown = signal_line(r.out, signal);
        const auto w = words(shown);
        if (w.size() < 3 || !(is_number(w[2]) || w[2] == "set" || w[2] == "clear")) continue;  // clocks: shown as dates
        if (value == "set" || value == "clear") {  // an alarm shows set/clear, a state its value 1/0
            const std::string as_value = value == "set" ? "1" : "0";
            EXPECT_TRUE(w[2] == value || w[2] == as_value) << "signal " << signal << " traced " << value << ": " << shown;
        } else if (is_number(value)) {
            EXPECT_NEAR(std::stod(w[2]), std::stod(value), 1e-4 * std::max(1.0, std::fabs(std::stod(value))))
                << "signal " << signal << ": " << shown;
        }
        ++compared;
    }
    // Fields behind counts (17: M), derived starts (66: unit 1's record, 99: R) and plain positions (1).
    // Walking replies too: the own module's, unit's and item's fields of both blocks.
    for (const int signal : {1, 17, 12, 65, 66, 99, 125, 150 + 17, 5, 6, 7, 8, 13, 110, 150 + 5, 150 + 8, 150 + 13, 150 + 109, 150 + 62})
        EXPECT_TRUE(traced.count(signal)) << "signal " << signal << " not dissected";
    EXPECT_GT(compared, 40u);
    EXPECT_NE(r.out.find("setpoint carried: 53.5 (byte pair from INFO byte 2, ÷10)"), std::string::npos);
    EXPECT_NE(r.out.find("RTN    00 ok"), std::string::npos);
    EXPECT_NE(r.out.find("which the map gives in words only"), std::string::npos);  // walking offsets are said, not guessed
}

// The records of a 0x4042 reply, as the walk passes them, for the block of unit 1: devsim's
// modules have one item each with k = 2 (94 characters), so module 1's count is at 17 + 2 + 94.
TEST(HostsimTrace, AWalkingReplyShowsEachRecordAndTheOwnModulesFields) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result r = run(s, hostsim_mapped(device.line(), {"--full-poll", "--trace"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto from = r.out.find("] block 1  4042.00");
    ASSERT_NE(from, std::string::npos) << r.out;
    const std::string part = r.out.substr(from, r.out.find("\n[", from + 1) - from);
    std::map<std::string, std::string> at;  // "fills" (from column 55 of a field line) -> position
    for (const auto& l : lines(part)) {
        const auto w = words(l);
        if (w.size() > 5 && is_number(w[0]) && is_number(w[1]) && l.size() > 55) at[l.substr(55)] = w[0];
    }
    const std::map<std::string, std::string> want = {
        {"record: module 0, item count, 2 characters", "17"},
        {"record: module 0, item 0, 94 characters", "19"},
        {"record: module 1, item count, 2 characters (own)", "113"},
        {"record: module 1, item 0, 94 characters (own)", "115"},
    };
    for (const auto& [fills, position] : want) EXPECT_EQ(at[fills], position) << fills << "\n" << part;
    std::map<int, std::string> signal_at;
    for (const auto& [fills, position] : at)
        if (fills.rfind("signal ", 0) == 0) signal_at[std::stoi(fills.substr(7))] = position;
    EXPECT_EQ(signal_at, (std::map<int, std::string>{{155, "115"}, {157, "127"}, {156, "131"}})) << part;  // numbered in the device
}

// A slow line and a slow device: at 1200 baud the longest configuration command (set_DEVID1
// with a 99-character value, 0xD58D) is on the line for two thirds of the first-byte limit, and
// devsim waits 400 ms more before it answers. hostsim's limit starts when the request has left
// the line, so the acknowledgement is taken at the first attempt: devsim hears the command once,
// nothing is missed and the line stays at 1200 baud.
TEST(HostsimField, TheLongestConfigurationCommandIsTakenFirstTimeOnASlowLine) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--paced", "--baud", "1200", "--delay-ms", "400", "--trace"});
    ASSERT_FALSE(device.line().empty()) << device.errors();
    const std::string devid(99, 'D');
    const Result r = programs::run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--line", device.line(), "--baud", "1200", "--units", "1",
                                       "--cycles", "1", "--request", "set_DEVID1=" + devid, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> commands;
    for (const auto& l : lines(r.out)) {
        const json e = json::parse(l);
        if (e.at("record") == "exchange" && e.at("command") == "D58D") commands.push_back(e);
    }
    ASSERT_EQ(commands.size(), 1u) << r.out;
    EXPECT_EQ(commands[0].at("attempt"), 0) << commands[0].dump();
    EXPECT_GT(commands[0].at("reply_chars").get<unsigned>(), 0u) << commands[0].dump();
    EXPECT_GE(commands[0].at("request_chars").get<unsigned>(), 80u) << commands[0].dump();  // the longest there is
    const json summary = json::parse(lines(r.out).back());
    for (const json& b : summary.at("health")) {
        EXPECT_EQ(b.at("missed"), 0) << b.dump();
        EXPECT_EQ(b.at("fall_backs"), 0) << b.dump();
    }
    unsigned heard = 0;
    for (const std::string& request : received(device)) heard += request.find("D58D") != std::string::npos ? 1 : 0;
    EXPECT_EQ(heard, 1u);
}

}  // namespace
