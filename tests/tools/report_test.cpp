// The report page: a chart's points follow the series, a long series is thinned evenly to a
// bounded size, text from the device cannot break the page.
#include <gtest/gtest.h>

#include <string>

#include "hostsim/report.h"

namespace {

using hostsim::Series;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The "x,y" pairs of the chart's polyline.
std::size_t polyline_points(const std::string& svg) {
    const auto from = svg.find("<polyline points=\"");
    if (from == std::string::npos) return 0;
    const auto begin = from + 18, end = svg.find('"', begin);
    return end == begin ? 0 : count(svg.substr(begin, end - begin), ",");
}

TEST(ReportSeries, KeepsEveryPointOfAShortRunAndThinsALongOneEvenly) {
    struct Case {
        std::size_t added, kept, stride;
    } cases[] = {
        {10, 10, 1},
        {Series::kMaxPoints - 1, Series::kMaxPoints - 1, 1},
        {Series::kMaxPoints, Series::kMaxPoints / 2, 2},
        {3600 * 20, 0, 0},  // a day's watch at a cycle every few seconds: still bounded
    };
    for (const auto& c : cases) {
        Series s;
        for (std::size_t k = 0; k < c.added; ++k) s.add(1000.0 + static_cast<double>(k), static_cast<double>(k % 7));
        ASSERT_LT(s.points().size(), Series::kMaxPoints) << c.added;
        if (c.kept != 0) {
            EXPECT_EQ(s.points().size(), c.kept) << c.added;
        }
        // Evenly: one spacing between all kept points, the first point the first added.
        EXPECT_EQ(s.points().front().time, 1000.0);
        const double step = s.points().size() > 1 ? s.points()[1].time - s.points()[0].time : 0;
        if (c.stride != 0) {
            EXPECT_EQ(step, static_cast<double>(c.stride)) << c.added;
        }
        for (std::size_t k = 1; k < s.points().size(); ++k) ASSERT_EQ(s.points()[k].time - s.points()[k - 1].time, step) << c.added;
        EXPECT_TRUE(s.changed());
        EXPECT_EQ(polyline_points(hostsim::svg_chart(s, "V")), s.points().size()) << c.added;
    }
    Series flat;
    for (int k = 0; k < 5; ++k) flat.add(k, 53.5);
    EXPECT_FALSE(flat.changed());
}

TEST(ReportPage, HoldsEverySectionAChartPerSeriesAndEscapesDeviceText) {
    Series a, b;
    for (int k = 0; k < 10; ++k) a.add(1.7e9 + k, 53.5 + k * 0.1), b.add(1.7e9 + k, k % 2);
    hostsim::ReportData d;
    d.title = "hostsim report: /dev/pts/7";
    d.check = "CRITICAL - alarm 110 <module> set";
    d.devices = {{100, 2, true, {"PSetid1_4:<script>alert(1)</script>"}}};
    d.findings = {"alarm 110 module-fault set"};
    d.table = {{"17", "float-voltage", "V", "53.5", "measured", "Own unit: setting", false},
               {"110", "", "", "set", "alarm", "state & more", true}};
    d.sets = {"signal 17 = 53.5: acknowledged"};
    d.charts = {{"6", "module-voltage", "V", "value", &a}, {"7", "", "", "other", &b}};
    const std::string page = hostsim::render_report(d);
    for (const char* part : {"id=\"devices\"", "id=\"findings\"", "id=\"table\"", "id=\"sets\"", "id=\"line\"", "id=\"charts\""})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_LT(page.find("id=\"findings\""), page.find("id=\"table\""));  // alarms before the table
    EXPECT_EQ(count(page, "<figure class=\"chart\""), 2u);
    EXPECT_EQ(count(page, "data-points=\"10\""), 2u);
    EXPECT_EQ(count(page, "<circle"), 20u);
    EXPECT_EQ(page.find("<script"), std::string::npos);  // the device's text stays text
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("class=\"flagged\""), std::string::npos);
    EXPECT_EQ(count(page, "http://") + count(page, "https://"), count(page, "http://www.w3.org/2000/svg"));  // nothing fetched
}

}  // namespace
