// What became of each set-request and request file, as a field engineer reads it off a live unit:
// one named fate each, in the view, in JSON and in the recording, and an exit status that is not 0
// unless every one was acknowledged. Also what a first run shows, and one numbering of signals on a
// bus of two devices. hostsim and devsim run as programs over a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"

namespace {

using nlohmann::json;
using programs::Device;
using programs::hostsim_mapped;
using programs::lines;
using programs::Result;
using programs::Scratch;
using programs::slurp;

std::vector<json> records(const std::string& out, const char* kind) {
    std::vector<json> found;
    for (const auto& l : lines(out)) {
        const json j = json::parse(l, nullptr, false);
        if (!j.is_discarded() && j.at("record") == kind) found.push_back(j);
    }
    return found;
}

bool device_heard_a_request(const Device& d) { return slurp(d.output()).find("<- request") != std::string::npos; }

TEST(HostsimFates, EverySetRequestAndRequestFileEndsInOneNamedFate) {
    struct Case {
        std::vector<std::string> device, host;
        const char* record;  // "set_request" or "request_file"
        const char* outcome;
        std::vector<std::string> said;  // in the record's text
        int status;
        unsigned other_cid1 = 0;  // acknowledgements with another CID1, counted under line quality
    } cases[] = {
        {{}, {"--set", "17=50"}, "set_request", "acknowledged", {"D849.50", "answered Setok:1;SIG017"}, 0},
        {{"--fault", "rtn04"}, {"--set", "17=50"}, "set_request", "refused-by-device", {"D849.50", "RTN 04"}, 4},
        {{"--fault", "silence:3"},
         {"--set", "17=50"},
         "set_request",
         "unanswered",
         {"D849.50", "no answer after 3 attempt(s)", "fell back to 9600 8N1"},
         4},
        {{"--fault", "wrong-cid1"}, {"--set", "17=50"}, "set_request", "acknowledged", {"Setok:1;SIG017"}, 0, 1},
        {{}, {"--set", "3=120"}, "set_request", "unconfirmed", {"4649.80 (tag 8049)", "takes no reply"}, 4},
        {{}, {"--unchecked-set", "5=10"}, "set_request", "never-sent", {"signal 5 has no set command"}, 4},
        {{}, {"--unchecked-set", "137=3"}, "set_request", "dropped", {"sends only the values 1, 2", "nothing was sent"}, 4},
        {{}, {"--units", "3", "--unchecked-set", "317=50"}, "set_request", "never-sent", {"deviceCode 102", "never transmits"}, 4},
        {{}, {"--request", "set_local_ip=192.168.1.10"}, "request_file", "acknowledged", {"D58B.80"}, 0},
        {{}, {"--request", "set_local_ip=300.1.1.1"}, "request_file", "never-sent", {"does not take this value"}, 4},
        {{}, {"--request", "set_local_mask"}, "request_file", "dropped", {"empty file"}, 4},
        {{"--address", "2"},
         {"--device-code", "200", "--request", "set_local_ip=192.168.1.10"},
         "request_file",
         "never-sent",
         {"own index 1"},
         4},
    };
    for (const Case& c : cases) {
        const std::string what = c.host.back() + (c.device.empty() ? "" : " against devsim " + c.device.front() + " " + c.device.back());
        const Scratch s(CLI_TMP_ROOT);
        const Device device(s, DEVSIM_PATH, c.device);
        ASSERT_FALSE(device.line().empty());
        std::vector<std::string> extra = c.host;
        extra.push_back("--json");
        const Result r = programs::run(s, hostsim_mapped(device.line(), extra));
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        const std::vector<json> fates = records(r.out, c.record);
        ASSERT_EQ(fates.size(), 1u) << what << "\n" << r.out;
        EXPECT_EQ(fates[0].at("outcome"), c.outcome) << what << ": " << fates[0].dump();
        for (const auto& text : c.said)
            EXPECT_NE(fates[0].at("text").get<std::string>().find(text), std::string::npos)
                << what << ": wants " << text << " in " << fates[0].dump();
        const std::vector<json> summary = records(r.out, "summary");
        ASSERT_EQ(summary.size(), 1u) << what;
        unsigned other_cid1 = 0;
        for (const json& b : summary[0].at("health")) other_cid1 += b.at("line_quality").at("other_cid1").get<unsigned>();
        EXPECT_EQ(other_cid1, c.other_cid1) << what;
    }
}

// The view says the same as JSON, and an unchecked set says so.
TEST(HostsimFates, TheViewTellsTheFateAndTheCommandAsItWentOnTheLine) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--fault", "rtn04"});
    ASSERT_FALSE(device.line().empty());
    const Result r = programs::run(s, hostsim_mapped(device.line(), {"--unchecked-set", "17=7000"}));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("hostsim: unchecked set-request of signal 17, setpoint 7000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unchecked set-request of signal 17 (setpoint 7000): refused-by-device, D849.50: the device answered RTN 04"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("--unchecked-set 17=7000: not checked; the device will read 446.4, not 7000 (INFO 05 01 11 70, byte pair)"),
              std::string::npos)
        << r.err;
}

// An unchecked set names what the device will read before the line is opened: here the line is
// no serial line, and the run ends there.
TEST(HostsimFates, AnUncheckedSetNamesWhatTheDeviceWillReadBeforeTheLineIsOpened) {
    struct Case {
        const char* set;
        const char* said;
    } cases[] = {
        {"17=7000", "the device will read 446.4, not 7000"},  // 70000 wraps in the command's two bytes
        {"17=-1", "the device will read 24.6, not -1"},       // -10 leaves only its low byte
        {"17=53.55", "the device will read 53.5, not 53.55"},
        {"17=53.5", "the device will read 53.5 (INFO 05 01 02 17, byte pair)"},
        {"137=3", "the plug-in will drop 3"},
    };
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        const Result r = programs::run(s, hostsim_mapped("/dev/null", {"--unchecked-set", c.set}));
        EXPECT_EQ(r.status, 2) << c.set;
        const std::size_t note = r.err.find(c.said), line = r.err.find("--line /dev/null");
        EXPECT_NE(note, std::string::npos) << c.set << ": " << r.err;
        EXPECT_LT(note, line) << c.set << ": " << r.err;
    }
}

// Stopped while the acknowledgement is awaited: the command was on the line, the fate says so,
// and the recording keeps the request and replays to the same end.
TEST(HostsimFates, AStopWhileTheAnswerIsAwaitedIsInterruptedAndRecorded) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--fault", "silence:1"});
    ASSERT_FALSE(device.line().empty());
    const std::string rec = s.file("stopped.rec");
    const pid_t host =
        programs::spawn(hostsim_mapped(device.line(), {"--set", "17=50", "--record", rec}, "600000"), s.file("out"), s.file("err"));
    ASSERT_GT(host, 0);
    ASSERT_TRUE(programs::wait_for(s.file("out"), "--- poll cycle 1 ---"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the set command is out, its answer awaited
    kill(host, SIGINT);
    EXPECT_EQ(programs::wait_status(host), 130);
    const std::string fate =
        "set-request of signal 17 (setpoint 50): interrupted, D849.50: the run was stopped while its answer was awaited";
    EXPECT_NE(slurp(s.file("out")).find(fate), std::string::npos) << slurp(s.file("out"));
    const auto recorded = lines(slurp(rec));
    ASSERT_GE(recorded.size(), 4u);
    EXPECT_EQ(recorded[1].substr(0, 2), "> ");
    EXPECT_NE(recorded[1].find("~1001D849"), std::string::npos) << recorded[1];
    EXPECT_EQ(recorded[2], "fate " + fate + "; the command was on the line");
    EXPECT_EQ(recorded.back(), "end exchanges=1 interrupted=2");

    const Result replay = programs::run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--replay", rec});
    EXPECT_EQ(replay.status, 130) << replay.err;
    EXPECT_NE(replay.out.find(fate), std::string::npos) << replay.out;
}

// Without any option but the line, a first run walks the whole poll cycle and shows the site.
TEST(HostsimFirstRun, ShowsTheSiteWithoutFurtherOptions) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result r = programs::run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--line", device.line(), "--units", "1", "--cycles", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("fullPoll 1"), std::string::npos);
    const auto w = lines(programs::signal_line(r.out, 17));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].find("(no line"), std::string::npos) << r.out;
    // --pinned keeps a host of fullPoll 0: the identifier list alone.
    const Result pinned = programs::run(s, hostsim_mapped(device.line(), {"--units", "1", "--pinned"}));
    EXPECT_EQ(pinned.status, 0) << pinned.err;
    EXPECT_NE(pinned.out.find("fullPoll 0"), std::string::npos);
    EXPECT_NE(programs::signal_line(pinned.out, 17).find("(no line"), std::string::npos);
}

// On a bus each device numbers its own signals, in --set, --get, the view, JSON and CSV alike.
TEST(HostsimBus, OneNumberingForSetGetAndCsv) {
    const Scratch s(CLI_TMP_ROOT);
    Device device(s, DEVSIM_PATH, {"--address", "1", "--address", "2"});
    ASSERT_FALSE(device.line().empty());
    const std::string csv = s.file("bus.csv");
    const Result r = programs::run(s, hostsim_mapped(device.line(), {"--device-code", "100", "--device-code", "200", "--set", "200:17=52",
                                                                     "--get", "200:17,100:17", "--csv", csv, "--verbose"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto answer = lines(r.out);
    ASSERT_EQ(answer.size(), 2u) << r.out;
    EXPECT_EQ(answer[0], "200:SIG017: 52");
    EXPECT_NE(answer[1], "100:SIG017: 52");
    EXPECT_EQ(answer[1].rfind("100:SIG017: ", 0), 0u);
    EXPECT_NE(r.err.find("set-request of signal 200:17 (setpoint 52): acknowledged"), std::string::npos) << r.err;
    const std::string header = lines(slurp(csv)).front();
    EXPECT_NE(header.find(",100:SIG017,"), std::string::npos);
    EXPECT_NE(header.find(",200:SIG017,"), std::string::npos);
    EXPECT_NE(header.find(",200:SIG167,"), std::string::npos);  // slot 17 of device 200's second block

    // The file of this layout is refused by a run of another, before anything is sent.
    device.stop();
    const Device other(s, DEVSIM_PATH, {"--trace"});
    const std::string before = slurp(csv);
    const Result refused = programs::run(s, hostsim_mapped(other.line(), {"--csv", csv}));
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("another layout"), std::string::npos) << refused.err;
    EXPECT_EQ(slurp(csv), before);
    EXPECT_FALSE(device_heard_a_request(other));
}

// The trace of a bus names each signal as the options do: with its device, within the device.
TEST(HostsimBus, TheTraceNamesEachSignalWithItsDevice) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--address", "1", "--address", "2"});
    ASSERT_FALSE(device.line().empty());
    const Result r = programs::run(s, hostsim_mapped(device.line(), {"--device-code", "100", "--device-code", "200", "--trace"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t named = 0;
    for (const std::string& line : lines(r.out)) {
        const std::size_t at = line.find("signal ");
        if (at == std::string::npos || line.find(": ", at) == std::string::npos) continue;
        const std::string name = line.substr(at + 7, line.find(": ", at) - at - 7);
        if (name.find_first_not_of("0123456789") == std::string::npos) continue;  // "signal 17: ..." fails below
        ++named;
        EXPECT_TRUE(name.rfind("100:", 0) == 0 || name.rfind("200:", 0) == 0) << line;
    }
    EXPECT_GT(named, 0u) << r.out;
    EXPECT_NE(r.out.find("signal 200:167: "), std::string::npos);  // slot 17 of device 200's second block
    EXPECT_EQ(std::regex_search(r.out, std::regex("signal [0-9]+: ")), false) << "a signal without its device";
}

// Refused before anything is sent: the device hears nothing.
TEST(HostsimFates, RefusedSetsNeverReachTheLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;
    } cases[] = {
        {{"--set", "17=5", "--set", "17=6"}, {"--set 17=6", "already has a value"}},
        {{"--device-code", "105"}, {"--device-code 105", "never transmits"}},
    };
    for (const Case& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        Device device(s, DEVSIM_PATH, {"--trace"});
        ASSERT_FALSE(device.line().empty());
        const Result r = programs::run(s, hostsim_mapped(device.line(), c.args));
        EXPECT_EQ(r.status, 2) << c.said.front() << "\n" << r.out << r.err;
        for (const auto& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << text << ": " << r.err;
        device.stop();
        EXPECT_FALSE(device_heard_a_request(device)) << c.said.front();
    }
}

}  // namespace
