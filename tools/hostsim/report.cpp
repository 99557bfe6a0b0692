/*
 * Turns the collected results of a run into one HTML page. render_report() strings together
 * sections whose bodies come from small builders that return finished markup; report texts are
 * escaped where they are put in, so a finished piece must not be escaped again. Series::add()
 * thins the samples while the run goes on, and svg_chart() later scales the points that remain to
 * a fixed drawing area. Nothing here writes a file: the page is returned as a string.
 */
#include "hostsim/report.h"

#include <algorithm>
#include <cstdio>

#include "hostsim/view.h"

namespace hostsim {

namespace {

// Points are marked (a circle with a tooltip) up to this many; beyond it the line alone.
constexpr std::size_t kMarkedPoints = 120;
// The margins leave a plot area of 720 - 70 - 10 = 640 by 180 - 10 - 30 = 140; the wide left one
// holds the value labels, the bottom one the times.
constexpr double kWidth = 720, kHeight = 180, kLeft = 70, kRight = 10, kTop = 10, kBottom = 30;

// snprintf cuts the text at 47 characters rather than overrunning the buffer. Chart coordinates
// stay far below that, but a very large value given here would lose its last digits.
std::string fixed(double v, int decimals) {
    char s[48];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

// The time of day of a moment, "10:31:05".
std::string clock_time(double seconds) {
    // The first 11 characters are taken to be the date and its separator. A text of 11 characters
    // or fewer is returned whole, which also keeps substr() from throwing on a short one.
    const std::string d = local_date(seconds);
    return d.size() > 11 ? d.substr(11) : d;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:.9em}td,th{border:1px solid #ddd;padding:2px 6px;text-align:left}"
    "tr.flagged td{background:#fde2e2}.ok{color:#1a7f37}.bad{color:#b42318;font-weight:bold}"
    "pre{background:#f6f6f6;padding:.6em;font-size:.85em}figure{margin:1em 0}"
    "figcaption{font-size:.9em}svg{background:#fcfcfc;border:1px solid #ddd}"
    "svg text{font-size:11px;fill:#555}polyline{fill:none;stroke:#1f6feb;stroke-width:1.5}circle{fill:#1f6feb}";

// The body goes in as it is, because it is markup already: whoever builds it must have escaped its
// texts. The id is not escaped either, so it has to be a plain word like those render_report()
// passes.
std::string section(const std::string& id, const std::string& heading, const std::string& body) {
    return "<section id=\"" + id + "\"><h2>" + html_escape(heading) + "</h2>\n" + body + "</section>\n";
}

std::string list(const std::vector<std::string>& items, const std::string& none) {
    if (items.empty()) return "<p>" + html_escape(none) + "</p>\n";
    std::string out = "<ul>\n";
    for (const std::string& i : items) out += "<li>" + html_escape(i) + "</li>\n";
    return out + "</ul>\n";
}

std::string devices_part(const std::vector<ReportDevice>& devices) {
    std::string out = "<table><tr><th>deviceCode</th><th>blocks</th><th>answered</th><th>identifiers</th></tr>\n";
    for (const ReportDevice& d : devices) {
        std::string ids;
        // Each identifier is escaped before the line break tag goes between them; escaping the
        // joined text would print the tag instead of breaking the line.
        for (const std::string& i : d.identifiers) ids += (ids.empty() ? "" : "<br>") + html_escape(i);
        // The quote and bracket that close the class attribute are part of the two alternatives,
        // so colour and word are chosen together: ok with yes, bad with no.
        out += "<tr><td>" + std::to_string(d.device_code) + "</td><td>" + std::to_string(d.units) + "</td><td class=\"" +
               (d.answered ? "ok\">yes" : "bad\">no") + "</td><td>" + ids + "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string table_part(const std::vector<ReportRow>& rows) {
    if (rows.empty()) return "<p>No signal was written.</p>\n";
    std::string out = "<table><tr><th>signal</th><th>name</th><th>unit</th><th>value</th><th>kind</th><th>description</th></tr>\n";
    for (const ReportRow& r : rows) {
        // The leading std::string makes the first + a string concatenation; without it two
        // character pointers would be added, which does not compile.
        out += std::string("<tr") + (r.flagged ? " class=\"flagged\"" : "") + "><td>" + html_escape(r.signal) + "</td><td>" +
               html_escape(r.name) + "</td><td>" + html_escape(r.unit) + "</td><td>" + html_escape(r.value) + "</td><td>" +
               html_escape(r.kind) + "</td><td>" + html_escape(r.description) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string charts_part(const std::vector<ReportChart>& charts) {
    if (charts.empty()) return "<p>No measured signal changed over the run.</p>\n";
    std::string out;
    for (const ReportChart& c : charts) {
        const std::string name = c.name.empty() ? "" : " " + c.name;
        // The series is dereferenced without a test, so a chart needs a non-null one that is still
        // alive here. data-points tells the points kept after thinning, which on a long run are
        // fewer than the values added.
        out += "<figure class=\"chart\" data-signal=\"" + html_escape(c.signal) + "\" data-points=\"" +
               std::to_string(c.series->points().size()) + "\">\n" + svg_chart(*c.series, c.unit) + "<figcaption>signal " +
               html_escape(c.signal + name) + (c.unit.empty() ? "" : " [" + html_escape(c.unit) + "]") + ": " + html_escape(c.description) +
               "</figcaption></figure>\n";
    }
    return out;
}

}  // namespace

// The stored points stay stride_ calls apart, counted from call 0. When call 999 brings the 1000th
// point, the even places are kept (500 points, calls 0, 2 ... 998) and stride_ becomes 2; call
// 1000 is the next one stored. The next halving comes at call 1998 and leaves calls 0, 4 ... 1996,
// after which call 2000 follows in step.
void Series::add(double time, double value) {
    if (seen_ == 0) first_ = value;
    // Comparing with the first value is enough: if two values differ, at least one of them differs
    // from the first. It stands before the thinning return so that a brief change in a skipped
    // call still counts.
    if (value != first_) changed_ = true;
    // seen_ goes up for a skipped call too, otherwise the stride would never be completed.
    if (seen_++ % stride_ != 0) return;
    points_.push_back({time, value});
    if (points_.size() < kMaxPoints) return;
    std::vector<Point> kept;
    kept.reserve(kMaxPoints);
    for (std::size_t k = 0; k < points_.size(); k += 2) kept.push_back(points_[k]);
    points_ = std::move(kept);
    stride_ *= 2;
}

// Works through the input one character at a time, so the ampersand of an entity just written is
// not escaped again. Both kinds of quote are replaced, which lets the result stand in an attribute
// quoted either way. Other bytes, UTF-8 sequences included, pass unchanged.
std::string html_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Maps the kept points into the plot area in one pass that builds both the polyline's coordinates
// and the circles. An empty series still gives a valid drawing: axes and a value range of 0 to 1,
// but no times and an empty polyline.
std::string svg_chart(const Series& series, const std::string& unit) {
    const auto& p = series.points();
    double lo = p.empty() ? 0 : p.front().value, hi = lo;
    for (const auto& q : p) lo = std::min(lo, q.value), hi = std::max(hi, q.value);
    if (hi == lo) hi = lo + 1;  // a flat line in the middle of a range of one
    // t1 is kept at least a millisecond after t0, so that a single point, or several at one
    // moment, does not make x() divide by zero.
    const double t0 = p.empty() ? 0 : p.front().time, t1 = p.empty() ? 1 : std::max(p.back().time, t0 + 1e-3);
    const double w = kWidth - kLeft - kRight, h = kHeight - kTop - kBottom;
    const auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * w; };
    // SVG counts y downwards, hence hi - v: the highest value lands at 10 and the lowest at 150.
    // With a range of 0 to 10, a value of 7.5 is drawn at 10 + 2.5 / 10 * 140 = 45.
    const auto y = [&](double v) { return kTop + (hi - v) / (hi - lo) * h; };
    std::string points, marks;
    for (const auto& q : p) {
        points += (points.empty() ? "" : " ") + fixed(x(q.time), 1) + "," + fixed(y(q.value), 1);
        // The count is that of the whole series, so at 121 points there is no circle at all,
        // rather than circles on the first 120.
        if (p.size() > kMarkedPoints) continue;
        marks += "<circle cx=\"" + fixed(x(q.time), 1) + "\" cy=\"" + fixed(y(q.value), 1) + "\" r=\"2.5\"><title>" +
                 html_escape(clock_time(q.time) + "  " + stored_number(q.value) + (unit.empty() ? "" : " " + unit)) + "</title></circle>";
    }
    const std::string W = fixed(kWidth, 0), H = fixed(kHeight, 0);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H + "\" viewBox=\"0 0 " + W + " " + H +
                      "\" role=\"img\">\n";
    svg += "<line x1=\"" + fixed(kLeft, 0) + "\" y1=\"" + fixed(kTop, 0) + "\" x2=\"" + fixed(kLeft, 0) + "\" y2=\"" + fixed(kTop + h, 0) +
           "\" stroke=\"#999\"/><line x1=\"" + fixed(kLeft, 0) + "\" y1=\"" + fixed(kTop + h, 0) + "\" x2=\"" + fixed(kLeft + w, 0) +
           "\" y2=\"" + fixed(kTop + h, 0) + "\" stroke=\"#999\"/>\n";
    svg += "<text x=\"" + fixed(kLeft - 4, 0) + "\" y=\"" + fixed(kTop + 10, 0) + "\" text-anchor=\"end\">" +
           html_escape(stored_number(hi)) + "</text><text x=\"" + fixed(kLeft - 4, 0) + "\" y=\"" + fixed(kTop + h, 0) +
           "\" text-anchor=\"end\">" + html_escape(stored_number(lo)) + "</text>\n";
    if (!p.empty()) {
        // The right label shows the last point's own time, not t1, which may have been pushed a
        // millisecond on.
        svg += "<text x=\"" + fixed(kLeft, 0) + "\" y=\"" + fixed(kHeight - 8, 0) + "\">" + clock_time(t0) + "</text><text x=\"" +
               fixed(kLeft + w, 0) + "\" y=\"" + fixed(kHeight - 8, 0) + "\" text-anchor=\"end\">" + clock_time(p.back().time) +
               "</text>\n";
    }
    // The circles come after the polyline because SVG paints in document order; the other way
    // round the line would cross them.
    svg += "<polyline points=\"" + points + "\"/>\n" + marks + (marks.empty() ? "" : "\n") + "</svg>\n";
    return svg;
}

std::string render_report(const ReportData& d) {
    // The policy forbids loading from anywhere and allows inline style, which the style element
    // needs. A script or an image added to the page would be blocked by the browser until the
    // policy is widened.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>" +
        html_escape(d.title) + "</title><style>" + kStyle + "</style></head>\n<body>\n<h1>" + html_escape(d.title) + "</h1>\n";
    page += "<p>" + html_escape(d.source) + ", " + std::to_string(d.cycles) + " poll cycle(s) from " + html_escape(d.from) + " to " +
            html_escape(d.to) + "</p>\n";
    // rfind() with position 0 can match only at the start, so this asks whether the text begins
    // with OK; anything else, an empty text included, is shown as bad.
    page += "<p id=\"check\" class=\"" + std::string(d.check.rfind("OK", 0) == 0 ? "ok" : "bad") + "\">" + html_escape(d.check) + "</p>\n";
    page += section("devices", "Devices", devices_part(d.devices));
    page += section("findings", "Alarms set and states off normal", list(d.findings, "None."));
    page += section("table", "Signals", table_part(d.table));
    page += section("sets", "Set commands", list(d.sets, "No set command in this run."));
    page += section("line", "The line's health", "<pre>" + html_escape(d.line_health) + "</pre>\n");
    page += section("charts", "Over the run", charts_part(d.charts));
    return page + "</body></html>\n";
}

}  // namespace hostsim
