// The figures of docs/development.md and docs/field-guide.md beyond those of rows.cpp: what the
// measuring site, the benchmarks and the build use, the compilers and C library it was measured
// with, the measured figures' labels, and the samples of hostsim's output, each taken from a run
// of hostsim against devsim as the field guide describes it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyser/decoder.h"
#include "codec/info_decode.h"
#include "devsim/bus.h"
#include "devsim/device_model.h"
#include "docs/documents.h"
#include "docs/rows.h"
#include "docs/truths.h"
#include "files/trusted_writers.h"
#include "platform/zero_fill.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"
#include "testkit/frame.h"
#include "testkit/set_commands.h"

namespace doc_facts {

namespace {

// Searches for the pattern anywhere in the text and returns its first group, so "^(\d+)" on
// "13.2.0" gives "13". A pattern without a group throws just as a missing match does. The error
// names the place and the pattern, so a source that has moved on fails its row loudly instead of
// giving an empty figure. The match points into text, so the group is copied out before the
// return.
std::string first_match(const std::string& where, const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)) || m.size() < 2) throw std::runtime_error(where + " no longer matches " + pattern);
    return m[1].str();
}

// ---- hostsim against devsim

struct SiteRun {
    std::string said;  // hostsim's standard output and error, then each file it was asked to write
    int status = -1;
};

// A file the run needs in its folder (a labels file), or one it writes (a CSV file, content empty).
struct RunFile {
    std::string name, content;
    bool written_by_the_run = false;
};

// hostsim with this build's plug-in and the project's signal map on devsim's pseudo-terminal, in
// a scratch folder of its own; devsim and hostsim each with these arguments. Each run once per
// test program: the rows that quote one sample share its run.
const SiteRun& site_run(const std::vector<std::string>& devsim, const std::vector<std::string>& hostsim,
                        const std::vector<RunFile>& files = {}) {
    // Runs are kept for the life of the process. References to a std::map's elements stay good
    // when others are added, so a caller may hold the returned SiteRun while a later call starts
    // another run.
    static std::map<std::string, SiteRun> runs;
    // The key is the whole request: each argument ends in \x1f, and \x1e opens the next part.
    // Without them {"a", "b"} and {"ab"} would share a run, as would an argument moved from
    // devsim's list to hostsim's. A file's content belongs to the key because the same name with
    // other labels gives other output.
    std::string key;
    for (const auto& a : devsim) key += a + '\x1f';
    key += '\x1e';
    for (const auto& a : hostsim) key += a + '\x1f';
    for (const auto& f : files) key += '\x1e' + f.name + '\x1f' + f.content;
    if (auto found = runs.find(key); found != runs.end()) return found->second;

    // mkdtemp writes the folder's real name over the six X's, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/doc-facts-site-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    // The input files are in place before the script starts. Each stream is a temporary that
    // closes at the end of its statement, so the content is on disk when hostsim opens the file.
    for (const RunFile& f : files)
        if (!f.written_by_the_run) std::ofstream(std::string(folder) + "/" + f.name) << f.content;
    // devsim leaves the path of its pseudo-terminal in the file pty, relative to the scratch
    // folder. The script waits for that file and hostsim takes its line from it.
    std::string devsim_command = shell_quoted(DEVSIM_PATH) + " --path-file pty";
    for (const auto& a : devsim) devsim_command += " " + shell_quoted(a);
    // The `$(cat pty)` part is deliberately not passed through shell_quoted: the shell must expand
    // it when hostsim starts, after the wait has seen the file filled. The timeout ends a hostsim
    // that has not finished after 120 seconds, so a hung run cannot hold up the test program for
    // good.
    std::string hostsim_command = "timeout 120 " + shell_quoted(HOSTSIM_PATH) + " --plugin " + shell_quoted(PLUGIN_PATH) +
                                  " --signal-map " + shell_quoted(source_dir() + "/docs/signals.json") + " --line \"$(cat pty)\"";
    for (const auto& a : hostsim) hostsim_command += " " + shell_quoted(a);
    // devsim runs in the background with its output sent to a file, so what the script prints
    // comes from hostsim. The loop polls up to 100 times at 0.1 s, about 10 seconds, until pty is
    // not empty. The status is saved straight after hostsim because kill and wait would overwrite
    // `$?`, and the wait lets devsim end before its folder is removed.
    std::string script = "cd " + shell_quoted(folder) + " || exit 125\n" + devsim_command +
                         " >devsim.out 2>&1 &\n"
                         "device=$!\n"
                         "i=0; while [ ! -s pty ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done\n" +
                         hostsim_command +
                         "\n"
                         "status=$?\n"
                         "kill $device 2>/dev/null; wait $device 2>/dev/null\n";
    // Files hostsim wrote are printed after its own output, each under a line "==== name". This is
    // how their content outlives the scratch folder, and csv_alarm_cells looks for that exact
    // heading.
    for (const RunFile& f : files)
        if (f.written_by_the_run) script += "echo '==== " + f.name + "'; cat " + shell_quoted(f.name) + "\n";
    // The script ends with hostsim's saved status; otherwise the last cat or wait would decide it.
    script += "exit $status\n";
    auto [said, status] = run("/bin/sh", {"-c", script});
    std::filesystem::remove_all(folder);
    // The run is stored only once it has finished, so a call that throws on the way leaves nothing
    // in the map and the next one tries again.
    return runs.emplace(key, SiteRun{said, status}).first->second;
}

// Packs the arguments into a closure and runs nothing yet: the process starts when the truth is
// asked for. The closure owns its copies, so it may outlive the lists it was built from. The
// figure is the pattern's first group, and a failure carries the whole output, since the scratch
// folder is gone by then.
Truth site_says(std::vector<std::string> devsim, std::vector<std::string> hostsim, std::string pattern, std::vector<RunFile> files = {}) {
    return [devsim = std::move(devsim), hostsim = std::move(hostsim), pattern = std::move(pattern), files = std::move(files)] {
        const SiteRun& r = site_run(devsim, hostsim, files);
        std::smatch m;
        if (!std::regex_search(r.said, m, std::regex(pattern)) || m.size() < 2)
            throw std::runtime_error("hostsim's run no longer matches " + pattern + "; it said:\n" + r.said);
        return m[1].str();
    };
}

// Every run of white space as one space, as the documents are read.
std::string flowed(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

// Puts a backslash before each character that has a meaning in a regular expression, so that a
// sample is searched for as it stands: "1.5 (V)" becomes "1\.5 \(V\)". In the replacement `$&` is
// the matched character and the backslash before it is literal.
std::string escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// The sample stands in what the run says (both flowed; "..." at its end is the rest of the line).
// With any_numbers, its numbers are free: a time or an age, which no two runs share.
std::function<std::string(const std::string&)> said_in_run(std::vector<std::string> devsim, std::vector<std::string> hostsim,
                                                           std::vector<RunFile> files = {}, bool any_numbers = false) {
    // The returned function follows the convention of the examples rows: an empty string means the
    // sample holds, anything else is the complaint to show.
    return [devsim = std::move(devsim), hostsim = std::move(hostsim), files = std::move(files), any_numbers](const std::string& sample) {
        std::string wanted = flowed(sample);
        // The size test keeps a sample of nothing but " ..." from shrinking to an empty pattern,
        // which would match any output. "SIG017 53.5 ..." is searched for as "SIG017 53.5".
        if (wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, " ...") == 0) wanted.resize(wanted.size() - 4);
        std::string pattern = escaped(wanted);
        // This works on text that is already escaped, so a decimal point is looked for as
        // backslash and point; doing it before the escaping would turn the new \d+ into plain
        // characters. "end 12.5 ms" becomes "end 12\.5 ms" and then "end \d+(\.\d+)? ms", which
        // also takes "end 9 ms". Digits inside a name, as in SIG017, become free as well.
        if (any_numbers) pattern = std::regex_replace(pattern, std::regex(R"(\d+(\\\.\d+)?)"), R"(\d+(\.\d+)?)");
        // The output is flowed like the sample, so a sample wrapped over two lines in the
        // document, or one that spans two lines of output, still matches.
        const std::string said = flowed(site_run(devsim, hostsim, files).said);
        return std::regex_search(said, std::regex(pattern)) ? std::string() : "hostsim does not say \"" + wanted + "\"; it said:\n" + said;
    };
}

// ---- the build and its tools

// The major version of the compiler this test is built with, when it is GCC.
Truth gcc_major() {
    // The compiler is checked when the truth is asked for, not when the table is built. Under
    // another compiler this one row fails with the reason while the rest of the table can still be
    // made.
    return [] {
        const std::string id = DRV0960_CXX_COMPILER_ID;
        if (id != "GNU") throw std::runtime_error("this build's C++ compiler is " + id + ", not g++");
        return first_match("the compiler's version", DRV0960_CXX_COMPILER_VERSION, R"(^(\d+))");
    };
}

// The major version of the compiler a preset of CMakePresets.json names, as it reports it.
Truth preset_compiler_major(std::string preset) {
    // The pattern crosses lines with [\s\S] because a dot stops at a line end, and it takes the
    // nearest CMAKE_CXX_COMPILER after the preset's name. The preset therefore has to set that
    // variable itself: if it only inherited it, the next preset's value would be taken. The
    // closing () asks the truth at once, as the compiler's name is needed for the second step.
    return [preset = std::move(preset)] {
        const std::string compiler =
            in_source("CMakePresets.json", "\"name\": \"" + preset + R"re(",[\s\S]*?"CMAKE_CXX_COMPILER": "([^"]+)")re")();
        return first_match(compiler + " --version", run(compiler, {"--version"}).first, R"(version (\d+))");
    };
}

// The bytes one instruction stores when the build's compiler makes a memset of a few kilobytes
// a `rep stos`.
Truth rep_stos_step() {
    // Compiles a one-line function that clears 4096 bytes to assembly on standard output and reads
    // the suffix of the `rep stos` in it: b, w, l and q store 1, 2, 4 and 8 bytes, so "rep stosq"
    // gives "8". A compiler that makes something else of the memset, such as a call, leaves no
    // match and first_match throws.
    return [] {
        const std::string probe =
            "echo 'void f(char* p) { __builtin_memset(p, 0, 4096); }' | " + shell_quoted(DRV0960_CXX_COMPILER) + " -O2 -S -x c++ - -o -";
        const std::string width = first_match("the compiler's memset", run("/bin/sh", {"-c", probe}).first, R"(rep stos([bwlq]))");
        return std::to_string(width == "b" ? 1 : width == "w" ? 2 : width == "l" ? 4 : 8);
    };
}

// Where the C library turns to `rep stosb`: its x86 tunable, in KiB.
Truth rep_stosb_threshold_kib() {
    // Asks the loader this very process was started with, so the answer belongs to the C library
    // in use and not to another one installed beside it.
    return [] {
        std::ifstream maps("/proc/self/maps");
        std::string line, loader;
        // In a line of /proc/self/maps the columns before the path hold no slash, so the text from
        // the first slash on is the path. The loop stops at the first loader found; its later
        // mappings name the same file.
        while (std::getline(maps, line) && loader.empty())
            if (line.find("/ld-linux") != std::string::npos) loader = line.substr(line.find('/'));
        if (loader.empty()) throw std::runtime_error("no dynamic loader among this program's mappings");
        const std::string threshold =
            first_match(loader + " --list-tunables", run(loader, {"--list-tunables"}).first, R"(x86_rep_stosb_threshold: (0x[0-9a-f]+))");
        // Base 16 accepts the 0x the tunable is printed with. The division drops any remainder:
        // 0x800 is 2048 bytes, so "2".
        return std::to_string(std::stoul(threshold, nullptr, 16) / 1024);
    };
}

// The first and last of the standards the header test compiles the public header with, as
// "C89 to C17".
Truth header_standards(std::string language) {
    // The language is escaped because the plus signs of "c++" would otherwise be read as repeats.
    // A digit must follow it, which keeps "c" from matching the C++ list.
    return [language = std::move(language)] {
        const std::string list =
            in_source("tests/surface/check_header_standards.sh", "for std in (" + escaped(language) + R"(\d+[^;]*);)")();
        std::vector<std::string> stds;
        static const std::regex word(R"(\S+)");
        // The iterator refers to both the list and the expression, so both are named variables
        // that outlive the loop. The pattern above requires at least one standard, so front and
        // back below have something to return; a list of one gives it twice, as in "C17 to C17".
        for (std::sregex_iterator m(list.begin(), list.end(), word), end; m != end; ++m) stds.push_back(m->str());
        std::string first = stds.front(), last = stds.back();
        // Only the first letter changes, so "c89" becomes "C89" and "c++11" becomes "C++11". The
        // cast to unsigned char is needed because toupper is undefined for a negative char.
        first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
        last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
        return first + " to " + last;
    };
}

// The argument of the configuration-file benchmark that consumes this file.
Truth benchmark_arg_of(std::string file) {
    // Reads two places of the benchmark's source: the conditional that picks a file name from the
    // argument, and the registration that lists the arguments. It then replays the conditional for
    // each listed argument until one yields the file wanted.
    return [file = std::move(file)] {
        const std::string bench = read_text("bench/bench_0960.cpp");
        std::smatch m;
        if (!std::regex_search(bench, m, std::regex(R"re(state\.range\(0\) == (\d+) \? "(\w+)" : "(\w+)")re")))
            throw std::runtime_error("bench/bench_0960.cpp no longer names the files of its configuration benchmark");
        std::vector<std::string> args;
        // A dot does not match a line end, so only the ->Arg calls on the same source line as the
        // benchmark's name are taken. Spreading the registration over several lines would lose the
        // rest.
        const std::string registered = first_match("bench/bench_0960.cpp", bench, R"(("CMDSend_0960/configuration_file".*))");
        static const std::regex registered_arg(R"(->Arg\((\d+)\))");
        for (std::sregex_iterator a(registered.begin(), registered.end(), registered_arg), end; a != end; ++a)
            args.push_back((*a)[1].str());
        // The same choice the benchmark makes, on text: the argument equal to the number in the
        // conditional takes the first name, another one the second. Were the source to say
        // `state.range(0) == 0 ? "a" : "b"` with the arguments 0 and 1, file "b" would give "1".
        for (const std::string& arg : args)
            if ((arg == m[1].str() ? m[2].str() : m[3].str()) == file) return arg;
        throw std::runtime_error("no argument of the configuration benchmark consumes " + file);
    };
}

// ---- the test side's facts

std::string hex2(unsigned byte) {
    // Only the low byte counts, so callers can pass a 16-bit type as it is to get its second half:
    // for 0x8049, hex2(type >> 8) is "80" and hex2(type) is "49". Two digits and the closing null
    // fit the buffer easily.
    char s[8];
    std::snprintf(s, sizeof s, "%02X", byte & 0xFF);
    return s;
}

// The units digit of the first block a gate keeps out, and of the block it lets in.
Truth first_unit_refused(testkit::Gate gate) {
    // Tries units digits 0 and 1 of the block with the configuration index and returns the lower
    // one the gate is shut for. The block code is 100 times the index plus the digit, so an index
    // of 3 would give 300 and 301. A gate open to both throws, since the document's sentence would
    // then have no figure.
    return [gate] {
        for (int digit = 0; digit < 2; ++digit)
            if (!testkit::gate_open(gate, testkit::BlockCode{100 * static_cast<int>(testkit::kConfigurationIndex) + digit}, 4096))
                return std::to_string(digit);
        throw std::runtime_error("the gate keeps no block out");
    };
}
Truth unit_let_in(testkit::Gate gate) {
    // The reverse of first_unit_refused, over the same two codes. A gate open to both would give
    // "0", so the answer tells which block is let in first, not that the other is kept out.
    return [gate] {
        for (int digit = 0; digit < 2; ++digit)
            if (testkit::gate_open(gate, testkit::BlockCode{100 * static_cast<int>(testkit::kConfigurationIndex) + digit}, 4096))
                return std::to_string(digit);
        throw std::runtime_error("the gate lets no block in");
    };
}

// The signals whose set command's reply the intake refuses, as "3's and 4's".
Truth signals_of_refused_set_replies() {
    // Joins two tables of the testkit on the command type: a rung tells which signals a set
    // command covers, the catalogue whether the intake refuses its reply. A rung covers
    // consecutive signals, so one with first signal 3 and 2 units adds 3 and 4.
    return [] {
        std::vector<int> signals;
        for (const testkit::SetRung& r : testkit::kSetRungs) {
            for (const testkit::Command& c : testkit::kCommands) {
                if (c.type != r.type || c.intake != testkit::Intake::Refused) continue;
                for (int u = 0; u < r.units; ++u) signals.push_back(r.first_signal + u);
            }
        }
        std::string out;
        // The last item is joined with " and ", those between with a comma: 3, 4 and 5 would give
        // "3's, 4's and 5's". No refused reply at all gives an empty string, which the document's
        // pattern of two signals cannot equal.
        for (std::size_t i = 0; i < signals.size(); ++i)
            out += (i == 0 ? "" : i + 1 == signals.size() ? " and " : ", ") + std::to_string(signals[i]) + "'s";
        return out;
    };
}

// The type a set command is tagged with, and CID1 CID2 as it goes on the line, of signal n's rung.
const testkit::SetRung& rung_of(int signal) {
    // A rung holds the signals from first_signal up to, but not including, first_signal + units.
    // The reference points into the testkit's table, so it stays good after the return. A signal
    // outside the rungs throws, and through tag_of and wire_of that happens when the row's truth
    // is asked for.
    for (const testkit::SetRung& r : testkit::kSetRungs)
        if (signal >= r.first_signal && signal < r.first_signal + r.units) return r;
    throw std::runtime_error("no set command for signal " + std::to_string(signal));
}
Truth tag_of(int signal) {
    // Both halves come from the type itself, so a type of 0x8049 gives "8049".
    return [signal] { return hex2(rung_of(signal).type >> 8) + hex2(rung_of(signal).type); };
}
Truth wire_of(int signal) {
    // Differs from tag_of in the first byte, which is taken from the catalogue's wire_cid1; the
    // second is the low byte of the type in both. The field guide sets the two side by side for
    // signal 3, so the two rows must go on using the same signal.
    return [signal] {
        for (const testkit::Command& c : testkit::kCommands)
            if (c.type == rung_of(signal).type) return hex2(c.wire_cid1) + hex2(rung_of(signal).type);
        throw std::runtime_error("the catalogue has no row for signal " + std::to_string(signal) + "'s set command");
    };
}

// The first device of a bus holds the realistic site as it is: the steps it is moved by count
// from this n.
Truth bus_counts_from() {
    // Compares the sites through what a host would see of them, the replies to the requests of the
    // poll cycle, and returns the first n whose replies are all the same as the realistic site's.
    // The numbers 0 to 2 are tried; if none fits, the row fails.
    return [] {
        devsim::DeviceModel realistic(devsim::Site::realistic());
        for (unsigned n = 0; n < 3; ++n) {
            devsim::DeviceModel varied(devsim::varied_site(n));
            bool same = true;
            for (const testkit::PollStep& step : testkit::kPollCycle) {
                // A step's type carries CID1 in its high byte and CID2 in its low one, and the
                // request's info is "FF" or empty as the step asks. Both models are given the
                // identical text.
                const std::string request = testkit::frame_text(testkit::kVersion, 1, static_cast<std::uint8_t>(step.type >> 8),
                                                                static_cast<std::uint8_t>(step.type & 0xFF), step.info_ff ? "FF" : "");
                // Once one reply has differed, the && keeps the remaining steps from being asked,
                // and this n is given up.
                same = same && realistic.answer(request) == varied.answer(request);
            }
            if (same) return std::to_string(n);
        }
        throw std::runtime_error("no device of a bus holds the realistic site");
    };
}

// The deviceCodes a run's JSON names, in order of first appearance, as "100 and 101".
Truth codes_in_json(std::vector<std::string> hostsim) {
    return [hostsim = std::move(hostsim)] {
        // A copy of the output is kept here because the iterator below points into the string it
        // walks.
        const std::string said = site_run({}, hostsim).said;
        std::vector<std::string> codes;
        static const std::regex device_code(R"re("deviceCode": ?(\d+))re");
        // A code that is already listed is skipped. A vector with a search is used rather than a
        // set because the order of first appearance is part of the answer.
        for (std::sregex_iterator m(said.begin(), said.end(), device_code), end; m != end; ++m)
            if (std::find(codes.begin(), codes.end(), (*m)[1].str()) == codes.end()) codes.push_back((*m)[1].str());
        std::string out;
        // Two codes read "100 and 101", three "100, 101 and 102", and a single one stands alone.
        for (std::size_t i = 0; i < codes.size(); ++i) out += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + codes[i];
        return out;
    };
}

// Wraps another truth, for places where the document writes a small number out: 3 becomes "three".
// The inner truth is asked only when this one is.
Truth word_of(Truth n) {
    return [n = std::move(n)] {
        static const char* const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
        const long long v = as_number(n);
        // The bounds match the eleven words of the table; a number outside them, such as 12, is
        // given in digits.
        return std::string(v >= 0 && v <= 10 ? words[v] : std::to_string(v));
    };
}

// A run refused on its arguments: status 2, the message naming what it refused.
std::function<std::string(const std::string&)> refused_by(const char* program, std::vector<std::string> before, std::string option) {
    // Passes if the program ends with status 2 and its message contains the value, and otherwise
    // returns what went wrong. The program's name is held as a pointer, so it must outlive the
    // closure, as the path literals given here do.
    return [program, before = std::move(before), option = std::move(option)](const std::string& value) {
        // a program that took the value would run on (devsim serves its line until stopped)
        std::vector<std::string> args = {"10", program};
        // The option under test comes last, after the arguments the program needs to get as far as
        // checking it. A program that accepts the value is stopped after 10 seconds, and timeout
        // then reports its own status, 124, which the check below turns into a complaint.
        args.insert(args.end(), before.begin(), before.end());
        args.push_back(option);
        args.push_back(value);
        auto [said, status] = run("timeout", args);
        if (status != 2) return option + " " + value + " gives exit status " + std::to_string(status) + ", not 2: " + said;
        return said.find(value) != std::string::npos ? std::string() : option + " " + value + " is refused without naming it: " + said;
    };
}

// devsim's half of a bus with two devices. Rows about a bus pair it with kTwoDevices, hostsim's
// half; the row for a device that did not answer gives hostsim both codes but devsim no addresses.
const std::vector<std::string> kBus = {"--address", "1", "--address", "2"};
const std::vector<std::string> kTwoDevices = {"--device-code", "100", "--device-code", "200"};

// Takes the first list by value, so shared lists such as kTwoDevices stay as they are. The
// additions go after it.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A set-request by a labelled name on a bus, "`--set CODE:NAME=V`: that name's signal of device
// D": hostsim, given the name for signal 17 of every device, sends it to device D.
std::string named_set_goes_to(const std::string& passage) {
    // Group 1 is the whole argument, handed to --set exactly as the document prints it; group 2,
    // inside it, is the name and group 3 the device the sentence promises. For
    // `200:float-voltage=52` these are the full text, "float-voltage" and, if the sentence ends
    // so, "200".
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"(`--set (\d+:([\w-]+)=[\d.]+)`: that name's signal of device (\d+))")))
        return "not a set-request by name: " + passage;
    const std::vector<std::string> args = plus(kTwoDevices, {"--labels", "site.labels", "--set", m[1].str(), "--cycles", "1", "--json"});
    // The labels line gives the name to signal 17 without naming a device, so the code in front of
    // the name is what has to pick the device.
    const SiteRun& r = site_run(kBus, args, {{"site.labels", "17 " + m[2].str() + " V\n"}});
    // [^\n]* keeps the match inside one line, and so inside one JSON record. The keys must come in
    // the order command, deviceCode, record, signal, so a change in how hostsim orders them shows
    // up here as no set-request settled.
    const std::regex record(R"re(\{"command"[^\n]*"deviceCode": ?(\d+)[^\n]*"record": ?"set_request"[^\n]*"signal": ?(\d+))re");
    std::smatch found;
    if (!std::regex_search(r.said, found, record)) return "no set-request settled in the run: " + r.said;
    // Both halves of the claim are checked: the right device, and that the name led to signal 17.
    if (found[1].str() != m[3].str() || found[2].str() != "17")
        return "the set-request went to signal " + found[2].str() + " of device " + found[1].str();
    return "";
}

// "1/0": what the CSV holds for an alarm set and for one clear, the realistic site having both.
std::string csv_alarm_cells(const std::string& passage) {
    const std::size_t slash = passage.find('/');
    if (slash == std::string::npos) return "not two values: " + passage;
    const std::string set = passage.substr(0, slash), clear = passage.substr(slash + 1);
    // The third member marks run.csv as written by the run, which makes site_run print it after
    // hostsim's output. The name must be the one given to --csv.
    const SiteRun& r = site_run({}, {"--units", "1", "--cycles", "1", "--csv", "run.csv"}, {{"run.csv", "", true}});
    const std::size_t at = r.said.find("==== run.csv\n");
    if (at == std::string::npos) return "the run wrote no CSV file: " + r.said;
    // 13 is the length of the heading "==== run.csv\n": 5 for the equals signs and space, 7 for
    // the name, 1 for the line end. If the file's name changes, this number changes with it.
    std::istringstream csv(r.said.substr(at + 13));
    std::string header, row;
    std::getline(csv, header);
    std::getline(csv, row);
    std::set<int> alarms;
    // Which columns are alarms comes from the same signal map site_run hands to hostsim, so the
    // check and the run agree on the numbering.
    const nlohmann::json map = nlohmann::json::parse(read_text("docs/signals.json"));
    for (const auto& signal : map.at("signals"))
        if (signal.at("kind") == "alarm") alarms.insert(signal.at("number").get<int>());
    std::set<std::string> held;
    std::istringstream names(header), cells(row);
    // Header and row are read in step, one cell of each a turn, and the loop ends with the
    // shorter. A column counts if its heading is exactly device, colon, SIG and number:
    // "100:SIG005" is signal 5, while a labelled heading would not match.
    for (std::string name, cell; std::getline(names, name, ',') && std::getline(cells, cell, ',');) {
        std::smatch m;
        if (std::regex_match(name, m, std::regex(R"(\d+:SIG(\d+))")) && alarms.count(std::stoi(m[1].str())) != 0) held.insert(cell);
    }
    // The alarm columns together must hold the two quoted values and no third. If no alarm in the
    // realistic site were set, or none clear, only one value would be held and the row would fail.
    if (held == std::set<std::string>{set, clear}) return "";
    std::string listed;
    for (const std::string& h : held) listed += " \"" + h + "\"";
    return "the alarm columns hold" + listed + ", not " + passage;
}

// "signal 167 is slot 17": a device's signal n lies in its second block at slot n less the
// signals of one block.
std::string slot_of_second_block(const std::string& passage) {
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"(signal (\d+) is slot (\d+))"))) return "not a signal and its slot: " + passage;
    const long long n = std::stoll(m[1].str()), slot = std::stoll(m[2].str());
    // Signals count from 0, so the whole division gives the block, 1 being the second, and the
    // remainder the slot. With 150 signals in a block, signal 167 gives block 1 and slot 17, while
    // signal 17 would be turned away here as lying in the first block.
    if (n / DRV0960_SIGNALS_PER_BLOCK != 1) return "signal " + m[1].str() + " is not in the second block";
    return n % DRV0960_SIGNALS_PER_BLOCK == slot ? ""
                                                 : "signal " + m[1].str() + " is slot " + std::to_string(n % DRV0960_SIGNALS_PER_BLOCK);
}
}  // namespace

// Builds the table in three parts. Most rows hold closures from the helpers above, so calling this
// starts no run of hostsim against devsim; the runs begin as the rows are checked. A few values,
// such as the configuration files' names and count, are taken while the table is built.
Rows tools_rows() {
    const Truth exit_failed = in_help(Tool::Hostsim, R"((\d+) when it took no reply at all)");
    // Shared by the two rows that quote the fall-back. The other arguments of the call are spelled
    // out in the pattern, so changing any of them in the intake breaks these rows too.
    const Truth fall_back_baud = in_source("src/analyser/intake.cpp", R"(Bauset\(serial, (\d+), 8, 1, 0\))");
    const Truth rejected = code(static_cast<int>(analyser::Analysis::Rejected));
    const Truth unit_refused = first_unit_refused(testkit::Gate::FirstUnit);
    const std::vector<RunFile> labels = {{"site.labels", "17 float-voltage V\n"}};
    // The same labels with a CSV file besides. The empty content and the flag say that run.csv
    // comes from hostsim and is to be printed afterwards.
    const std::vector<RunFile> labelled_csv = {{"site.labels", "17 float-voltage V\n"}, {"run.csv", "", true}};
    // Signal 17 is labelled on the third and again on the seventh line, counting the comment and
    // the blank lines. The layout is part of the sample: adding or dropping a line moves these
    // positions.
    const std::vector<RunFile> twice_labelled = {
        {"site.labels", "# signal name unit\n\n17 float-voltage V\n5 module-temperature C\n\n\n17 float-voltage-b V\n"}};
    const std::vector<std::string> one_cycle = {"--cycles", "1"};
    // Device 200's signal 17 is set and then asked for. Two rows, one for the device and one for
    // the value, use this list and so quote a single run.
    const std::vector<std::string> bus_get = plus(kTwoDevices, {"--set", "200:17=52", "--get", "200:17", "--cycles", "2"});
    // The same set-request with JSON output, from which the row takes the label a set-request
    // carries on a bus.
    const std::vector<std::string> bus_set_json = plus(kTwoDevices, {"--set", "200:17=52", "--cycles", "2", "--json"});
    // the pinned identifier list of the two units, against a device that answers another address
    const std::vector<std::string> unanswered = {"--pinned", "--timeout-ms", "50"};

    // In a quotes row the pattern finds the sentence in the named document and its group is the
    // figure, to be compared with what the truth gives. The words around the group tie it to one
    // place, so a reworded sentence needs its pattern changed too. A sentence with two figures has
    // a row for each, with the other figure left open as \d+ or the like.
    Rows rows;
    // clang-format off
    rows.quotes = {
        // ---- docs/development.md: the measuring site, the benchmarks and the build
        {"measuring site's deviceCode", kDevelopment, R"(a realistic site \(deviceCode (\d+), full poll)", in_source("testbed/site/site.h", R"(kDeviceCode = (\d+);)")},
        {"configuration benchmark's first row", kDevelopment, R"(`CMDSend_0960/configuration_file/(\d+)` \(first row\))", benchmark_arg_of(testkit::configuration_files().front().name)},
        {"configuration benchmark's last row", kDevelopment, R"(\(first row\) `/(\d+)` \(last row\))", benchmark_arg_of(testkit::configuration_files().back().name)},
        {"configuration benchmark's first row measured", kDevelopment, R"(`configuration_file/(\d+)` [\d.]+ µs, `/\d+`)", benchmark_arg_of(testkit::configuration_files().front().name)},
        {"configuration benchmark's last row measured", kDevelopment, R"(`configuration_file/\d+` [\d.]+ µs, `/(\d+)` [\d.]+ µs)", benchmark_arg_of(testkit::configuration_files().back().name)},
        {"the test command's aim", kDevelopment, R"(it should take under (\d+) minutes there)", in_source("scripts/test-all.sh", R"(aim_minutes=(\d+))")},
        {"the test command's aim, again", kDevelopment, R"(the run is close to its (\d+) minutes)", in_source("scripts/test-all.sh", R"(aim_minutes=(\d+))")},
        {"CLI11's Debian", kDevelopment, R"(\(Debian (\d+)'s CLI11)", this_debian()},
        {"CLI11's version", kDevelopment, R"(CLI11 ([\d.]+) has no compiled mode)", system_header("/usr/include/CLI/Version.hpp", R"re(#define CLI11_VERSION "([\d.]+)")re")},
        {"instruction counts' compiler", kDevelopment, R"(\(\d{4}-\d\d-\d\d, g\+\+ (\d+), `native` build)", gcc_major()},
        {"fuzz preset's compiler", kDevelopment, R"(built by the `fuzz` preset \(clang (\d+),)", preset_compiler_major("fuzz")},
        {"configuration files walked", kDevelopment, R"(\(the walk of (\d+) names)", code(static_cast<long long>(testkit::configuration_files().size()))},
        {"clearing stores", kDevelopment, R"(cleared in (\d+)-byte stores)", code(static_cast<long long>(platform::kZeroChunk))},
        {"memset's steps", kDevelopment, R"(became `rep stos`, (\d+) bytes an instruction)", rep_stos_step()},
        {"C library's rep stosb", kDevelopment, R"(`rep stosb` above (\d+) KiB)", rep_stosb_threshold_kib()},
        {"trusted writers' list", kDevelopment, R"(clears its (\d+) KiB list of trusted writers)", code(static_cast<long long>(files::kMaxWriters * sizeof(std::uint32_t) / 1024))},
        {"line cycle's bits a character", kDevelopment, R"(count x (\d+) / baud\): the ratio is the host loop's quality, near 1 for)", in_source("bench/line_cycle.sh", R"(\$chars \* (\d+) / \$baud)")},
        {"line cycle's cycles", kDevelopment, R"(hostsim runs (\w+) poll cycles of \w+ units)", word_of(in_source("bench/line_cycle.sh", R"(--full-poll --cycles (\d+))"))},
        {"line cycle's units", kDevelopment, R"(poll cycles of (\w+) units \(`--units)", word_of(in_source("bench/line_cycle.sh", R"(--units (\d+) --full-poll)"))},
        {"paced test's baud, hostsim", kDevelopment, R"(the same paced line at (\d+) baud twice)", in_source("tests/tools/tool_cli_test.cpp", R"re(DEVSIM_PATH, \{"--paced", "--baud", "(\d+)"\})re")},
        {"paced test's baud, C host", kDevelopment, R"(the same paced line at (\d+) baud twice)", in_source("tests/tools/check_readme_loop.sh", R"re(baud="\$\{5:-(\d+)\}")re")},
        {"slow line's baud, hostsim", kDevelopment, R"(with a slow device \((\d+) baud, `--delay-ms \d+`\))", in_source("tests/tools/hostsim_field_test.cpp", R"re(\{"--paced", "--baud", "(\d+)", "--delay-ms", "\d+")re")},
        {"slow line's delay, hostsim", kDevelopment, R"(with a slow device \(\d+ baud, `--delay-ms (\d+)`\))", in_source("tests/tools/hostsim_field_test.cpp", R"re(\{"--paced", "--baud", "\d+", "--delay-ms", "(\d+)")re")},
        {"slow line's baud, C host", kDevelopment, R"(with a slow device \((\d+) baud, `--delay-ms \d+`\))", in_source("tests/tools/CMakeLists.txt", R"(readme-loop-slow (\d+) \d+)")},
        {"slow line's delay, C host", kDevelopment, R"(with a slow device \(\d+ baud, `--delay-ms (\d+)`\))", in_source("tests/tools/CMakeLists.txt", R"(readme-loop-slow \d+ (\d+))")},
        {"the figure's group", kDevelopment, R"(a pattern whose group (\d+) is the figure)", in_source("tests/docs/doc_facts_test.cpp", R"(without_separators\(\(\*m\)\[(\d+)\]\.str\(\)\), truth\))")},
        {"C standards of the header", kDevelopment, R"(checks the public header in (C\d+ to C\d+) and)", header_standards("c")},
        {"C++ standards of the header", kDevelopment, R"(and (C\+\+\d+ to C\+\+\d+), every export with null)", header_standards("c++")},
        {"clears in the table", kDevelopment, R"(flags one instruction pair each, (\d+)-byte clears \|)", code(static_cast<long long>(platform::kZeroChunk))},
        {"checksum's lanes added up", kDevelopment, R"(the lanes added up every (\d+) words)", in_source("src/codec/frame.cpp", R"(kStepsPerFold = (\d+);)")},
        {"longest copied text", kDevelopment, R"(a copied text of up to (\d+) characters and its key)", in_source("src/analyser/read_back.cpp", R"(kLongestText = (\d+);)")},
        {"hex table's entries", kDevelopment, R"(two hex characters a byte through a (\d+)-entry table)", code(static_cast<long long>(codec::detail::kNibble.size()))},
        {"the checked number's group", kDevelopment, R"(a number is checked when it is a row's group (\d+) or)", in_source("tests/docs/doc_facts_test.cpp", R"(checked\.figure\.begin\(\) \+ m->position\((\d+)\))")},

        // ---- docs/field-guide.md: devsim and hostsim
        {"bus counts from", kField, R"(the n-th given \(from (\d+)\) with the realistic site)", bus_counts_from()},
        {"consecutive blocks", kField, R"(\(`--device-code 100 --units 2`: codes (\d+ and \d+)\))", codes_in_json({"--device-code", "100", "--units", "2", "--pinned", "--json"})},
        {"help's status, hostsim", kField, R"(`--help` \(every option, on standard output, exit status (\d+)\))", [] { return std::to_string(run(HOSTSIM_PATH, {"--help"}).second); }},
        {"help's status, devsim", kField, R"(`--help` \(every option, on standard output, exit status (\d+)\))", [] { return std::to_string(run(DEVSIM_PATH, {"--help"}).second); }},
        {"signal set through a request file", kField, R"(A signal set through a request file \((\d+)\) names the file)", code(testkit::kClockSet.signal)},
        {"acknowledged fate", kField, R"(\(`answered Setok:(\d+);SIG017`\))", site_says({}, {"--set", "17=53.5", "--cycles", "1"}, R"(answered Setok:(\d+);SIG017)")},
        {"RTN of a served command", kField, R"(the device answered RTN other than ([0-9A-F]{2}),)", text(hex2(testkit::kRtnOk))},
        {"RTN reason", kField, R"(\| `rtn` \| RTN not ([0-9A-F]{2});)", text(hex2(testkit::kRtnOk))},
        {"unanswered fate's fall-back", kField, R"(the line fell back to (\d+) 8N1 after the last)", fall_back_baud},
        {"health counters' fall-back", kField, R"(the fall-backs to (\d+) 8N1 and the time)", fall_back_baud},
        {"configuration files' block", kField, R"(a configuration file and no block of own index (\d+),)", code(testkit::kConfigurationIndex)},
        {"get answer", kField, R"(\(`SIG017: ([\d.]+)`; on a bus)", site_says({}, {"--get", "17"}, R"((?:^|\n)SIG017: ([\d.]+)\n)")},
        {"get answer on a bus, device", kField, R"(on a bus `(\d+):SIG017: [\d.]+`)", site_says(kBus, bus_get, R"((?:^|\n)(\d+):SIG017: [\d.]+\n)")},
        {"get answer on a bus, value", kField, R"(on a bus `\d+:SIG017: ([\d.]+)`)", site_says(kBus, bus_get, R"((?:^|\n)\d+:SIG017: ([\d.]+)\n)")},
        {"labelled get answer", kField, R"(`SIG017 float-voltage: ([\d.]+) V`)", site_says({}, {"--get", "17", "--labels", "site.labels"}, R"(SIG017 float-voltage: ([\d.]+) V)", labels)},
        {"tag of the battery set", kField, R"re(the tag's type differs: `"(\d{4})"` for)re", tag_of(3)},
        {"battery set on the line", kField, R"re(the tag's type differs: `"\d{4}"` for `"(\d{4})"`)re", wire_of(3)},
        {"set-request's label", kField, R"(`label` \(`(\d+)`, or `\d+:\d+` on a bus\))", site_says({}, {"--set", "17=53.5", "--cycles", "1", "--json"}, R"re("label": ?"([^"]+)"[^\n]*"record": ?"set_request")re")},
        {"set-request's label on a bus", kField, R"(`label` \(`\d+`, or `(\d+:\d+)` on a bus\))", site_says(kBus, bus_set_json, R"re("label": ?"([^"]+)"[^\n]*"record": ?"set_request")re")},
        {"identifier list's refusing unit", kField, R"(the identifier list \(0xD047\) in a unit-(\d+) block)", unit_refused},
        {"read-backs' unit", kField, R"(in a block that is not unit (\d+) of own index \d+, and)", unit_let_in(testkit::Gate::ConfigurationBlock)},
        {"read-backs' own index", kField, R"(in a block that is not unit \d+ of own index (\d+), and)", code(testkit::kConfigurationIndex)},
        {"set replies nothing decodes", kField, R"(the reply to signal (\d+'s and \d+'s) set command \(0x8049\))", signals_of_refused_set_replies()},
        {"set replies by design", kField, R"(\(signal (\d+'s and \d+'s) set command is by design\))", signals_of_refused_set_replies()},
        {"unit 1's cost", kField, R"(the cost of unit (\d+)'s on the line)", unit_refused},
        {"unit 1's result", kField, R"(on the line: "Result (\d+) is normal for unit \d+")", rejected},
        {"unit 1's result's unit", kField, R"re(on the line: "Result \d+ is normal for unit (\d+)")re", unit_refused},
        {"reply before its line time", kField, R"(\(the end is the CR; ([\d.]+) ms when the reply came before)", site_says({}, {"--pinned"}, R"(, end ([\d.]+) ms\])")},
        {"line failed", kField, R"(devsim stopped: exit status (\d+)\))", exit_failed},
        {"no reply taken, exchanges", kField, R"("no reply was taken in (\d+) exchanges: \d+ missed)", site_says({"--address", "5"}, unanswered, R"(no reply was taken in (\d+) exchanges)")},
        {"no reply taken, misses", kField, R"("no reply was taken in \d+ exchanges: (\d+) missed)", site_says({"--address", "5"}, unanswered, R"(no reply was taken in \d+ exchanges: (\d+) missed)")},
        {"trace positions' origin", kField, R"(character position counted from `~` = (\d+),)", site_says({}, {"--pinned", "--trace"}, R"(character positions from ~ = (\d+)\))")},
        {"fullPoll of the whole cycle", kField, R"(whole poll cycle \(fullPoll (\d+)\))", in_help(Tool::Hostsim, R"(fullPoll (\d+): the whole poll cycle)")},
        {"fullPoll of the identifier list", kField, R"(as a host configured with fullPoll (\d+) does)", in_help(Tool::Hostsim, R"(fullPoll (\d+): ask only the identifier list)")},
        {"interrupted replay's status", kField, R"(an interrupted run with (\d+) \+ the signal's number)", in_help(Tool::Hostsim, R"((\d+) \+ the signal's number)")},
    };
    // Here the last member is given the quoted text itself and returns an empty string if it
    // holds, or else what is wrong. This suits samples and bad values, where the document's own
    // words are the input and there is no single right figure to compute.
    rows.examples = {
        {"bad baud rates", kField, R"(not one of \d+ to \d+ \(`--baud ([^`]+)`, `--baud [^`]+`\))", refused_by(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--line", "/dev/null"}, "--baud")},
        {"bad baud rates", kField, R"(not one of \d+ to \d+ \(`--baud [^`]+`, `--baud ([^`]+)`\))", refused_by(DEVSIM_PATH, {}, "--baud")},
        {"no cycles", kField, R"(\), `--cycles (\d+)`, `--units` outside)", refused_by(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--line", "/dev/null"}, "--cycles")},
        {"a fault count of 0", kField, R"(an unknown fault name or a fault count of (\d+)\.)", [](const std::string& count) {
             // The document quotes only the count, while the option needs a fault name with it, so
             // 0 is tried as "silence:0". refused_by then looks for that whole text in the
             // message, not just for the digit.
             return refused_by(DEVSIM_PATH, {}, "--fault")("silence:" + count);
         }},
        {"labelled view line", kField, R"(in the view \(`([^`]+)`\), in JSON)", said_in_run({}, plus(one_cycle, {"--labels", "site.labels"}), labels)},
        {"labelled CSV column", kField, R"(in the `--csv` header \(`([^`]+)`:)", said_in_run({}, plus(one_cycle, {"--labels", "site.labels", "--csv", "run.csv"}), labelled_csv)},
        {"CSV columns on a bus", kField, R"(headed with its device and identifier \(`([^`]+)`, `[^`]+`;)", said_in_run(kBus, plus(kTwoDevices, {"--units", "2", "--pinned", "--csv", "run.csv"}), {{"run.csv", "", true}})},
        {"CSV columns on a bus", kField, R"(headed with its device and identifier \(`[^`]+`, `([^`]+)`;)", said_in_run(kBus, plus(kTwoDevices, {"--units", "2", "--pinned", "--csv", "run.csv"}), {{"run.csv", "", true}})},
        {"a label given twice", kField, R"(is refused before anything is sent: `([^`]+)`, exit status)", said_in_run({}, {"--labels", "site.labels"}, twice_labelled)},
        {"exchange line's times", kField, R"(from the moment the request had left the line, `([^`]+)`)", said_in_run({}, {"--pinned"}, {}, true)},
        {"a stale block", kField, R"(shown `STALE` with the age of its values \(`([^`]+)`\))", said_in_run({"--mute", "2"}, {"--watch", "--cycles", "2", "--units", "1", "--timeout-ms", "50"}, {}, true)},
        {"a device that did not answer", kField, R"(a device that took no reply in the last cycle \(`([^`]+)`\))", said_in_run({}, plus(kTwoDevices, {"--check", "--timeout-ms", "50"}))},
        {"a named set-request on a bus", kField, R"(\((`--set \d+:[\w-]+=[\d.]+`: that name's signal of device \d+)\))", named_set_goes_to},
        {"alarms in the CSV file", kField, R"(states as their codes, alarms as (\d+/\d+), clocks as seconds)", csv_alarm_cells},
        {"a walked record", kField, R"(each record's position, length and counts \(`([^`]+)`\))", said_in_run({}, plus(one_cycle, {"--trace"}))},
        {"codes hostsim refuses", kField, R"(units digit is \d+ to \d+ \(`(\d+)`: such a block)", refused_by(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--line", "/dev/null"}, "--device-code")},
        {"codes hostsim refuses", kField, R"(an address above \d+ \(`(\d+)`:)", refused_by(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--line", "/dev/null"}, "--device-code")},
        {"codes hostsim refuses", kField, R"(a code below \d+ \(`(\d+)` names no unit\))", refused_by(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--line", "/dev/null"}, "--device-code")},
        {"a signal of the second block", kField, R"(so (signal \d+ is slot \d+) of the second block)", slot_of_second_block},
        {"a CSV column on a bus", kField, R"(CSV columns \(`([^`]+)`\) and recordings)", said_in_run(kBus, plus(kTwoDevices, {"--units", "2", "--pinned", "--csv", "run.csv"}), {{"run.csv", "", true}})},
        {"devices answered", kField, R"(\| `OK - (\d+ of \d+ device\(s\) answered),)", said_in_run({}, {"--check"})},
    };
    // These figures cannot be worked out again by a test, so the pattern spells the figure itself
    // and the last member names what measured it. After a new measurement the document and the
    // pattern have to change together. Parts left open, such as \d+ or [\d,]+, are numbers that
    // are not measured results of that row.
    rows.measured = {
        // ---- docs/development.md
        {"benchmark medians", kDevelopment, R"(medians of 5 repetitions\))", "bench_0960"},
        {"idle call's ratio", kDevelopment, R"(`x_existence_tests` 1\.06 \(the aim: at most 1\.25\))", "bench_0960"},
        {"configuration file costs", kDevelopment, R"(`configuration_file/\d+` 46\.4 µs, `/\d+` 122 µs)", "bench_0960"},
        {"instruction counts' environment", kDevelopment, R"(an environment of 47 variables\))", "bench/callgrind_cycle.sh"},
        {"instruction counts, every call building the paths", kDevelopment, R"(\| 13,400 \| about 25,000 \(one figure for both\) \|)", "bench/callgrind_cycle.sh"},
        {"instruction counts, descriptor kept", kDevelopment, R"(\| 10,850 \| 21,831 \| 25,064 \|)", "bench/callgrind_cycle.sh"},
        {"instruction counts, one row type", kDevelopment, R"(\| 11,186 \| 22,166 \| 25,403 \|)", "bench/callgrind_cycle.sh"},
        {"instruction counts, absent files by their test", kDevelopment, R"(\| 5,012 \| 13,503 \| 16,643 \|)", "bench/callgrind_cycle.sh"},
        {"instruction counts, the plug-in's own system call", kDevelopment, R"(\| 2,940 \| 11,398 \| 14,542 \|)", "bench/callgrind_cycle.sh"},
        {"instruction counts now", kDevelopment, R"(\| now \| 2,728 \| 7,098 \| 8,887 \|)", "bench/callgrind_cycle.sh"},
        {"the C library's syscall()", kDevelopment, R"(`syscall\(\)`, 15 instructions and a call each)", "bench/callgrind_cycle.sh"},
        {"where the idle call goes", kDevelopment, R"(`CMDSend_0960`'s 2,728 go)", "bench/callgrind_cycle.sh"},
        {"where the existence tests go", kDevelopment, R"(existence tests about 760 \(the walk of \d+ names 470, the two of the clock and key files about 290 )", "bench/callgrind_cycle.sh"},
        {"where the OWNID line goes", kDevelopment, R"(the `OWNID` line 612 \(of it the one pass over the environment 485\), handing the call's lines to stdio 176, clearing the [\d,]+-byte receive area 327, the poll request 340 \(of it clearing the [\d,]+-byte transmit area 81\))", "bench/callgrind_cycle.sh"},
        {"where the flags go", kDevelopment, R"(clock check 165, the \d+ set-request flags 162\.)", "bench/callgrind_cycle.sh"},
        {"the pass over the environment", kDevelopment, R"(The pass is about 330 instructions for the 47 entries and 155 for comparing)", "bench/callgrind_cycle.sh"},
        {"a small environment", kDevelopment, R"(the idle call is 2,502 and the exchanges 6,642 and 8,427\.)", "bench/callgrind_cycle.sh"},
        {"where the analysis goes, a reply", kDevelopment, R"(134,694 over the cycle, 6,122 a reply\))", "bench/callgrind_cycle.sh"},
        {"where the analysis goes, its lines", kDevelopment, R"(about 1,070 a reply \(485 of it the pass over the environment, the rest about 145 a line: [^)]*\), handing them to stdio 176 a call)", "bench/callgrind_cycle.sh"},
        {"where the analysis goes, its parts", kDevelopment, R"(the result texts about 24,000 over the cycle \(about 90 a piece: [^;]*, where the builder's formatter took about 400\); the decoding of the identifier list 17,300 \([^)]*, 8\.6 instructions a byte [^)]*\) and of the two read-backs 36,500 with their texts; the checksum 14,100 \(1\.4 instructions a character\))", "bench/callgrind_cycle.sh"},
        {"both sites below 10,000", kDevelopment, R"(Both sites' average exchange is now below 10,000 \(7,098 and 8,887\))", "bench/callgrind_cycle.sh"},
        {"line cycle's machine", kDevelopment, R"(\(15 cores shared, load average 15 to 20\))", "bench/line_cycle.sh"},
        {"line cycle at 1200", kDevelopment, R"(\| 1200 \| [\d.]+ s \| 83\.00 s \| 1\.009 \|)", "bench/line_cycle.sh"},
        {"line cycle at 19,200", kDevelopment, R"(\| 19,200 \| [\d.]+ s \| 5\.34 s \| 1\.040 \|)", "bench/line_cycle.sh"},
        {"line cycle with the old wait", kDevelopment, R"(at least \d+ ms; 20 ms before, which made the cycle 1\.088 at 9600 and 1\.17 at 19,200\))", "bench/line_cycle.sh"},
        {"turnaround", kDevelopment, R"(2 to 5 ms an exchange on a loaded machine)", "bench/line_cycle.sh"},
        {"line cycle at 19,200, more runs", kDevelopment, R"(at 19,200 baud three more runs of `bench/line_cycle\.sh` on the same x86-64 machine \(\d{4}-\d\d-\d\d\) measured 1\.016 to 1\.06\.)", "bench/line_cycle.sh"},
        {"line cycle on two kept cores", kDevelopment, R"(four runs at 19,200 baud measured 1\.013 to 1\.014 \(a cycle of 5\.21 s\))", "bench/line_cycle.sh"},

        // ---- docs/field-guide.md
        {"watch soak", kField, R"(in a soak of 3,600 cycles against devsim)", "hostsim --watch"},
        {"watch soak's figures", kField, R"(5,928 kB after 3 and after 30 cycles and 5,924 kB after 300, 1,000 and 3,000 \(33 s on a pseudo-terminal\))", "hostsim --watch"},
        {"report soak's figures", kField, R"(5,920 kB after 3 cycles, 7,012 kB after 1,000, 7,064 kB after 3,000\.)", "hostsim --watch"},
        {"report size's watch", kField, R"(a watch of 3,600 cycles \(an hour at a cycle a second\))", "hostsim --watch"},
    };
    // clang-format on
    return rows;
}

}  // namespace doc_facts
