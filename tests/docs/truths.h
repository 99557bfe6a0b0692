// Where the figures the documents quote come from: the public header, testkit, the sources of the
// plug-in and the tools, the tools' own --help, the signal map and the device model's replies.
// Each helper gives a Truth, worked out only when a check asks for it (running a tool or a poll
// cycle of the device model costs a little, and listing the checks costs nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devsim/site.h"

namespace doc_facts {

using Truth = std::function<std::string()>;

enum class Tool { Hostsim, Devsim };

// A number as the code holds it, in decimal.
Truth code(long long value);
// A figure the documents round: value to this many decimals.
Truth rounded(double value, int decimals);
// A text as it stands.
Truth text(std::string value);
// Group 1 of the first match of pattern in a file of the source tree (its path from the top).
Truth in_source(std::string path, std::string pattern);
// Group 1 of the first match of pattern in the tool's --help.
Truth in_help(Tool tool, std::string pattern);
// Group 1 of the first match of pattern in what hostsim says (both streams) when it is run with
// the build's plug-in, the line /dev/null (which it refuses once it has checked the rest) and
// these arguments: what it tells of a set-request before it would open the line.
Truth hostsim_says(std::vector<std::string> args, std::string pattern);
// What a program prints on both streams (standard input /dev/null), and its exit status, or
// 128 + the number of the signal that ended it.
std::pair<std::string, int> run(const std::string& program, const std::vector<std::string>& args);
// The text as one word of a shell command.
std::string shell_quoted(const std::string& arg);

// The "(default N)" that the tool's --help gives for an option.
Truth help_default(Tool tool, std::string option);
// A bound of a signal's set command in docs/signals.json: part "range" or "read_back", bound
// "min" or "max"; or, for part "values" (the range's) or "accept" (what the plug-in sends), the
// values joined by ", ".
Truth map_set(int signal, std::string part, std::string bound);

// The signals of docs/signals.json that a test picks, written as the documents write a few
// numbers: "3 and 4", "113 to 116" (a run of three or more), else "1, 5 and 9".
Truth map_signals(std::function<bool(const nlohmann::json& signal)> pick);

// The device model's realistic site answering one poll cycle of a two-unit device at address 1,
// as the plug-in asks it (each block asks every step; unit 1's block refuses what only unit 0
// takes).
struct CycleOnTheLine {
    long request_chars = 0;
    long reply_chars = 0;
    long refused_reply_chars = 0;  // replies unit 1's block refuses by design
    int exchanges = 0;
    int refused = 0;
    long total() const { return request_chars + reply_chars; }
};
const CycleOnTheLine& cycle_on_the_line();
// The characters of the device model's reply to the poll request of this command type, from the
// realistic site or another.
long reply_chars(std::uint16_t type);
long reply_chars(std::uint16_t type, const devsim::Site& site);

// What the plug-in prints on standard output over one fault-free poll cycle of a unit-0 block
// against the device model's realistic site, in bytes per exchange.
double diagnostic_bytes_per_exchange();

// Wire time of characters at a baud rate, 10 bits a character, in seconds.
double wire_seconds(double chars, double baud);

// Helpers that apply a function to a truth that is worked out later.
Truth derived(std::function<std::string()> make);
long long as_number(const Truth& truth);

// The major version of a version text, "12" of "12.2.0".
Truth major(Truth version);
// The Debian release of the machine that builds and tests (/etc/debian_version).
Truth this_debian();
// Group 1 of pattern in a file of the machine's own, outside the source tree (a system header).
Truth system_header(std::string path, std::string pattern);

// The source tree's top folder.
std::string source_dir();
std::string read_text(const std::string& path_from_top);

}  // namespace doc_facts
