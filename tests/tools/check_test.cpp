// --check's one line: alarms set, states off normal, devices that did not answer, and the
// classes a labels file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsim/check.h"

namespace {

using hostsim::CheckedDevice;
using hostsim::CheckedSignal;
using hostsim::Health;

// The description repeats kind and number, so an unlabelled alarm 113 is expected to read "alarm
// 113 (alarm 113)", the part in brackets being this text.
CheckedSignal alarm(int n, bool set) { return {.signal = n, .alarm = true, .set = set, .description = "alarm " + std::to_string(n)}; }
CheckedSignal state(int n, double v) { return {.signal = n, .state = true, .value = v, .description = "state " + std::to_string(n)}; }

// The predicate accepts every number, so parsing here does not depend on any signal map.
hostsim::Labels labels(const std::string& text) {
    return hostsim::Labels::parse(text, "site.labels", [](int) { return true; });
}

// Each row gives check_site a set of devices and pins the overall health plus fragments of the
// line. With state 16 critical and state 60 only a warning, the result is Critical, yet both must
// be named.
TEST(Check, TheWorstFindingGivesTheStatusAndEveryFindingIsNamed) {
    const hostsim::Labels site = labels(
        "110 module-fault - \n"
        "62  fan-warning  -  warning\n"
        "107 door         -  ignore\n"
        "60  module-mode  -  normal=4\n"
        "16  unit-code    -  normal=7 critical\n");
    // Each device is written as its code, whether it answered, and its signals. The strings in
    // said are fragments, not the full line.
    struct Case {
        const char* info;
        std::vector<CheckedDevice> devices;
        Health want;
        std::vector<std::string> said;
    } cases[] = {
        {"all clear", {{100, true, {alarm(110, false), state(60, 4), state(16, 7)}}}, Health::Ok, {"OK - 1 of 1 device(s) answered"}},
        {"an alarm set", {{100, true, {alarm(110, true)}}}, Health::Critical, {"CRITICAL - alarm 110 module-fault set"}},
        {"unlabelled alarm: described", {{100, true, {alarm(113, true)}}}, Health::Critical, {"alarm 113 (alarm 113) set"}},
        {"an alarm labelled warning", {{100, true, {alarm(62, true)}}}, Health::Warning, {"WARNING - alarm 62 fan-warning set"}},
        {"an alarm labelled ignore", {{100, true, {alarm(107, true)}}}, Health::Ok, {"OK"}},
        {"a state off normal", {{100, true, {state(60, 3)}}}, Health::Warning, {"state 60 module-mode is 3, normal 4"}},
        {"a state labelled critical",
         {{100, true, {state(16, 8), state(60, 3)}}},
         Health::Critical,
         {"CRITICAL - state 16 unit-code is 8, normal 7; state 60"}},
        {"a state without normal", {{100, true, {state(70, 43)}}}, Health::Ok, {"OK"}},
        {"out of use",
         {{100, true, {{.signal = 110, .alarm = true, .set = true, .disabled = true, .description = "x"}}}},
         Health::Ok,
         {"OK"}},
        {"a device silent",
         {{100, true, {}}, {200, false, {alarm(110, true)}}},
         Health::Critical,
         {"deviceCode 200 did not answer", "1 of 2 device(s) answered"}},
        {"on a bus: CODE:N", {{100, true, {}}, {200, true, {alarm(260, true)}}}, Health::Critical, {"alarm 200:260 (alarm 260) set"}},
    };
    for (const auto& c : cases) {
        // The last argument is true only for rows with several devices; there an alarm is named
        // with its device, as 200:260, while a lone device gives plain 110.
        const hostsim::CheckResult r = hostsim::check_site(c.devices, &site, c.devices.size() > 1);
        EXPECT_EQ(r.health, c.want) << c.info << ": " << r.line;
        // Fragments may stand anywhere in the line; order is pinned only inside one fragment, as
        // in "normal 7; state 60".
        for (const std::string& s : c.said) EXPECT_NE(r.line.find(s), std::string::npos) << c.info << ": " << r.line;
        // rfind with position 0 can match only at the start, so this demands that the line begin
        // with the status word.
        EXPECT_EQ(r.line.rfind(hostsim::health_name(c.want), 0), 0u) << c.info << ": " << r.line;
    }
}

// The numbers are the exit statuses monitoring plug-ins use, so the enumerators cannot be
// renumbered. Unknown is 3, above Critical, so numeric order alone does not rank severity.
TEST(Check, TheStatusWordsAreThoseOfMonitoringPlugIns) {
    EXPECT_EQ(static_cast<int>(Health::Ok), 0);
    EXPECT_EQ(static_cast<int>(Health::Warning), 1);
    EXPECT_EQ(static_cast<int>(Health::Critical), 2);
    EXPECT_EQ(static_cast<int>(Health::Unknown), 3);
    EXPECT_EQ(hostsim::unknown_check("no signal map").line, "UNKNOWN - no signal map");
    // Without a labels file an alarm is still critical.
    EXPECT_EQ(hostsim::check_site({{100, true, {alarm(110, true)}}}, nullptr, false).health, Health::Critical);
}

}  // namespace
