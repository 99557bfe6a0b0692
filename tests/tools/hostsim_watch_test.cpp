// A field engineer's hour against devsim, with hostsim and devsim run as programs: watching until
// stopped, the one-line check, the site's labels, the whole table, and the report as a browser
// shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"

namespace {

using nlohmann::json;
using programs::Device;
using programs::lines;
using programs::Result;
using programs::Scratch;

// The view is taken at once after each reply's CR (--after-cr-ms 0): devsim sends nothing after it.
std::vector<std::string> hostsim(const std::string& line, std::vector<std::string> extra, const char* timeout_ms = "300") {
    extra.insert(extra.begin(), {"--after-cr-ms", "0"});
    return programs::hostsim_mapped(line, extra, timeout_ms);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The resident set of a running process, in kB (VmRSS of /proc/PID/status).
long rss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(in, l);)
        if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
    return -1;
}

// Waits until the file holds `n` JSON cycle records (or about a minute has passed).
bool wait_for_cycles(const std::string& path, std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
        if (count(programs::slurp(path), "\"record\":\"cycle\"") >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(HostsimWatch, RunsUntilStoppedOneRecordPerCycleWithFlatMemory) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--drift", "5:+1", "--raise", "110@4-6"});
    ASSERT_FALSE(device.line().empty());
    const std::string out = s.file("watch.out"), err = s.file("watch.err");
    // Under AddressSanitizer freed memory waits in a quarantine (to catch a use after it is
    // freed), and the resident set would measure the quarantine: the child keeps none.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
    const pid_t pid = programs::spawn(hostsim(device.line(), {"--watch", "--json", "--pause-ms", "20"}), out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_cycles(out, 3)) << programs::slurp(err);
    const long after_3 = rss_kb(pid);
    ASSERT_TRUE(wait_for_cycles(out, 30)) << programs::slurp(err);
    const long after_30 = rss_kb(pid);
    kill(pid, SIGINT);
    EXPECT_EQ(programs::wait_status(pid), 0) << programs::slurp(err);  // Ctrl-C is how a watch ends
    ASSERT_GT(after_3, 0);
    EXPECT_LE(after_30, after_3 + after_3 / 20) << "RSS after 3 cycles " << after_3 << " kB, after 30 " << after_30 << " kB";

    // One cycle record per cycle, numbered in turn, and the moves of the site seen in them.
    int cycles = 0;
    std::vector<double> s5;
    std::vector<bool> s110;
    for (const auto& l : lines(programs::slurp(out))) {
        const json j = json::parse(l);
        if (j.at("record") != "cycle") continue;
        EXPECT_EQ(j.at("cycle"), ++cycles);
        for (const auto& sig : j.at("blocks").at(0).at("signals")) {
            if (sig.at("signal") == 5) s5.push_back(sig.at("value").get<double>());
            if (sig.at("signal") == 110) s110.push_back(sig.at("set").get<bool>());
        }
        EXPECT_FALSE(j.at("blocks").at(0).at("stale").get<bool>());
    }
    EXPECT_GE(cycles, 30);
    ASSERT_GE(s5.size(), 30u);
    for (std::size_t c = 1; c < s5.size(); ++c) EXPECT_EQ(s5[c] - s5[c - 1], 1.0) << "cycle " << c + 1;
    EXPECT_EQ(s110[2], false);
    EXPECT_EQ(s110[3], true);   // raised at cycle 4
    EXPECT_EQ(s110[5], false);  // cleared at cycle 6
}

TEST(HostsimWatch, TheTextViewMarksChangesAndNamesABlockWhoseRepliesStopped) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--drift", "5:+1", "--mute", "3"});
    ASSERT_FALSE(device.line().empty());
    const Result r = programs::run(s, hostsim(device.line(), {"--watch", "--cycles", "3", "--retries", "0"}, "50"));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto cycle2 = r.out.find("--- watch: cycle 2"), cycle3 = r.out.find("--- watch: cycle 3");
    ASSERT_NE(cycle3, std::string::npos) << r.out;
    const std::string second = r.out.substr(cycle2, cycle3 - cycle2), third = r.out.substr(cycle3);
    EXPECT_EQ(count(second, "\n>       5 "), 1u) << second;  // the drifting value, marked
    EXPECT_EQ(count(second, "\n>"), 1u) << second;           // and nothing else moved
    EXPECT_EQ(count(second, "STALE"), 0u) << second;
    EXPECT_EQ(count(third, "STALE: no reply taken this cycle, values "), 2u) << third;  // both blocks of the muted device
}

TEST(HostsimCheck, OneLineAndTheMonitoringStatus) {
    struct Case {
        const char* info;
        std::vector<std::string> devsim, hostsim;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"a healthy site", {"--all-clear"}, {}, 0, {"OK - 1 of 1 device(s) answered"}},
        {"an alarm raised",
         {"--all-clear", "--raise", "110@1"},
         {},
         2,
         {"CRITICAL - alarm 110 (Own module: state byte of its last item is not 0) set"}},
        {"an alarm of unit 1", {"--all-clear", "--raise", "260@1"}, {}, 2, {"CRITICAL - alarm 260 "}},
        {"replies stop in the last cycle", {"--all-clear", "--mute", "2"}, {"--cycles", "2"}, 2, {"deviceCode 100 did not answer"}},
        {"a device of the bus never answers",
         {"--all-clear"},
         {"--device-code", "100", "--device-code", "200"},
         2,
         {"deviceCode 200 did not answer", "1 of 2 device(s) answered"}},
        {"a pinned host reads no alarm", {"--all-clear"}, {"--pinned"}, 3, {"UNKNOWN - --check reads the whole poll cycle"}},
        {"devices that cannot be polled",
         {"--all-clear"},
         {"--device-code", "100", "--device-code", "101"},
         3,
         {"UNKNOWN - --device-code 101"}},
    };
    for (const auto& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        const Device device(s, DEVSIM_PATH, c.devsim);
        ASSERT_FALSE(device.line().empty());
        std::vector<std::string> extra = {"--check", "--retries", "0"};
        extra.insert(extra.end(), c.hostsim.begin(), c.hostsim.end());
        const Result r = programs::run(s, hostsim(device.line(), extra, "50"));
        EXPECT_EQ(r.status, c.status) << c.info << ": " << r.out << r.err;
        ASSERT_EQ(lines(r.out).size(), 1u) << c.info << ": " << r.out;  // the line and nothing else
        for (const std::string& said : c.said) EXPECT_NE(r.out.find(said), std::string::npos) << c.info << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.info;
    }
}

TEST(HostsimLabels, NamesAreTakenByGetAndSetAndShownBesideTheNumber) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--all-clear", "--raise", "110@1"});
    ASSERT_FALSE(device.line().empty());
    const std::string labels = s.file("site.labels");
    std::ofstream(labels) << "# the site's sheet\n17 float-voltage V\n110 module-fault - warning\n";
    const Result set = programs::run(s, hostsim(device.line(), {"--labels", labels, "--set", "float-voltage=53.5"}));
    EXPECT_EQ(set.status, 0) << set.err;
    const Result get = programs::run(s, hostsim(device.line(), {"--labels", labels, "--get", "float-voltage"}));
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "SIG017 float-voltage: 53.5 V\n");
    // The labels file's class: the alarm counts as a warning here.
    const Result check = programs::run(s, hostsim(device.line(), {"--labels", labels, "--check"}));
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find("WARNING - alarm 110 module-fault set"), std::string::npos) << check.out;
    // JSON carries the name and unit beside the number.
    const Result j = programs::run(s, hostsim(device.line(), {"--labels", labels, "--full-poll", "--json"}));
    bool named = false;
    for (const auto& l : lines(j.out)) {
        const json rec = json::parse(l);
        if (rec.at("record") != "cycle") continue;
        for (const auto& sig : rec.at("blocks").at(0).at("signals"))
            if (sig.at("signal") == 17) named = sig.value("name", "") == "float-voltage" && sig.value("unit", "") == "V";
    }
    EXPECT_TRUE(named) << j.out;
    // The view and the CSV header: the name and unit beside the number and identifier.
    const std::string csv = s.file("site.csv");
    const Result view = programs::run(s, hostsim(device.line(), {"--labels", labels, "--csv", csv}));
    EXPECT_NE(view.out.find("\n  17 SIG017  float-voltage [V] 53.5 "), std::string::npos) << view.out;
    const std::string header = lines(programs::slurp(csv)).at(0);
    EXPECT_NE(header.find(",100:SIG017 float-voltage [V],"), std::string::npos) << header;
    EXPECT_NE(header.find(",100:SIG018,"), std::string::npos) << header;  // unlabelled: the identifier alone

    std::ofstream(labels) << "17 float-voltage V\n\n17 other-name V\n";
    const Result dup = programs::run(s, hostsim(device.line(), {"--labels", labels, "--get", "17"}));
    EXPECT_EQ(dup.status, 2);
    EXPECT_NE(dup.err.find(labels + ":3: signal 17 is labelled twice"), std::string::npos) << dup.err;
    const Result unknown = programs::run(s, hostsim(device.line(), {"--labels", labels, "--get", "no-such-name"}));
    EXPECT_EQ(unknown.status, 2);
}

TEST(HostsimGet, AllPrintsEveryWrittenSignalAndNothingOnStandardError) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const Result all = programs::run(s, hostsim(device.line(), {"--get", "all"}));
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    // The same cycle as JSON: every signal its table holds is one answer line.
    const Result j = programs::run(s, hostsim(device.line(), {"--full-poll", "--json"}));
    std::set<std::string> written;
    for (const auto& l : lines(j.out)) {
        const json rec = json::parse(l);
        if (rec.at("record") == "cycle")
            for (const auto& b : rec.at("blocks"))
                for (const auto& sig : b.at("signals")) written.insert(sig.at("id").get<std::string>());
    }
    std::set<std::string> answered;
    for (const auto& l : lines(all.out)) {
        ASSERT_NE(l.find(": "), std::string::npos) << l;
        answered.insert(l.substr(0, l.find(": ")));
    }
    EXPECT_EQ(answered, written);
    EXPECT_EQ(lines(all.out).size(), written.size());
    EXPECT_GT(written.size(), 150u);
    // --verbose puts the view on standard error.
    const Result verbose = programs::run(s, hostsim(device.line(), {"--get", "17", "--verbose"}));
    EXPECT_NE(verbose.err.find("--- health per block ---"), std::string::npos);
    EXPECT_EQ(lines(verbose.out).size(), 1u);
}

// What a recorded run shows and what its replay shows carry the same times: each exchange's and
// each cycle's, to the millisecond, whatever second they fall in.
TEST(HostsimRecord, TheRunAndItsReplayTellTheSameTimes) {
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {});
    ASSERT_FALSE(device.line().empty());
    const std::string recording = s.file("run.rec");
    const Result live = programs::run(s, hostsim(device.line(), {"--full-poll", "--cycles", "3", "--json", "--record", recording}));
    ASSERT_EQ(live.status, 0) << live.err;
    const Result again = programs::run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--replay", recording, "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto times_of = [](const std::string& out) {
        std::vector<std::string> said;
        for (const auto& l : lines(out)) {
            const json rec = json::parse(l);
            if (rec.contains("time")) said.push_back(rec.at("record").get<std::string>() + " " + rec.at("time").get<std::string>());
        }
        return said;
    };
    const auto shown = times_of(live.out);
    EXPECT_GT(shown.size(), 3u * 10u);
    const auto replayed = times_of(again.out);
    ASSERT_EQ(replayed.size(), shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) ASSERT_EQ(replayed[k], shown[k]) << "record " << k;
}

// The report of a 10-cycle run, opened in headless chromium: no console message, and a chart for
// each signal devsim moved, with the run's ten points.
TEST(HostsimReport, OpensInABrowserWithAChartPerChangedSignal) {
    const std::string chromium = CHROMIUM_PATH;
    ASSERT_FALSE(chromium.empty()) << "chromium is needed for this test (Debian's package chromium)";
    const Scratch s(CLI_TMP_ROOT);
    const Device device(s, DEVSIM_PATH, {"--drift", "5:+1", "--drift", "156:-2", "--step", "13@5=300", "--raise", "110@3"});
    ASSERT_FALSE(device.line().empty());
    const std::string page = s.file("visit.html"), recording = s.file("visit.rec"), replayed = s.file("replayed.html");
    const Result r = programs::run(
        s, hostsim(device.line(), {"--full-poll", "--cycles", "10", "--report", page, "--set", "17=53.6", "--record", recording}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The same page from the run's recording, no line needed: the same charts, the recorded times.
    const Result again =
        programs::run(s, {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--signal-map", SIGNAL_MAP, "--replay", recording, "--report", replayed});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string live_page = programs::slurp(page), replayed_page = programs::slurp(replayed);
    // Each chart's signal and its points' tooltips (time of day and value); the recording keeps
    // times to the millisecond, so the points' places may differ by a fraction.
    const auto charts_of = [](const std::string& html) {
        std::string said;
        for (auto at = html.find("data-signal=\""); at != std::string::npos; at = html.find("data-signal=\"", at + 1))
            said += html.substr(at, html.find('"', at + 13) - at) + ";";
        for (auto at = html.find("<title>", html.find("id=\"charts\"")); at != std::string::npos; at = html.find("<title>", at + 1))
            said += html.substr(at + 7, html.find("</title>", at) - at - 7) + ";";
        return said;
    };
    EXPECT_EQ(charts_of(replayed_page), charts_of(live_page));
    EXPECT_EQ(count(charts_of(live_page), ";"), 3u + 30u);
    const Result shown = programs::run(s, {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
                                           "--user-data-dir=" + s.file("profile"), "--dump-dom", "file://" + page});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(count(shown.err, "CONSOLE"), 0u) << shown.err;  // console messages of the page
    std::map<std::string, std::string> charts;                // signal -> its points, as the browser has them
    for (auto at = shown.out.find("<figure class=\"chart\""); at != std::string::npos;
         at = shown.out.find("<figure class=\"chart\"", at + 1)) {
        const auto sig = shown.out.find("data-signal=\"", at) + 13;
        const auto pts = shown.out.find("data-points=\"", at) + 13;
        charts[shown.out.substr(sig, shown.out.find('"', sig) - sig)] = shown.out.substr(pts, shown.out.find('"', pts) - pts);
        const auto poly = shown.out.find("<polyline points=\"", at) + 18;
        EXPECT_EQ(count(shown.out.substr(poly, shown.out.find('"', poly) - poly), ","), 10u);
    }
    EXPECT_EQ(charts, (std::map<std::string, std::string>{{"5", "10"}, {"156", "10"}, {"13", "10"}})) << shown.out.substr(0, 2000);
    EXPECT_NE(shown.out.find("alarm 110"), std::string::npos);           // the raised alarm among the findings
    EXPECT_NE(shown.out.find("signal 17"), std::string::npos);           // the set command and its fate
    EXPECT_NE(shown.out.find("LB48100-2306A-0001"), std::string::npos);  // an identifier the device reported
}

}  // namespace
