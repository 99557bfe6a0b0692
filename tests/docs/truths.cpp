/*
 * Turns source files, program output, JSON and simulated poll traffic into the text of single
 * figures. The builders return closures that own their arguments, so file reads, program runs and
 * pattern searches happen when a Truth is called, and their failures surface there as exceptions.
 * Files are read again on each such call, while the help texts and the totals of the two-unit
 * cycle are kept in function-local statics after their first use. The functions that count
 * characters or printed bytes drive a DeviceModel directly and return plain numbers, which a
 * caller can wrap with code, rounded or derived.
 */
#include "docs/truths.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "devsim/device_model.h"
#include "support/host_records.h"
#include "testkit/commands.h"
#include "testkit/frame.h"

namespace doc_facts {

std::string source_dir() { return DRV0960_SOURCE_DIR; }

std::string read_text(const std::string& path_from_top) {
    std::ifstream in(source_dir() + "/" + path_from_top, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path_from_top);
    std::ostringstream s;
    // An empty file gives an empty string: inserting nothing sets only the failbit of s, which is
    // not looked at.
    s << in.rdbuf();
    return s.str();
}

namespace {

std::string group_one(const std::string& where, const std::string& text, const std::string& pattern) {
    std::smatch m;
    // A pattern without a group leaves m.size() at 1; it is refused here, since m[1] would
    // otherwise read as an empty figure.
    if (!std::regex_search(text, m, std::regex(pattern)) || m.size() < 2) throw std::runtime_error(where + " no longer matches " + pattern);
    return m[1].str();
}

}  // namespace

std::string shell_quoted(const std::string& arg) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::pair<std::string, int> run(const std::string& program, const std::vector<std::string>& args) {
    std::string command = shell_quoted(program);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    FILE* p = popen((command + " 2>&1 </dev/null").c_str(), "r");
    // This catches only a failure of popen itself. A program that does not exist is reported by
    // the shell, as exit status 127 with its message in the output.
    if (p == nullptr) throw std::runtime_error("cannot start " + program);
    std::string out;
    char buf[4096];
    // Reads to the end of the output before pclose waits, so that a program printing more than a
    // pipe holds can finish.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    // SIGKILL (9) gives 137, the same number a shell exits with when it reports that its child
    // died of that signal.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

namespace {

// The tool's --help, run once per test program; a tool that fails to print it fails the check.
const std::string& help_of(Tool tool) {
    static std::map<Tool, std::string> cache;
    auto found = cache.find(tool);
    if (found != cache.end()) return found->second;
    const std::string program = tool == Tool::Hostsim ? HOSTSIM_PATH : DEVSIM_PATH;
    auto [out, status] = run(program, {"--help"});
    // Thrown before the text is stored, so a failed run is not cached and the next call runs the
    // tool again.
    if (status != 0) throw std::runtime_error(program + " --help did not exit with status 0");
    // The reference stays good when the other tool is added later, because std::map does not move
    // its elements.
    return cache.emplace(tool, out).first->second;
}

const char* name_of(Tool tool) { return tool == Tool::Hostsim ? "hostsim --help" : "devsim --help"; }

std::string number_text(double v) {
    std::ostringstream s;
    // The stream's default format drops trailing zeros and keeps six significant digits: 10.0
    // becomes "10", 0.5 stays "0.5".
    s << v;
    return s.str();
}

}  // namespace

Truth code(long long value) {
    return [value] { return std::to_string(value); };
}

Truth rounded(double value, int decimals) {
    return [value, decimals] {
        char s[64];
        // Trailing zeros are kept, unlike in number_text: 8.0 to one decimal is "8.0".
        std::snprintf(s, sizeof s, "%.*f", decimals, value);
        return std::string(s);
    };
}

Truth text(std::string value) {
    return [value = std::move(value)] { return value; };
}

Truth in_source(std::string path, std::string pattern) {
    return [path = std::move(path), pattern = std::move(pattern)] { return group_one(path, read_text(path), pattern); };
}

Truth in_help(Tool tool, std::string pattern) {
    return [tool, pattern = std::move(pattern)] { return group_one(name_of(tool), help_of(tool), pattern); };
}

Truth hostsim_says(std::vector<std::string> args, std::string pattern) {
    return [args = std::move(args), pattern = std::move(pattern)] {
        std::vector<std::string> all = {"--plugin", PLUGIN_PATH, "--line", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        // The exit status is dropped on purpose: the run ends in a refusal of /dev/null, and only
        // the text before that matters.
        return group_one("hostsim's output", run(HOSTSIM_PATH, all).first, pattern);
    };
}

Truth help_default(Tool tool, std::string option) {
    // An option's line, then its text up to the next option: the default stands in that text.
    return [tool, option = std::move(option)] {
        // The leading line break and two spaces tie the match to the start of an option's line,
        // and \b keeps --line from matching --lines. The option goes into the pattern unescaped.
        return group_one(name_of(tool), help_of(tool), "\n  " + option + "\\b[^\n]*\\(default:? (-?[0-9.]+)");
    };
}

Truth map_set(int signal, std::string part, std::string bound) {
    return [signal, part = std::move(part), bound = std::move(bound)] {
        const nlohmann::json map = nlohmann::json::parse(read_text("docs/signals.json"));
        for (const auto& s : map.at("signals")) {
            if (s.at("number") != signal) continue;
            const auto& set = s.at("set");
            // For these two parts bound is not used.
            if (part == "values" || part == "accept") {
                std::string joined;
                for (const auto& v : part == "accept" ? set.at("accept") : set.at("range").at("values"))
                    joined += (joined.empty() ? "" : ", ") + number_text(v.get<double>());
                return joined;
            }
            // A missing part or bound makes at() throw, so a gap in the map fails the check.
            return number_text(set.at(part).at(bound).get<double>());
        }
        throw std::runtime_error("docs/signals.json has no signal " + std::to_string(signal));
    };
}

Truth map_signals(std::function<bool(const nlohmann::json& signal)> pick) {
    return [pick = std::move(pick)] {
        const nlohmann::json map = nlohmann::json::parse(read_text("docs/signals.json"));
        std::vector<int> picked;
        for (const auto& s : map.at("signals"))
            if (pick(s)) picked.push_back(s.at("number").get<int>());
        if (picked.empty()) throw std::runtime_error("docs/signals.json has no such signal");
        // Only the two ends are compared, which relies on the map listing its signals in rising
        // order without repeats: 113 to 116 gives 3 == 4 - 1. Two neighbours such as 3 and 4 are
        // too few for a run.
        const bool run = picked.size() > 2 && picked.back() - picked.front() == static_cast<int>(picked.size()) - 1;
        if (run) return std::to_string(picked.front()) + " to " + std::to_string(picked.back());
        std::string out;
        for (std::size_t i = 0; i < picked.size(); ++i)
            out += (i == 0 ? "" : i + 1 == picked.size() ? " and " : ", ") + std::to_string(picked[i]);
        return out;
    };
}

namespace {

std::string poll_request(const testkit::PollStep& step) {
    // The 16-bit type travels as two bytes, high one first: 0x424E is sent as 0x42 and 0x4E.
    return testkit::frame_text(testkit::kVersion, 1, static_cast<std::uint8_t>(step.type >> 8), static_cast<std::uint8_t>(step.type & 0xFF),
                               step.info_ff ? "FF" : "");
}

// The types unit 1's block asks and refuses: those that only unit 0 takes.
bool only_unit_zero_takes(std::uint16_t type) {
    for (const testkit::Command& c : testkit::kCommands)
        if (c.type == type) return c.gate != testkit::Gate::Open;
    // A type that the command table does not list counts as taken by both units.
    return false;
}

}  // namespace

long reply_chars(std::uint16_t type) { return reply_chars(type, devsim::Site::realistic()); }

long reply_chars(std::uint16_t type, const devsim::Site& site) {
    // A new device for each call, so no earlier request can change the length of the reply.
    devsim::DeviceModel device(site);
    // Only the steps of kPollCycle are searched, not kClosingRow.
    for (const testkit::PollStep& step : testkit::kPollCycle)
        if (step.type == type) return static_cast<long>(device.answer(poll_request(step)).size());
    throw std::runtime_error("no poll step asks this type");
}

const CycleOnTheLine& cycle_on_the_line() {
    static const CycleOnTheLine cycle = [] {
        CycleOnTheLine c;
        // One device answers both units' blocks in turn, so its state carries over from unit 0 to
        // unit 1.
        devsim::DeviceModel device;
        for (int unit = 0; unit < 2; ++unit) {
            for (int step = 1; step <= testkit::kExchangesPerCycle; ++step) {
                // Steps count from 1: up to kPollSteps they index the table at step - 1, and those
                // after it use the closing row.
                const testkit::PollStep& row = step <= testkit::kPollSteps ? testkit::kPollCycle[step - 1] : testkit::kClosingRow;
                const std::string request = poll_request(row);
                const std::string reply = device.answer(request);
                c.request_chars += static_cast<long>(request.size());
                c.reply_chars += static_cast<long>(reply.size());
                ++c.exchanges;
                // A refused reply still crosses the line, so it is already in reply_chars; the
                // refused figures are a part of the totals, not an addition.
                if (unit == 1 && only_unit_zero_takes(row.type)) {
                    c.refused_reply_chars += static_cast<long>(reply.size());
                    ++c.refused;
                }
            }
        }
        return c;
    }();
    return cycle;
}

double diagnostic_bytes_per_exchange() {
    devsim::DeviceModel device;
    support::HostRecords host = support::polling_host(100);
    int exchanges = 0;
    const std::string printed = support::capture_stdout([&] {
        for (int k = 0; k < testkit::kExchangesPerCycle; ++k) {
            // A call that sends nothing is not counted, and the check after the loop then rejects
            // the whole measurement.
            if (host.send() == 0) continue;
            host.receive(device.answer(host.transmitted()));
            host.analyse();
            ++exchanges;
        }
    });
    // Without this, a skipped step would give an average over part of the cycle, or a division by
    // zero.
    if (exchanges != testkit::kExchangesPerCycle) throw std::runtime_error("the block did not send every step of its cycle");
    return static_cast<double>(printed.size()) / exchanges;
}

// For example, 960 characters at 9600 baud take 960 * 10 / 9600 = 1 second.
double wire_seconds(double chars, double baud) { return chars * 10.0 / baud; }

Truth derived(std::function<std::string()> make) { return make; }

// Reads the leading integer and ignores what follows it, so "12.5" gives 12; text that does not
// start with a number throws.
long long as_number(const Truth& truth) { return std::stoll(truth()); }

Truth major(Truth version) {
    return [version = std::move(version)] {
        const std::string v = version();
        // Without a dot, find gives npos and the whole text is returned: "12" stays "12".
        return v.substr(0, v.find('.'));
    };
}

Truth this_debian() {
    return major([] {
        std::ifstream in("/etc/debian_version");
        std::string v;
        // Testing and unstable systems hold a name such as trixie/sid here, which has no number to
        // compare. The cast is needed because isdigit is undefined for negative char values.
        if (!std::getline(in, v) || v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])))
            throw std::runtime_error("this machine names no Debian release in /etc/debian_version");
        return v;
    });
}

Truth system_header(std::string path, std::string pattern) {
    return [path = std::move(path), pattern = std::move(pattern)] {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        std::ostringstream s;
        s << in.rdbuf();
        std::smatch m;
        // The match holds iterators into the searched string, so the text needs a name that lives
        // until group 1 is copied out.
        const std::string text = s.str();
        if (!std::regex_search(text, m, std::regex(pattern)) || m.size() < 2)
            throw std::runtime_error(path + " no longer matches " + pattern);
        return m[1].str();
    };
}

}  // namespace doc_facts
