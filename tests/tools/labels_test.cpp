// The site's labels file: names, units and classes per signal, and the lines that are refused
// with their FILE:LINE.
#include <gtest/gtest.h>

#include <string>

#include "hostsim/catalogue.h"
#include "hostsim/labels.h"

namespace {

using hostsim::Labels;
using hostsim::Severity;

// The map of these tests lists signals 1 to 149 of every block.
bool known(int signal) { return signal % 150 != 0; }

// The text goes in under the name site.labels, which the refusals below quote before the number of
// the wrong line. known turns down multiples of 150, so 17 and 167 pass and 150 does not.
Labels parse(const std::string& text) { return Labels::parse(text, "site.labels", known); }

TEST(Labels, NamesUnitsAndClassesPerSignalAndPerDevice) {
    // Comment and blank lines give no label but still count as lines: seven lines hold five
    // labels, and 200:17 stands on the sixth. A dash in the unit column means no unit, and comes
    // back as an empty string.
    const Labels l = parse(
        "# the site's sheet\n"
        "17      float-voltage   V\n"
        "\n"
        "110     module-fault    -   critical   # the module's own fault\n"
        "60      module-mode     -   normal=4 warning\n"
        "200:17  float-voltage-b V\n"
        "167     float-voltage.1 V   ignore\n");
    ASSERT_EQ(l.all().size(), 5u);
    EXPECT_EQ(l.find(100, 17)->name, "float-voltage");
    EXPECT_EQ(l.find(100, 17)->unit, "V");
    EXPECT_EQ(l.find(200, 17)->name, "float-voltage-b");  // the device's own label first
    // No label names device 300, so the one written without a device code applies.
    EXPECT_EQ(l.find(300, 17)->name, "float-voltage");
    EXPECT_EQ(l.find(100, 110)->unit, "");
    EXPECT_EQ(l.find(100, 110)->severity, Severity::Critical);
    EXPECT_EQ(l.find(100, 60)->normal, 4.0);
    EXPECT_EQ(l.find(100, 60)->severity, Severity::Warning);
    EXPECT_EQ(l.find(100, 167)->severity, Severity::Ignore);
    EXPECT_EQ(l.find(100, 18), nullptr);
    // named() finds a device's own label as well as the ones for all devices.
    EXPECT_EQ(l.named("float-voltage-b")->device_code, 200);
    EXPECT_EQ(l.named("float-voltage-b")->line, 6);
    EXPECT_EQ(l.named("nothing"), nullptr);
    // The unit is added in brackets only when there is one, and a null label leaves the signal's
    // identifier alone.
    EXPECT_EQ(hostsim::labelled(l.find(100, 17), "17"), "17 float-voltage [V]");
    EXPECT_EQ(hostsim::labelled(l.find(100, 110), "110"), "110 module-fault");
    EXPECT_EQ(hostsim::labelled(nullptr, "18"), "18");
}

TEST(Labels, AWrongLineIsNamedByFileAndLine) {
    // Two checks guard the number: 150 is well formed but turned down by known, while 1500 is
    // refused as a number before that. For duplicates the message carries both places, the line
    // refused and the line that came first.
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"17 a V\n17 b V\n", "site.labels:2: signal 17 is labelled twice (first on line 1)"},
        {"17 a V\n\n# x\n18 a V\n", "site.labels:4: the name a is given twice (first on line 1)"},
        {"150 a V\n", "site.labels:1: signal 150 is not in the signal map"},
        {"1500 a V\n", "site.labels:1: \"1500\" is no signal number"},
        {"x17 a V\n", "site.labels:1: \"x17\" is no signal number"},
        {"99:17 a V\n", "site.labels:1: \"99:17\": CODE:N wants a deviceCode"},
        {"17\n", "site.labels:1: a signal wants a name"},
        {"17 42 V\n", "site.labels:1: \"42\" is no name"},
        {"17 a=b V\n", "site.labels:1: \"a=b\" is no name"},
        {"17 a V loud\n", "site.labels:1: \"loud\" is no option"},
        {"17 a V,A\n", "site.labels:1: \"V,A\" is no unit"},
        {"17 a V normal=x\n", "site.labels:1: \"normal=x\": normal= wants a number"},
        {"17 a V warning critical\n", "site.labels:1: \"critical\": a second class"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            // This records a failure without leaving the test, so one wrongly accepted text does
            // not hide the cases after it.
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const hostsim::LabelsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
    // The same signal for two devices, or for one and for all, is no duplicate.
    EXPECT_EQ(parse("17 a V\n200:17 b V\n300:17 c V\n").all().size(), 3u);
    // A file that cannot be opened raises the same exception type as a wrong line, so a caller
    // needs one handler.
    EXPECT_THROW(Labels::load("/nonexistent/site.labels", known), hostsim::LabelsError);
}

// The example of docs/ is a file hostsim takes, against the real signal map.
TEST(Labels, TheDocumentedExampleIsTaken) {
    const hostsim::Catalogue map = hostsim::Catalogue::load(SIGNAL_MAP);
    // The map is searched by the number within a block, so 167 is looked up as 17. The lambda
    // borrows the map by reference, which holds because the map outlives this call.
    const Labels l = Labels::load(LABELS_EXAMPLE, [&map](int n) {
        for (const auto& e : map.entries())
            if (e.number == n % 150) return true;
        return false;
    });
    EXPECT_EQ(l.named("float-voltage")->signal, 17);
    EXPECT_EQ(l.named("module-mode")->normal, 4.0);
    EXPECT_EQ(l.find(200, 17)->name, "float-voltage-b");
}

}  // namespace
