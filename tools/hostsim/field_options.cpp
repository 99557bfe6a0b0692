/*
 * Binds the field modes' command-line options to one FieldOptions object and writes a finished
 * page to disk in one step. CLI11 keeps references to the members and fills them while parsing, so
 * the object has to live until the parse is over.
 */
#include "hostsim/field_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli_checks.h"

namespace hostsim {

void add_field_options(CLI::App& app, FieldOptions& f) {
    app.add_flag("--watch", f.watch,
                 "poll cycle after cycle until stopped (Ctrl-C: status 0), or for --cycles N; on a terminal the table is redrawn "
                 "in place with changed values marked (>) and stale blocks named with the age of their values; --json: one "
                 "cycle record per cycle, --csv: one row per cycle");
    // The upper limit of 3,600,000 ms is one hour. The empty description keeps the range itself
    // out of the help text.
    app.add_option("--pause-ms", f.pause_ms, "with --watch: wait this long between cycles (default 0)")
        ->type_name("N")
        ->check(CLI::Range(0, 3'600'000).description(""));
    app.add_flag("--check", f.check,
                 "run the cycles (--cycles, default 1), then print one line on standard output in the monitoring-plugin "
                 "convention, OK, WARNING, CRITICAL or UNKNOWN with exit status 0, 1, 2 or 3: alarms set, states off their "
                 "normal value (from --labels), devices that did not answer in the last cycle; nothing else unless --verbose");
    app.add_option("--labels", f.labels,
                   "the site's labels file: a name, a unit and a class or normal value per signal (docs/field-guide.md); names "
                   "and units appear in the view, JSON, CSV headers, --get and --check, and --get, --set and --plot take names")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--report", f.report,
                   "write one self-contained HTML page at the end (also of a --watch or a replay): devices, alarms first, the "
                   "table, set commands, the line's health, a chart of each measured signal that changed")
        ->type_name("FILE.html")
        ->check(tools::kCreatable);
    // The delimiter splits one argument into several entries: "3,200:17" gives "3" and "200:17".
    app.add_option("--plot", f.plot, "with --report: chart these signals too, changed or not")->type_name("N[,N...]")->delimiter(',');
    app.add_flag("--verbose", f.verbose, "with --get or --check: the whole view on standard error as well");
}

// The temporary file lies beside the target, so the rename stays within one file system and a
// failed write leaves an existing page as it was.
bool write_whole_file(const std::string& path, const std::string& text, std::string& why) {
    const std::string tmp = path + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may reach the disk only at the close, so a failure here counts as a failed
    // write.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    // The message is built before the clean-up, since remove() can change errno.
    why = path + ": " + std::strerror(errno);
    (void)std::remove(tmp.c_str());
    return false;
}

}  // namespace hostsim
