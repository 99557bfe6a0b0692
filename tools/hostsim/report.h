// --report FILE.html: what a visit found, as one page that opens anywhere. Self-contained: no
// script, style sheet, font or image from elsewhere (a Content-Security-Policy says so to the
// browser), the charts inline SVG. In this order: the run and its one-line health, the devices
// and their identifiers, the alarms set and the states off normal, the whole table with labels,
// the set commands and their fates, the line's health, and a chart of each measured signal that
// changed over the run (and those asked for with --plot).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hostsim {

// The course of one signal over the run. At most kMaxPoints points are kept: when full, every
// other one is dropped and from then on only every second cycle is kept (then every fourth, ...),
// so a watch of any length keeps a chart of the same size, evenly thinned.
class Series {
public:
    static constexpr std::size_t kMaxPoints = 1000;

    void add(double time, double value);
    struct Point {
        double time, value;
    };
    const std::vector<Point>& points() const { return points_; }
    // True when two of the values seen differ (also among those thinned out).
    bool changed() const { return changed_; }

private:
    std::vector<Point> points_;
    std::size_t stride_ = 1, seen_ = 0;
    bool changed_ = false;
    double first_ = 0;
};

struct ReportRow {
    std::string signal;  // "17", or "200:17" on a bus
    std::string name, unit;
    std::string value, kind, description;
    bool flagged = false;  // a set alarm or a state off normal
};

struct ReportChart {
    std::string signal, name, unit, description;
    const Series* series = nullptr;
};

struct ReportDevice {
    int device_code = 0;
    int units = 0;
    bool answered = false;
    std::vector<std::string> identifiers;  // the identifier texts the device reported
};

struct ReportData {
    std::string title;     // "hostsim report: /dev/pts/7"
    std::string source;    // the line or the replayed file
    std::string from, to;  // local dates
    int cycles = 0;
    std::string check;  // the one-line health
    std::vector<ReportDevice> devices;
    std::vector<std::string> findings;  // alarms set and states off normal, worst first
    std::vector<ReportRow> table;
    std::vector<std::string> sets;  // the set commands and their fates, one line each
    std::string line_health;        // the health counters, as the summary prints them
    std::vector<ReportChart> charts;
};

// The page.
std::string render_report(const ReportData& data);

// One chart as inline SVG: a polyline through the points, the value range and the times at the
// axes, each point's time and value as a tooltip where there are few enough to mark.
std::string svg_chart(const Series& series, const std::string& unit);

// Text made safe for HTML content and attribute values.
std::string html_escape(const std::string& text);

}  // namespace hostsim
