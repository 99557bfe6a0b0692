// What README.md and docs/*.md quote, one row a figure: the document, a pattern that finds the
// figure in its sentence (group 1; the text is matched with every run of white space as one
// space, and thousands separators do not count) and where the truth comes from. When a document
// is reworded, mend the pattern of the row the failure names; when the code changes, the document.
#include "docs/documents.h"
#include "docs/rows.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstddef>
#include <ctime>
#include <limits>
#include <utility>

#include "Lithium_Battey.h"
#include "analyser/decoder.h"
#include "devsim/site.h"
#include "tools/cli_checks.h"
#include "diagnostics/diagnostics.h"
#include "files/request_claim.h"
#include "files/request_files.h"
#include "files/request_folder.h"
#include "files/trusted_writers.h"
#include "files/write_file.h"
#include "platform/file_status.h"
#include "scheduler/request.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"
#include "testkit/frame.h"
#include "testkit/intake.h"
#include "testkit/set_commands.h"

namespace doc_facts {

namespace {

// The rows for the serial settings match the text of this source, so its spacing, the variable t
// and the one-line form of the cases are part of their patterns, and reformatting it can lose a
// row. The row for the fewest data bits fits any case that sets a CS size and so counts on the
// lowest one standing first; the row for the most finds its case by the default that follows it.
constexpr const char* kSerialLine = "tools/serial/serial_line.cpp";
// The speed of the rows that quote times at 9600 baud. At ten bits a character one character takes
// 10 / 9600 s, which the rows quote in milliseconds with two decimals as 1.04. Rows about another
// speed pass their own number to the helpers below.
constexpr double kBaud = 9600;
// One size stands behind the rows on the receive area, the longest frame of a replay and the
// single time limit for a whole reply. That limit is the first-byte time-out plus the wire time of
// a full area: 500 ms and 960 bytes at 9600 baud would give 0.5 + 1.0 = 1.50 s.
constexpr long kReceive = DRV0960_RECEIVE_AREA_SIZE;

// The number as the documents write it in words.
Truth word(long n) {
    // The index is the number itself, so the words must stay in order and without a gap. There are
    // 21 of them, for 0 to 20, and the range test below relies on exactly that.
    static const char* const words[] = {"zero",     "one",     "two",     "three",     "four",     "five",     "six",
                                        "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
                                        "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
    // A number outside 0 to 20 comes out in digits, 21 as "21" and -1 as "-1", instead of reading
    // past the table. The choice is made as soon as word is called, so the caller must already
    // have its count while the rows are being built.
    return text(n >= 0 && n <= 20 ? words[n] : std::to_string(n));
}

// A second count of the signed 32-bit range as a UTC date.
Truth utc_date(long long seconds) {
    // The work waits until the returned Truth is called. The two ends of the range give 1901-12-13
    // 20:45:52 and 2038-01-19 03:14:07, and -1 gives 1969-12-31 23:59:59, the second before the
    // epoch.
    return [seconds] {
        // A count within signed 32 bits fits a time_t of 32 bits as well as one of 64, so the cast
        // changes no value that the rows pass.
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        // The UTC conversion keeps the answer independent of the time zone of the machine that
        // runs the check; a local one would shift it by the zone's offset. It fills the tm given
        // here and not a buffer shared by the whole process.
        gmtime_r(&t, &tm);
        // The format below gives 19 characters and a closing zero for a year of four digits, which
        // covers 1901 to 2038. A much wider range would need both this size and the four-digit
        // year in the rows' patterns looked at again.
        char s[32];
        std::strftime(s, sizeof s, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(s);
    };
}

// The rows take the default that hostsim itself announces, so a document and the tool's help
// cannot drift apart unnoticed. The number is passed on as it stands, without a unit: the same
// helper serves the retries, which are a count, and the line speed.
Truth help_ms(const char* option) { return help_default(Tool::Hostsim, option); }

// Picks one figure out of the measured poll cycle. The parameter is a plain function pointer, so
// the lambdas given to it can capture nothing and must return exactly long; that is why the ones
// for exchanges and refusals cast their result.
Truth cycle(long (*pick)(const CycleOnTheLine&)) {
    // The cycle is asked for when the row is checked and not when it is listed, so building the
    // table does not depend on it.
    return [pick] { return std::to_string(pick(cycle_on_the_line())); };
}

// Turns a count of characters into the seconds it takes on the line, with a fixed number of
// decimals. At ten bits a character 960 characters at 9600 baud give 1 s, written 1.00 with two
// decimals. The decimals must be those the document prints, as the rows choose two for a single
// reply and one for the cycle in the contract.
Truth wire(Truth chars, double baud, int decimals) {
    // The count is moved into the lambda, so the new Truth owns what it needs. Rows are checked
    // after quotes() has returned, when a reference to one of its locals would no longer be valid.
    return [chars = std::move(chars), baud, decimals] {
        // rounded gives a Truth of its own, so the closing pair of brackets calls it at once to
        // get the text that this lambda must return.
        return rounded(wire_seconds(static_cast<double>(as_number(chars)), baud), decimals)();
    };
}

// A limit of the tools that the shell scripts keep, in KiB.
Truth kib(Truth bytes) {
    // The scripts write their limit in bytes. The division drops a remainder: 65536 gives 64, but
    // 65535 gives 63, so a limit that is no multiple of 1024 is quoted rounded down.
    return [bytes = std::move(bytes)] { return std::to_string(as_number(bytes) / 1024); };
}

// Counts the station's device identifiers from the table of configuration files, for the field
// guide, which writes the number as a word. Beyond twenty, word would answer in digits and the
// guide would have to do the same.
long devids() {
    long n = 0;
    // Searching backwards from position 0 can find the text only at the very start, so this is a
    // test for a prefix: set_DEVID1 and set_DEVID20 count, while a name with set_DEVID further in
    // does not.
    for (const auto& f : testkit::configuration_files()) n += f.name.rfind("set_DEVID", 0) == 0 ? 1 : 0;
    return n;
}

// What hostsim waits for the byte after a CR when not told, in whole milliseconds: two character
// times at 8N1, rounded up, and never below its floor.
Truth after_cr_whole_ms(Truth floor, long baud) {
    // The floor comes from hostsim's help and is read when the row is checked; the speed is fixed
    // when the row is written. The contract quotes the outcome for four speeds, the last of them
    // being the one from which the floor takes over.
    return [floor = std::move(floor), baud] {
        // Adding baud - 1 before the integer division rounds up, because a wait cut short could
        // miss the byte. At 1200 baud it is 21199 / 1200 = 17 for a true 16.67 ms, at 9600 it is
        // 29599 / 9600 = 3 for 2.08 ms, and at 38400 it is 1, where a higher floor wins. The type
        // is named because the two arguments differ in theirs.
        return std::to_string(std::max<long long>((2 * 10 * 1000 + baud - 1) / baud, as_number(floor)));
    };
}

// The same time as wire gives, but in milliseconds, for figures too small to quote in seconds.
Truth wire_ms(Truth chars, double baud, int decimals) {
    return [chars = std::move(chars), baud, decimals] {
        // The factor of 1000 is applied before the rounding. For 24 characters at 9600 baud that
        // gives 25 ms; seconds rounded to two decimals and multiplied afterwards would give 30.
        return rounded(1000 * wire_seconds(static_cast<double>(as_number(chars)), baud), decimals)();
    };
}

// The characters of a configuration command on the line: the file's code and its whole value field.
std::size_t command_chars(const testkit::ConfigurationFile& f) { return testkit::kFrameOverhead + 2 * (1 + testkit::value_bytes(f)); }

// The length on the line of the command for one configuration file, found by its exact name. The
// caller turns it into a Truth at once, so the search runs while the rows are built.
std::size_t configuration_command(const std::string& name) {
    for (const auto& f : testkit::configuration_files())
        if (f.name == name) return command_chars(f);
    // A name that is not in the table gives 0. No command has that length, since command_chars
    // adds at least two characters for the file's code, so a renamed file shows up as a figure
    // that disagrees with the document.
    return 0;
}

// The greatest command_chars over the configuration files, or 0 if there are none. The development
// guide quotes the number, and longest_configuration_files uses it to find which files reach it.
std::size_t longest_configuration_command() {
    std::size_t most = 0;
    for (const auto& f : testkit::configuration_files()) most = std::max(most, command_chars(f));
    return most;
}

// The files whose command is the longest, as "a and b".
Truth longest_configuration_files() {
    // Works out the names from the table, so a file that becomes as long as the longest, or
    // longer, changes the answer without a change here.
    return [] {
        std::vector<std::string> names;
        // Files that tie are all kept, in the order of the table. The back quotes are part of the
        // name here because the document's pattern captures them too; without them the two texts
        // would differ. The maximum is worked out anew for each file, which costs little on a
        // short list.
        for (const auto& f : testkit::configuration_files())
            if (command_chars(f) == longest_configuration_command()) names.push_back("`" + f.name + "`");
        std::string out;
        // The separator goes in front of a name: nothing before the first, " and " before the last
        // and a comma before those between. One name stands alone, two give "`a` and `b`", three
        // give "`a`, `b` and `c`". The first test must come first, or a single name, being also
        // the last, would begin with " and ".
        for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return out;
    };
}

// A poll request with its INFO of one byte.
std::size_t poll_request_length() { return testkit::kFrameOverhead + 2; }

// The default of mutate.py's --workers, a number or the name of the constant that holds it.
Truth mutation_workers_default() {
    // The default takes up to two look-ups in the script, the second depending on what the first
    // finds, so one pattern given to in_source cannot express it.
    return derived([] {
        // Word characters cover both forms, a number and a name. They also mean that the name can
        // go into the next pattern as it is, with no character that a regular expression would
        // read specially.
        std::string given = in_source("scripts/mutate.py", R"re("--workers", type=int, default=(\w+))re")();
        // Text made of digits alone is the answer itself: default=4 ends here with "4". A single
        // other character makes it a name to be looked up.
        if (given.find_first_not_of("0123456789") == std::string::npos) return given;
        // The line break in front ties the name to the start of a line. For default=MAX_WORKERS
        // the pattern asks for a line that begins with MAX_WORKERS = and a number, so neither an
        // indented use nor a longer name that ends the same way is taken for the definition. The
        // definition must therefore not be the script's first line.
        return in_source("scripts/mutate.py", "\n" + given + R"( = (\d+))")();
    });
}

// The text is the header's macro as this test was compiled, so the packaging guide is held to the
// header that the build used.
Truth version() { return text(LITHIUM_BATTEY_VERSION); }

// The two overloads let a row name the outcome, while the document quotes the number that a host
// program receives. Renumbering an enumerator therefore fails the rows that quote it, instead of
// leaving the contract with the old number.
Truth result(scheduler::Sent s) { return code(static_cast<int>(s)); }
Truth result(analyser::Analysis a) { return code(static_cast<int>(a)); }

// Writes permission bits the way chmod takes them, with a leading zero. For 0640 the three shifts
// and masks give 6, 4 and 0, hence "0640"; std::to_string on the whole number would give 416. Bits
// above the lowest nine are dropped.
std::string octal(unsigned mode) { return "0" + std::to_string(mode >> 6 & 7) + std::to_string(mode >> 3 & 7) + std::to_string(mode & 7); }

// "third" for 3, for the missed reply that brings the fall-back.
Truth ordinal(Truth n) {
    // Takes a Truth and not a number, since the count is read out of a source file and is known
    // only when the row is checked.
    return [n = std::move(n)] {
        static const char* const words[] = {"zeroth", "first", "second", "third", "fourth", "fifth", "sixth"};
        const long long v = as_number(n);
        // The words reach from 0 to 6; a number outside that range keeps its digits, 7 becoming
        // "7th". The bounds must follow the length of the table above, or the index would run past
        // it.
        return std::string(v >= 0 && v <= 6 ? words[v] : std::to_string(v) + "th");
    };
}

// Shifts a figure by a constant, for sentences that quote a sum or the number after a limit. If
// the source allows 2 missed replies, plus 1 gives 3, the one that ordinal calls the third. The
// longest request adds a separator, a value of 99 characters and a two-character line end, 1 + 99
// + 2 = 102, to the key's length.
Truth plus(Truth n, long long k) {
    return [n = std::move(n), k] { return std::to_string(as_number(n) + k); };
}

// A test on one signal of the map, handed to map_signals to list the signals that receive a time.
// Each signal must have a "writes" list, and each entry looked at must have a decoding with a
// type, because at() throws when a key is absent.
bool writes_a_clock(const nlohmann::json& s) {
    // One write of the clock type is enough, and the search stops there. A signal with an empty
    // list falls through to false.
    for (const auto& w : s.at("writes"))
        if (w.at("decoding").at("type") == "clock") return true;
    return false;
}

}  // namespace

// Names the figures that several rows share, then lists the rows by document. Some figures are
// worked out while the list is built, such as sizes and constants, and others only when their
// Truth is called, such as those from the poll cycle. A pattern needs enough of its sentence to
// fit one place: where two numbers stand side by side, one row captures the first and its twin the
// second, each leaving the other as \d+. Names repeat between documents, so a row is known by
// both.
std::vector<Quote> quotes() {
    // Shared so that the contract's example loop, its prose and the field guide are all held to
    // one source. Rows that calculate with such a value capture it by copy, because they are
    // called after this function has ended.
    const Truth timeout = help_ms("--timeout-ms"), gap = help_ms("--gap-ms");
    const Truth retries = help_ms("--retries");
    // The site is left to the default of reply_chars. The development guide's row for the
    // measuring site passes devsim::Site::full_size() instead, so the documents may rightly quote
    // two lengths for the same command.
    const Truth d58c = [] { return std::to_string(reply_chars(0xD58C)); };
    // The characters of the whole cycle, from which the rows derive its wire time at 1200, 9600
    // and 19200 baud. It is also the whole of which the refused replies are quoted as a
    // percentage.
    const Truth total = cycle([](const CycleOnTheLine& c) { return c.total(); });
    const Truth exchanges = cycle([](const CycleOnTheLine& c) { return static_cast<long>(c.exchanges); });
    const Truth refused = cycle([](const CycleOnTheLine& c) { return static_cast<long>(c.refused); });
    // Derived from the other two, so the three figures cannot contradict each other: 44 exchanges
    // with 3 refused leave 41 taken, which is also what the recorded run in measured() says.
    const Truth taken = cycle([](const CycleOnTheLine& c) { return static_cast<long>(c.exchanges - c.refused); });
    // Counts the request files by name. It serves both the paths that a call builds and the
    // existence tests of an idle call, so a new request file moves these figures in the contract
    // and the development guide together.
    const Truth existence_tests = code(static_cast<long long>(testkit::request_file_names().size()));
    // The size check's own limit is read from its script, so raising it there fails the rows in
    // the packaging and the development guide until both are reworded.
    const Truth board_kib = kib(in_source("bench/library_size.sh", R"(limit=(\d+))"));
    // Kept as text from end to end, because a library version is not a decimal number: read as
    // one, 2.4 and 2.40 would be the same.
    const Truth plugin_glibc = in_source("scripts/package.sh", R"re(libLithium_Battey\.so" ([0-9.]+))re");
    // The exit statuses are found by the words beside them in hostsim's help. Rewording the help
    // can therefore lose a status here although its number is unchanged, and then the pattern has
    // to follow the help.
    const Truth exit_bad = in_help(Tool::Hostsim, R"((\d+) for bad arguments)");
    const Truth exit_failed = in_help(Tool::Hostsim, R"((\d+) when it took no reply at all)");
    const Truth exit_strict = in_help(Tool::Hostsim, R"((\d+) where a --strict replay stops)");
    const Truth exit_unacknowledged = in_help(Tool::Hostsim, R"((\d+) when a set-request or request file ended otherwise)");
    // The statuses after a signal are read as finished numbers, while the rows that quote a sum
    // read its base from the same help. With the usual base of 128, SIGINT, number 2, gives 130
    // and SIGTERM, number 15, gives 143; nothing here adds them up.
    const Truth exit_sigint = in_help(Tool::Hostsim, R"(after SIGINT \((\d+)\))");
    const Truth exit_sigterm = in_help(Tool::Hostsim, R"(SIGTERM \((\d+)\))");
    // The part that excludes line breaks holds the match to the option's own line, so a minimum
    // given for another option further down cannot be taken for this one. The value is both quoted
    // as it stands and used as the floor in after_cr_whole_ms.
    const Truth after_cr_floor = in_help(Tool::Hostsim, R"(--after-cr-ms [^\n]*two character times at the line's speed, at least (\d+)\))");
    // Serves the contract's example of a slow line, where both the time of the command and the
    // start of its reply are derived from this length, the latter by adding the 0.4 s turnaround
    // that the sentence assumes.
    const Truth devid_command = code(static_cast<long long>(configuration_command("set_DEVID1")));
    const Truth poll_request_chars = code(static_cast<long long>(poll_request_length()));
    const Truth set_request_flags = [] {
        long flags = 0;
        // Each rung contributes as many flags as it has units, so the sum and not the number of
        // rungs is quoted: rungs with 2, 1 and 3 units make 6 flags. A rung added to the table
        // raises the figure by its units.
        for (const testkit::SetRung& r : testkit::kSetRungs) flags += r.units;
        return std::to_string(flags);
    };
    // The constant is defined in a .cpp file and is read from its text. The pattern ends in the
    // semicolon, so it fits a plain number only; writing the value as an expression would lose the
    // rows on the key and on the longest request.
    const Truth key_length = in_source("src/scheduler/clock_and_key.cpp", R"(kKeyLength = (\d+);)");
    // Read from the source text in the same way, and bound by the same form: a plain number
    // followed by a semicolon.
    const Truth mode_nothing = in_source("src/scheduler/scheduler.cpp", R"(kModeNothing = (\d+);)");
    // The large site, for the development guide's measuring figures. Only its sizes are used, and
    // they are read while the table is built, so no row keeps a reference to this local; the row
    // that needs the site later makes its own.
    const devsim::Site full = devsim::Site::full_size();
    // The site of the field guide's description. The guide writes its numbers of units and modules
    // in words, so these sizes go through word and turn to digits above twenty.
    const devsim::Site realistic = devsim::Site::realistic();

    // clang-format off
    std::vector<Quote> rows = {
        // ---- README.md
        {"README concurrent updates", kReadme, R"(make ([\d,]+) updates)", in_source("tests/scheduler/concurrent_requests_test.cpp", R"(CONCURRENT_UPDATES"\);\s*const int n = .*: (\d+);)")},
        {"README CMake version", kReadme, R"(\*\*What they need\*\*: CMake ([\d.]+))", in_source("CMakeLists.txt", R"(cmake_minimum_required\(VERSION ([0-9.]+)\))")},

        // ---- docs/host-contract.md: records
        {"DeviceBlock size", kContract, R"(one `DeviceBlock` \(([\d,]+) bytes)", code(sizeof(DeviceBlock))},
        {"resultText size", kContract, R"(`resultText` buffer of at least ([\d,]+) bytes)", code(DRV0960_RESULT_TEXT_SIZE)},
        {"resultText bound", kContract, R"(never pass the ([\d,]+) bytes of `resultText`)", code(DRV0960_RESULT_TEXT_SIZE)},
        {"signalId size", kContract, R"(\((\d+) bytes per signal, `SIGNAL_ID)", code(DRV0960_SIGNAL_ID_SIZE)},
        {"signalId read at most", kContract, R"(reads at most (\d+) bytes\))", code(DRV0960_SIGNAL_ID_SIZE)},
        {"signalId without zero", kContract, R"(or (\d+) characters without one)", code(DRV0960_SIGNAL_ID_SIZE)},
        {"signalId in acknowledgement", kContract, R"(at most to the (\d+) bytes of its field)", code(DRV0960_SIGNAL_ID_SIZE)},
        {"unit address top", kContract, R"(unit address A \(1 to (\d+))", in_help(Tool::Hostsim, R"(address 1 to (\d+))")},
        {"receive area", kContract, R"(the reply \(at most ([\d,]+) bytes)", code(kReceive)},
        {"receive area in the loop", kContract, R"(port->receiveArea, (\d+),)", code(kReceive)},
        {"receive area drained", kContract, R"(n < (\d+) && read_byte\(fd, &c)", code(kReceive)},
        {"receive area waited for", kContract, R"(at most one reply's ([\d,]+) bytes)", code(kReceive)},
        {"receive length cut", kContract, R"(A receive length above ([\d,]+))", code(kReceive)},
        // the results
        {"nothing to send", kContract, R"(Result: (\d+) nothing to send)", result(scheduler::Sent::Nothing)},
        {"request sent", kContract, R"(nothing to send, (\d+) a poll/clock/key request)", result(scheduler::Sent::Request)},
        {"set command sent", kContract, R"(a poll/clock/key request, (\d+) a set or configuration command)", result(scheduler::Sent::SetCommand)},
        {"sent in the loop", kContract, R"(if \(sent == (\d+) \|\| sent == \d+\))", result(scheduler::Sent::Request)},
        {"set sent in the loop", kContract, R"(if \(sent == \d+ \|\| sent == (\d+)\))", result(scheduler::Sent::SetCommand)},
        {"not this block's", kContract, R"(`DataAnalyse_0960\(block, port, serial, resultText\)` — (\d+) not this block's)", result(analyser::Analysis::NotOurs)},
        {"taken", kContract, R"(not this block's reply, (\d+) taken)", result(analyser::Analysis::Taken)},
        {"rejected", kContract, R"(\d taken, (\d+) rejected, \d no frame)", result(analyser::Analysis::Rejected)},
        {"no frame", kContract, R"(rejected, (\d+) no frame)", result(analyser::Analysis::NoFrame)},
        {"too many missed", kContract, R"(no frame, (\d+) too many missed replies)", result(analyser::Analysis::SerialFallback)},
        {"fall-back in the loop", kContract, R"(r == (\d+) \|\| attempt)", result(analyser::Analysis::SerialFallback)},
        {"fall-back result", kContract, R"(\(result (\d+) on the \w+ missed reply in a row\))", result(analyser::Analysis::SerialFallback)},
        {"fall-back after misses", kContract, R"(on the (\w+) missed reply in a row)", ordinal(plus(in_source("src/analyser/intake.cpp", R"(kMissedRepliesAllowed = (\d+);)"), 1))},
        {"unit 1 result", kContract, R"(\*\*Result (\d+) is normal for unit 1)", result(analyser::Analysis::Rejected)},
        {"unit 1 refuses", kContract, R"(refuses the replies \(result (\d+), a good frame)", result(analyser::Analysis::Rejected)},
        {"unit 1 pinned", kContract, R"(unit 1 gets result (\d+) on every request)", result(analyser::Analysis::Rejected)},
        {"fall-back answer", kContract, R"(when `DataAnalyse_0960` answers (\d+) \(too many)", result(analyser::Analysis::SerialFallback)},
        {"fall-back baud", kContract, R"(reset to (\d+) 8N1 and its)", in_source("src/analyser/intake.cpp", R"(Bauset\(serial, (\d+), 8, 1, 0\))")},
        {"fall-back settings", kContract, R"(as (\d+) baud, 8 data bits, 1 stop bit, parity 0)", in_source("src/analyser/intake.cpp", R"(Bauset\(serial, (\d+), 8, 1, 0\))")},
        {"clock signals", kContract, R"(signals (\d+ and \d+) receive them as seconds)", map_signals(writes_a_clock)},
        {"clock set-request", kContract, R"(\(with signal (\d+)'s `setRequest`\))", code(testkit::kClockSet.signal)},
        {"claims folder mode", kContract, R"(\(made (\d+) with the first claim)", text(octal(platform::kOwnerOnly))},
        {"folder check per folder", kContract, R"(adds at most (\d+) for each folder on the way)", in_source("tests/files/request_sweep_test.cpp", R"(kFolderCheckCalls = (\d+) \*)")},
        {"folder check besides", kContract, R"(for each folder on the way plus (\d+);)", in_source("tests/files/request_sweep_test.cpp", R"(kFolderCheckCalls = \d+ \* \d+ \+ (\d+);)")},
        {"sweeping call", kContract, R"(a sweeping call adds at most (\d+) \()", plus(in_source("tests/files/request_sweep_test.cpp", R"(kSweepCalls = (\d+) \+)"), files::kSweepReadsPerCall)},
        {"sweep reads", kContract, R"(at most (\d+) reads of it of \d+ KiB each)", code(files::kSweepReadsPerCall)},
        {"sweep read size", kContract, R"(reads of it of (\d+) KiB each)", code(static_cast<long long>(files::kSweepBufferBytes / 1024))},
        {"calls per claim", kContract, R"(at most (\d+) for each claim it looks at)", in_source("tests/files/request_sweep_test.cpp", R"(kCallsPerLook = (\d+);)")},
        {"poll cycle turns", kContract, R"(the (\d+)-turn poll cycle)", code(testkit::kExchangesPerCycle)},
        {"poll cycle requests", kContract, R"(a block walks (\d+) requests)", code(testkit::kExchangesPerCycle)},
        {"pinned poll step", kContract, R"(`pollStep` stays (\d+))", code(testkit::kPinnedStep)},
        // the time-outs of the loop, which are hostsim's defaults
        {"first byte time-out", kContract, R"(FIRST_BYTE_MS = (\d+))", timeout},
        {"after CR floor", kContract, R"(AFTER_CR_FLOOR_MS = (\d+))", after_cr_floor},
        {"gap time-out", kContract, R"(GAP_MS = (\d+))", gap},
        {"retries in the loop", kContract, R"(attempt >= (\d+)\) break;)", retries},
        {"retries in the loop's comment", kContract, R"(at least (\d+) retries)", retries},
        {"retries by default", kContract, R"(`--retries N`, (\d+) by default)", retries},
        {"device answers within", kContract, R"(answers well within (\d+) ms)", timeout},
        {"character time", kContract, R"(\(([\d.]+) ms each at 9600 baud, 10 bits a character\))", rounded(1000 * wire_seconds(1, kBaud), 2)},
        {"gap in the time-outs", kContract, R"(a gap of (\d+) ms)", gap},
        {"gap in character times", kContract, R"(\(about (\d+) character times at 9600\))", [gap] { return rounded(static_cast<double>(as_number(gap)) / (1000 * wire_seconds(1, kBaud)), 0)(); }},
        {"longest reply", kContract, R"(0xD58C, the longest of the cycle, is ([\d,]+) characters)", d58c},
        {"longest reply on the wire", kContract, R"(([\d.]+) s on the wire at 9600 baud, so a time-out)", wire(d58c, kBaud, 2)},
        {"time-out before the first byte", kContract, R"(must not be the (\d+) ms to the first byte)", timeout},
        {"single limit's first part", kContract, R"(gives it (\d+) ms \+ [\d,]+ × 10 / baud)", timeout},
        {"single limit's second part", kContract, R"(gives it \d+ ms \+ ([\d,]+) × 10 / baud)", code(kReceive)},
        {"single limit at 9600", kContract, R"(([\d.]+) s at 9600 baud, [\d.]+ s at 38400)", [timeout] { return rounded(static_cast<double>(as_number(timeout)) / 1000 + wire_seconds(kReceive, 9600), 2)(); }},
        {"single limit at 38400", kContract, R"(s at 9600 baud, ([\d.]+) s at 38400)", [timeout] { return rounded(static_cast<double>(as_number(timeout)) / 1000 + wire_seconds(kReceive, 38400), 2)(); }},
        {"byte after the CR at 1200", kContract, R"(whole milliseconds here: (\d+) ms at 1200 baud)", after_cr_whole_ms(after_cr_floor, 1200)},
        {"byte after the CR at 9600", kContract, R"(ms at 1200 baud, (\d+) ms at 9600)", after_cr_whole_ms(after_cr_floor, 9600)},
        {"byte after the CR at 19200", kContract, R"(ms at 9600, (\d+) ms at 19,200)", after_cr_whole_ms(after_cr_floor, 19200)},
        {"byte after the CR floor", kContract, R"(the floor of (\d+) ms from 38,400 up)", after_cr_whole_ms(after_cr_floor, 38400)},
        {"fixed wait's exchanges", kContract, R"(each of a cycle's (\d+) exchanges its length)", exchanges},
        {"fixed wait's cost", kContract, R"(a fixed 20 ms was ([\d.]+) s of a)", [exchanges] { return rounded(20.0 * static_cast<double>(as_number(exchanges)) / 1000, 2)(); }},
        {"fixed wait's cycle", kContract, R"(s of a ([\d.]+) s cycle at 9600 baud)", wire(total, kBaud, 1)},
        {"set_DEVID1 command", kContract, R"(At 1200 baud 8N1 the (\d+)-character configuration command 0xD58D)", devid_command},
        {"set_DEVID1 command's value", kContract, R"(`set_DEVID1` with a (\d+)-character value\) takes)", code(files::kResultSize - 1)},
        {"set_DEVID1 command's time", kContract, R"(value\) takes (\d+) ms; with a device)", wire_ms(devid_command, 1200, 0)},
        {"set_DEVID1 command's reply", kContract, R"(turnaround of 400 ms its reply begins ([\d.]+) s after)", [devid_command] { return rounded(wire_seconds(static_cast<double>(as_number(devid_command)), 1200) + 0.4, 2)(); }},
        {"poll request length", kContract, R"(A poll request of (\d+) characters is on the line)", poll_request_chars},
        {"poll request time", kContract, R"(is on the line (\d+) ms at 9600 baud)", wire_ms(poll_request_chars, kBaud, 0)},
        {"time-out in timeoutDelay", kContract, R"(in milliseconds \((\d+)\))", timeout},
        // what unit 1 refuses on the line
        {"unit list length", kContract, R"(the unit list 0xD0 0x47 \(([\d,]+) characters\))", [] { return std::to_string(reply_chars(0xD047)); }},
        {"network read-back length", kContract, R"(0xD5 0x83 \(([\d,]+)\))", [] { return std::to_string(reply_chars(0xD583)); }},
        {"station read-back length", kContract, R"(0xD5 0x8C \(([\d,]+)\))", d58c},
        {"refused characters", kContract, R"(that is ([\d,]+) of [\d,]+ characters on the line)", cycle([](const CycleOnTheLine& c) { return c.refused_reply_chars; })},
        {"cycle characters", kContract, R"(of ([\d,]+) characters on the line \()", total},
        {"cycle request characters", kContract, R"(\(([\d,]+) of requests)", cycle([](const CycleOnTheLine& c) { return c.request_chars; })},
        {"cycle reply characters", kContract, R"(([\d,]+) of replies\))", cycle([](const CycleOnTheLine& c) { return c.reply_chars; })},
        {"refused share", kContract, R"(\((\d+) %, )", [] { const auto& c = cycle_on_the_line(); return rounded(100.0 * static_cast<double>(c.refused_reply_chars) / static_cast<double>(c.total()), 0)(); }},
        {"refused wire time", kContract, R"(([\d.]+) s of [\d.]+ s at 9600 baud\))", wire(cycle([](const CycleOnTheLine& c) { return c.refused_reply_chars; }), kBaud, 1)},
        {"cycle wire time", kContract, R"(s of ([\d.]+) s at 9600 baud\))", wire(total, kBaud, 1)},
        // the clock
        {"earliest time", kContract, R"(before (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) or after)", utc_date(std::numeric_limits<std::int32_t>::min())},
        {"latest time", kContract, R"(or after (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC)", utc_date(std::numeric_limits<std::int32_t>::max())},
        // request files
        {"request value length", kContract, R"(up to the line end \(at most (\d+) characters\))", code(files::kResultSize - 1)},
        {"request folder setting", kContract, R"(A setting longer than (\d+) bytes is unusable)", code(files::kMaxFolderLength)},
        {"configuration files", kContract, R"(`set_DEVID20` \((\d+) files\))", code(static_cast<long long>(testkit::configuration_files().size()))},
        {"writers counted", kContract, R"(its first (\d+) entries count)", code(files::kMaxWriters)},
        {"writers said", kContract, R"(entries, only the first (\d+) count)", code(files::kMaxWriters)},
        {"writers trusted", kContract, R"(the writers after the (\d+)th)", code(files::kMaxWriters)},
        // the serial settings in termios terms, as hostsim's line applies them
        {"data bits, fewest", kContract, R"(`dataBits` (\d+) to \d+ is)", in_source(kSerialLine, R"(case (\d+): t\.c_cflag \|= CS\d;)")},
        {"data bits, most", kContract, R"(`dataBits` \d+ to (\d+) is)", in_source(kSerialLine, R"(case (\d+): t\.c_cflag \|= CS\d; break;\s+default)")},
        {"two stop bits", kContract, R"(`stopBits` (\d+) sets `CSTOPB`)", in_source(kSerialLine, R"(s\.stop_bits == (\d+)\) t\.c_cflag \|= CSTOPB)")},
        {"odd parity", kContract, R"(take (\d+) as odd)", in_source(kSerialLine, R"(s\.parity == (\d+)\) t\.c_cflag \|= PARENB \| PARODD)")},
        {"even parity", kContract, R"(and (\d+) as even \(`PARENB`\))", in_source(kSerialLine, R"(s\.parity == (\d+)\) t\.c_cflag \|= PARENB;)")},
        {"raw line VMIN", kContract, R"(`VMIN` (\d+)\))", in_source(kSerialLine, R"(c_cc\[VMIN\] = (\d+);)")},
        {"writer id digits", kContract, R"(A numeric id has at most (\d+) digits)", in_source("src/files/trusted_writers.cpp", R"(t\.length > (\d+)\) return false)")},
        {"writer id bits", kContract, R"(digits and fits (\d+) bits)", in_source("src/files/trusted_writers.cpp", R"(if \(n > UINT(\d+)_MAX\))")},
        {"user database line", kContract, R"(line in `/etc/passwd` is longer than (\d+) bytes)", code(files::kUserLineSize)},
        {"boot id digits", kContract, R"(the first (\d+) hex digits of the kernel's boot id)", code(files::kBootDigits)},
        {"claim tag digits", kContract, R"(carries (\d+) hex digits drawn afresh)", code(files::kTagDigits)},
        {"claims kept", kContract, R"(\(up to (\d+) such claims at once)", code(files::kMaxKeptClaims)},
        {"claims looked at", kContract, R"(holds more than (\d+) claims)", code(files::kSweepLooksPerCall)},
        {"claims per ended process", kContract, R"(at most (\d+) for each process that ended)", code(files::kMaxKeptClaims + 1)},
        {"claims a call", kContract, R"(⌈claims ÷ (\d+)⌉)", code(files::kSweepLooksPerCall)},
        {"claims a sweeping call", kContract, R"(each claim it looks at, at most (\d+) a call)", code(files::kSweepLooksPerCall)},
        {"sweep flood entries", kContract, R"(\(([\d,]+) entries of another user)", in_source("tests/files/request_sweep_test.cpp", R"(plant_foreign_claims\(folder, (\d+), 0\))")},
        {"sweep flood rate", kContract, R"(growing by ([\d,]+) a second)", in_source("tests/files/request_sweep_test.cpp", R"(seconds \* (\d+)\))")},
        {"idle existence tests", kContract, R"(An idle call makes its (\d+) existence tests)", existence_tests},
        {"request file bytes read", kContract, R"(At most (\d+) bytes of a request file are read)", code(files::kMaxRequestBytes)},
        {"longest request", kContract, R"(99 characters and a line end, takes (\d+)\))", plus(key_length, 1 + (files::kResultSize - 1) + 2)},
        {"longest request's value", kContract, R"(one separator, (\d+) characters and a line end)", code(files::kResultSize - 1)},
        {"key length", kContract, R"(forward the (\d+)-character `AKEY01` value)", key_length},
        {"numeric id digits", kContract, R"(A numeric id has at most (\d+) digits)", in_source("src/files/trusted_writers.cpp", R"(t\.length > (\d+)\) return false)")},
        {"signal's block", kContract, R"(signal n lies in block n / (\d+))", code(DRV0960_SIGNALS_PER_BLOCK)},
        {"time before the epoch", kContract, R"(One real time also gives -1: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC)", utc_date(-1)},
        {"framing result", kContract, R"(then checks framing \(result (\d+)\))", result(analyser::Analysis::NoFrame)},
        {"RTN result", kContract, R"(RTN "00" \(result (\d+)\))", result(analyser::Analysis::Rejected)},
        {"receive length taken as", kContract, R"(is taken as ([\d,]+): nothing beyond)", code(kReceive)},
        {"mode that asks nothing", kContract, R"(— `mode` (\d+) asks for nothing)", mode_nothing},
        {"writefile buffer", kContract, R"(It works in a (\d+)-byte buffer)", code(files::kWriteBufferSize)},
        {"writefile text", kContract, R"(exceed (\d+) characters)", code(files::kWriteBufferSize - 1)},
        {"log line cut", kContract, R"(a line longer than (\d+) bytes is cut there)", code(diagnostics::kLogLineSize - 1)},
        {"log file mode", kContract, R"(created (\d+) when missing)", text(octal(platform::kOwnerDataOnly))},
        {"TimeSet mode", kContract, R"(created with permissions (\d+) \(owner only\))", text(octal(platform::kOwnerOnly))},

        // ---- docs/field-guide.md
        {"settings units", kField, R"((\w+) settings units, a clock)", word(static_cast<long>(realistic.settings.size()))},
        {"battery units", kField, R"(devsim` is the site device: (\w+) battery units)", word(static_cast<long>(realistic.batteries.size()))},
        {"modules", kField, R"(with identifiers, (\w+) modules)", word(static_cast<long>(realistic.modules.size()))},
        {"device identifiers", kField, R"(station description with (\w+) device identifiers)", word(devids())},
        {"late fault default", kField, R"(`--late-ms N`, default (\d+))", help_default(Tool::Devsim, "--late-ms")},
        {"paced bit times", kField, R"(every character takes (\d+) bit times)", in_help(Tool::Devsim, R"((\d+) bit times at --baud)")},
        {"paced character time", kField, R"(\(([\d.]+) ms at 9600\) both ways)", rounded(1000 * wire_seconds(1, kBaud), 2)},
        {"paced longest reply", kField, R"(and the ([\d,]+) characters of 0xD58C take)", d58c},
        {"paced longest reply time", kField, R"(characters of 0xD58C take ([\d.]+) s)", wire(d58c, kBaud, 2)},
        {"hostsim baud", kField, R"(opens the line raw at (\d+) 8N1)", help_ms("--baud")},
        {"hostsim first byte", kField, R"((\d+) ms for a reply to begin)", timeout},
        {"hostsim after CR", kField, R"(at least (\d+) ms, for the one byte after the CR)", after_cr_floor},
        {"hostsim gap", kField, R"((\d+) ms without a character to end a reply)", gap},
        {"hostsim longest reply", kField, R"(0xD58C's ([\d,]+) characters)", d58c},
        {"hostsim longest reply time", kField, R"(0xD58C's [\d,]+ characters \(([\d.]+) s at 9600 baud\))", wire(d58c, kBaud, 2)},
        {"hostsim retries", kField, R"(`--retries` times \((\d+)\))", retries},
        {"hostsim stop check", kField, R"(end any wait on the line within (\d+) ms)", in_source("tools/hostsim/line.h", R"(kStopCheckMs = (\d+))")},
        {"address range", kField, R"(\(address 1 to (\d+), so)", in_help(Tool::Hostsim, R"(address 1 to (\d+))")},
        {"device code range", kField, R"(so 100 to (\d+)\))", in_help(Tool::Hostsim, R"(\(100 to (\d+)\))")},
        {"device code refused", kField, R"(hostsim refuses, with exit status (\d+))", exit_bad},
        {"address above", kField, R"(an address above (\d+) \()", in_help(Tool::Hostsim, R"(address 1 to (\d+))")},
        {"block 0 signals", kField, R"(0 to (\d+) in block 0)", code(DRV0960_SIGNALS_PER_BLOCK - 1)},
        {"block 1 first signal", kField, R"((\d+) to \d+ in block 1)", code(DRV0960_SIGNALS_PER_BLOCK)},
        {"block 1 last signal", kField, R"(\d+ to (\d+) in block 1)", code(2 * DRV0960_SIGNALS_PER_BLOCK - 1)},
        {"bus without code", kField, R"(`N` alone is refused \(exit status (\d+)\))", exit_bad},
        {"second value", kField, R"(same signal is exit status (\d+) before)", exit_bad},
        {"lowest baud", kField, R"(not one of (\d+) to \d+)", code(static_cast<long long>(tools::kBaudRates[0]))},
        {"highest baud", kField, R"(not one of \d+ to (\d+))", code(static_cast<long long>(tools::kBaudRates[std::size(tools::kBaudRates) - 1]))},
        {"fewest units", kField, R"(`--units` outside (\d+) to \d+)", in_help(Tool::Hostsim, R"(\((\d+) to \d+, default)")},
        {"most units", kField, R"(`--units` outside \d+ to (\d+))", in_help(Tool::Hostsim, R"(\(\d+ to (\d+), default)")},
        {"bad argument", kField, R"(names it and exit status (\d+))", exit_bad},
        {"allowed values", kField, R"(\(signal 145: ([\d, ]+)\))", map_set(145, "values", "")},
        {"signal 17 range", kField, R"(signal 17: 0 to ([\d.]+);)", map_set(17, "range", "max")},
        {"signal 1 read-back", kField, R"(signal 1: 0 to ([\d.]+),)", map_set(1, "read_back", "max")},
        {"unconfirmed signals", kField, R"(the plug-in takes no reply to it \(signals (\d+ and \d+),)", map_signals([](const nlohmann::json& s) { return s.contains("set") && !s.at("set").is_null() && s.at("set").value("tag_type", "") == "0x8049"; })},
        {"alarms writing a setting", kField, R"(signals (\d+ to \d+) are alarms whose set-requests)", map_signals([](const nlohmann::json& s) { return s.at("kind") == "alarm" && s.contains("set") && !s.at("set").is_null() && s.at("set").at("command") == "0xD883"; })},
        {"unchecked set read", kField, R"(`--unchecked-set 17=7000`: "the device will read ([\d.]+), not 7000)", hostsim_says({"--unchecked-set", "17=7000"}, R"(the device will read ([0-9.]+), not 7000)")},
        {"unchecked set INFO", kField, R"(not 7000 \(INFO ([0-9A-F ]+), byte pair\))", hostsim_says({"--unchecked-set", "17=7000"}, R"(\(INFO ([0-9A-F ]+), byte pair\))")},
        {"unchecked negative set", kField, R"(`17=-1` is read as ([\d.]+)\))", hostsim_says({"--unchecked-set", "17=-1"}, R"(the device will read ([0-9.]+), not -1)")},
        {"truncated setpoint", kField, R"(`--set 118=1\.15` goes out as ([\d.]+)\))", hostsim_says({"--set", "118=1.15"}, R"(1\.15 goes out as ([0-9.]+))")},
        {"alarm's setting", kField, R"(it would send (D883\.F5 with INFO [0-9A-F ]+), writing 0)", hostsim_says({"--set", "116=0"}, R"(it would send (D883\.F5 with INFO [0-9A-F ]+), writing 0)")},
        {"RTN meaning", kField, R"(`RTN 04 \(([^)]+)\)`)", text(testkit::rtn_meaning(testkit::kRtnUnknown))},
        {"dropped values", kField, R"(the plug-in sends only the values ([\d, ]+) for it)", map_set(137, "accept", "")},
        {"refused set", kField, R"(Otherwise exit status (\d+), with a message)", exit_bad},
        {"unacknowledged run", kField, R"(The run's exit status is (\d+) when any)", exit_unacknowledged},
        {"get never written", kField, R"(Exit status (\d+) when a signal was not written)", exit_failed},
        {"get of another run's signal", kField, R"(, (\d+) for a signal that is not one of the run's)", exit_bad},
        {"csv layout", kField, R"(or the run stops with exit status (\d+) before anything is sent)", exit_bad},
        {"no frame", kField, R"(or (\d+) characters or fewer \|)", code(static_cast<long long>(testkit::kShortestFrame) - 1)},
        {"shortest frame", kField, R"(\| (\d+) to \d+ characters: too short)", code(static_cast<long long>(testkit::kShortestFrame))},
        {"too short", kField, R"(\| \d+ to (\d+) characters: too short)", code(static_cast<long long>(testkit::kFrameOverhead) - 1)},
        {"station gate", kField, R"(a station read-back of (\d+) characters or fewer)", code(static_cast<long long>(testkit::kStationReplyAtLeast))},
        {"SIGINT status", kField, R"(\(SIGINT: exit status (\d+);)", exit_sigint},
        {"SIGTERM status", kField, R"(SIGTERM: (\d+)\) and when the line fails)", exit_sigterm},
        {"no reply taken", kField, R"(A run that took no reply at all exits with status (\d+))", exit_failed},
        {"exit table 0", kField, R"(\| (\d+) \| the run took replies)", in_help(Tool::Hostsim, R"(Exit status: (\d+) when the run took replies)")},
        {"exit table 1", kField, R"(\| (\d+) \| no reply was taken at all)", exit_failed},
        {"exit table 2", kField, R"(\| (\d+) \| a bad argument)", exit_bad},
        {"exit table 3", kField, R"(\| (\d+) \| a `--strict` replay)", exit_strict},
        {"exit table 4", kField, R"(\| (\d+) \| a set-request or request file ended)", exit_unacknowledged},
        {"exit table SIGINT", kField, R"((\d+) after SIGINT \(Ctrl-C\))", exit_sigint},
        {"exit table SIGTERM", kField, R"((\d+) after SIGTERM; a replay)", exit_sigterm},
        {"exit by signal", kField, R"(\| (\d+) \+ N \| stopped by signal N)", in_help(Tool::Hostsim, R"((\d+) \+ the signal's number)")},
        {"check OK", kField, R"(\| `OK - [^|]*\| (\d+) \|)", in_help(Tool::Hostsim, R"((\d+) OK, \d+ WARNING)")},
        {"check WARNING", kField, R"(\| `WARNING - [^|]*\| (\d+) \|)", in_help(Tool::Hostsim, R"((\d+) WARNING)")},
        {"check CRITICAL", kField, R"(\| `CRITICAL - [^|]*\| (\d+) \|)", in_help(Tool::Hostsim, R"((\d+) CRITICAL)")},
        {"check UNKNOWN", kField, R"(\| `UNKNOWN - [^|]*\| (\d+) \|)", in_help(Tool::Hostsim, R"((\d+) UNKNOWN)")},
        {"record exists", kField, R"(a file that exists is refused, exit status (\d+))", exit_bad},
        {"replay of a stopped run", kField, R"(\(an interrupted run with \d+ \+ the signal's number, (\d+) for Ctrl-C\))", exit_sigint},
        {"strict replay", kField, R"(`--strict` stops with status (\d+))", exit_strict},
        {"replay frame length", kField, R"(a frame longer than ([\d,]+) characters)", code(kReceive)},
        {"replay unreadable", kField, R"(`hostsim: FILE:LINE: what is wrong`, status (\d+))", exit_bad},
        {"replay refuses", kField, R"(so it refuses \(status (\d+), naming)", exit_bad},

        // ---- docs/recordings.md
        {"record exists", kRecordings, R"(`--record` refuses a file that exists \(exit status (\d+))", exit_bad},
        {"replay refuses", kRecordings, R"(refused by name, exit status (\d+))", exit_bad},
        {"format version", kRecordings, R"(hostsim's own format \(version (\d+)\))", in_source("tools/hostsim/recording_types.h", R"(kRecordingVersion = (\d+))")},
        {"header version", kRecordings, R"(hostsim-recording (\d+) plugin=)", in_source("tools/hostsim/recording_types.h", R"(kRecordingVersion = (\d+))")},
        {"interrupted by SIGINT", kRecordings, R"(\((\d+) SIGINT, \d+ SIGTERM\))", code(SIGINT)},
        {"interrupted by SIGTERM", kRecordings, R"(\(\d+ SIGINT, (\d+) SIGTERM\))", code(SIGTERM)},
        {"exit after a stop", kRecordings, R"(exit status (\d+) \+ S)", in_help(Tool::Hostsim, R"((\d+) \+ the signal's number)")},
        {"strict replay", kRecordings, R"(`--strict` stops at the first request that differs, with status (\d+))", exit_strict},
        {"frame length", kRecordings, R"(a frame longer than ([\d,]+) characters)", code(kReceive)},
        {"unreadable", kRecordings, R"(`hostsim: FILE:LINE: what is wrong`, exit status (\d+))", exit_bad},
        {"device clock of the replays", kRecordings, R"(device clock fixed \(`([^`]+)`, frozen\))", in_source("scripts/record-replays.sh", R"re(--clock "([^"]+)" --frozen-clock)re")},

        // ---- docs/packaging.md
        {"package version", kPackaging, R"(lithium-battey(?:-tools)?[_-](\d+\.\d+\.\d+)[_.])", version()},
        {"header version text", kPackaging, R"re(`LITHIUM_BATTEY_VERSION` \(`"([\d.]+)"`\))re", version()},
        {"header version number", kPackaging, R"(`LITHIUM_BATTEY_VERSION_NUMBER` \((\d+)\))", code(LITHIUM_BATTEY_VERSION_NUMBER)},
        {"version in the library", kPackaging, R"(`Lithium_Battey ([\d.]+) \(driver 0960\)`)", version()},
        {"plug-in C library", kPackaging, R"(symbol version above GLIBC_([\d.]+) \(boards)", plugin_glibc},
        {"plug-in C library still", kPackaging, R"(still needs nothing above GLIBC_([\d.]+),)", plugin_glibc},
        {"fortified", kPackaging, R"(built with `_FORTIFY_SOURCE=(\d)`)", in_source("cmake/BuildFlags.cmake", R"(_FORTIFY_SOURCE=(\d))")},
        {"board size", kPackaging, R"(within (\d+) KiB on the board)", board_kib},
        {"tools' oldest C library", kPackaging, R"(run on Debian 11 \(glibc ([\d.]+), libstdc)", in_source("tests/packaging/check_deb.sh", R"re("GLIBC ([0-9.]+)")re")},
        {"tools C library", kPackaging, R"(nothing above GLIBC_([\d.]+), GLIBCXX)", in_source("tests/packaging/check_deb.sh", R"re("GLIBC ([0-9.]+)")re")},
        {"tools C++ library", kPackaging, R"(, GLIBCXX_([\d.]+) or CXXABI)", in_source("tests/packaging/check_deb.sh", R"re("GLIBCXX ([0-9.]+)")re")},
        {"tools C++ ABI", kPackaging, R"(or CXXABI_([\d.]+), and a)", in_source("tests/packaging/check_deb.sh", R"re("CXXABI ([0-9.]+)")re")},
        {"bullseye exchanges", kPackaging, R"(installed, (\d+) exchanges, \d+ taken)", exchanges},
        {"bullseye taken", kPackaging, R"(exchanges, (\d+) taken)", taken},
        {"bullseye refused", kPackaging, R"(taken, (\d+) refused by design)", refused},

        // ---- docs/development.md
        {"measuring site requests", kDevelopment, R"(for each of the (\d+) requests of the poll cycle)", code(testkit::kExchangesPerCycle)},
        {"measuring site station reply", kDevelopment, R"(among them 0xD58C of ([\d,]+) characters)", [] { return std::to_string(reply_chars(0xD58C, devsim::Site::full_size())); }},
        {"measuring site identifiers", kDevelopment, R"(0xD047 with (\d+) identifiers)", code(static_cast<long long>(full.identifiers.size()))},
        {"measuring site units", kDevelopment, R"(0xD847 with (\w+) units)", word(static_cast<long>(full.settings.size()))},
        {"bench over a bound", kDevelopment, R"(received byte of `DataAnalyse_0960` for 0xD58C and 0xD047; it exits (\d+) when)", in_source("bench/callgrind_cycle.sh", R"(exit over \? (\d+) : 0)")},
        {"bench over a given bound", kDevelopment, R"(bounds it also exits (\d+) when the idle)", in_source("bench/callgrind_cycle.sh", R"(exit over \? (\d+) : 0)")},
        {"mutation workers", kDevelopment, R"(At most (\d+) workers \(`--workers N`)", in_source("scripts/mutate.py", R"(MAX_WORKERS = (\d+))")},
        {"mutation workers default", kDevelopment, R"(`--workers N`, default (\d+)\))", mutation_workers_default()},
        {"mutation survivors' status", kDevelopment, R"(\(equivalent ones aside\), (\d+) otherwise)", in_source("scripts/mutate.py", R"(report\(mutants, read_equivalent\(\), args\.report\) else (\d+))")},
        {"mutation clean status", kDevelopment, R"(The exit status is (\d+) when no mutant survived)", in_source("scripts/mutate.py", R"(return (\d+) if report\(mutants)")},
        {"instructions per byte", kDevelopment, R"(more than (\d+) instructions per received byte)", in_source("bench/callgrind_cycle.sh", R"(limit_per_byte=(\d+))")},
        {"request folder paths", kDevelopment, R"(every call building the request folder's (\d+) paths)", existence_tests},
        {"idle call's existence tests", kDevelopment, R"(go, measured by `bench/callgrind_cycle\.sh` too[^:]*: the (\d+) existence tests)", existence_tests},
        {"idle call's bound", kDevelopment, R"(--max-send (\d+) --max-exchange-devsim)", in_source("tests/perf/CMakeLists.txt", R"(--max-send (\d+))")},
        {"device model exchange bound", kDevelopment, R"(--max-exchange-devsim (\d+) --max-exchange-site)", in_source("tests/perf/CMakeLists.txt", R"(--max-exchange-devsim (\d+))")},
        {"measuring site exchange bound", kDevelopment, R"(--max-exchange-site (\d+))", in_source("tests/perf/CMakeLists.txt", R"(--max-exchange-site (\d+))")},
        {"set-request flags", kDevelopment, R"(the (\d+) set-request flags)", set_request_flags},
        {"flags an idle call reads", kDevelopment, R"(folder's setting and clock check \d+, the (\d+) set-request flags)", set_request_flags},
        {"receive area cleared", kDevelopment, R"(clearing the ([\d,]+)-byte receive area)", code(kReceive)},
        {"transmit area cleared", kDevelopment, R"(clearing the ([\d,]+)-byte transmit area)", code(DRV0960_TRANSMIT_AREA_SIZE)},
        {"board size", kDevelopment, R"(must stay within (\d+) KiB)", board_kib},
        {"line cycle characters", kDevelopment, R"(([\d,]+) characters a cycle)", total},
        {"line cycle exchanges", kDevelopment, R"(characters a cycle, (\d+) exchanges of which)", exchanges},
        {"line cycle taken", kDevelopment, R"(exchanges of which (\d+) taken)", taken},
        {"line cycle refused", kDevelopment, R"(\(the (\d+) refused by unit 1's gate)", refused},
        {"line wire time at 1200", kDevelopment, R"(\| 1200 \| ([\d.]+) s \|)", wire(total, 1200, 2)},
        {"line wire time at 9600", kDevelopment, R"(\| 9600 \| ([\d.]+) s \|)", wire(total, 9600, 2)},
        {"line wire time at 19200", kDevelopment, R"(\| 19,200 \| ([\d.]+) s \|)", wire(total, 19200, 2)},
        {"after CR wait at 9600", kDevelopment, R"(the byte after each CR \(([\d.]+) ms at 9600 baud)", rounded(2 * 1000 * wire_seconds(1, 9600), 2)},
        {"after CR wait at 19200", kDevelopment, R"(ms at 9600 baud, ([\d.]+) ms at 19,200)", rounded(2 * 1000 * wire_seconds(1, 19200), 2)},
        {"after CR floor", kDevelopment, R"(ms at 19,200, at least (\d+) ms;)", after_cr_floor},
        {"slow line's command", kDevelopment, R"(with a 99-character value, (\d+) characters on the line;)", devid_command},
        {"longest configuration files", kDevelopment, R"(the longest, (`\w+` and `\w+`), take \d+\))", longest_configuration_files()},
        {"longest configuration command", kDevelopment, R"(the longest, `\w+` and `\w+`, take (\d+)\))", code(static_cast<long long>(longest_configuration_command()))},
        {"fuzz targets", kDevelopment, R"(`fuzz/` holds (\w+) libFuzzer targets)", [] {
             // The targets are the words of one foreach in the fuzz build. The class in the
             // pattern allows small letters, underscores and spaces, so a target with a digit in
             // its name or a list broken over lines would not fit it.
             const std::string targets = in_source("fuzz/CMakeLists.txt", R"(foreach\(target ([a-z_ ]+)\))")();
             // Names separated by one space each number one more than the spaces: "a b c" has two
             // and gives "three". A doubled or trailing space would count as another target. The
             // last brackets call the Truth that word returns, since this lambda must give text.
             return word(static_cast<long>(std::count(targets.begin(), targets.end(), ' ') + 1))();
         }},
        {"fuzz receive length", kDevelopment, R"(receive length \(also beyond (\d+)\))", code(kReceive)},
        {"fuzz resultText", kDevelopment, R"(a ([\d,]+)-byte `resultText`)", code(DRV0960_RESULT_TEXT_SIZE)},
        {"fuzz placement's modulus", kDevelopment, R"(at an address \d modulo (\d+))", in_source("testbed/harness/exact_records.cpp", R"(port_\) % (\d+) != )")},
        {"fuzz placement", kDevelopment, R"(at an address (\d) modulo 8)", code(static_cast<long long>((8 - (offsetof(PortBuffers, receiveArea) + DRV0960_RECEIVE_AREA_SIZE) % 8) % 8))},
        {"fuzz seconds", kDevelopment, R"(runs each target for (\d+) s)", in_source("fuzz/CMakeLists.txt", R"(set\(DRV0960_FUZZ_SECONDS (\d+) )")},
    };
    // clang-format on
    for (Quote& q : quotes_from_runs()) rows.push_back(std::move(q));
    // The table's rows now stand first, in the order of the documents, and those of
    // quotes_from_runs() after them. They were moved and not copied, so the strings and callables
    // they own changed hands.
    return rows;
}

// The paths that the documents promise in an installation. Group 1 is the part as the sentence
// writes it, and the last text is what has to stand before it: devsim.1 with share/man/man1/ makes
// share/man/man1/devsim.1, and the map beside hostsim becomes
// bin/../share/lithium-battey/signals.json. A leading /usr/ stays outside the group because the
// paths are relative to the prefix. The placeholder <triplet> is kept as written, and the board's
// row replaces its real triplet by it.
std::vector<InstalledPath> installed_paths() {
    // clang-format off
    return {
        {"installed map", kReadme, R"(as `(share/lithium-battey/signals\.json)`)", ""},
        {"runtime plug-in", kPackaging, R"(the plug-in, `(lib/<triplet>/lithium-battey/libLithium_Battey\.so)`)", ""},
        {"development header", kPackaging, R"(\| `(include/Lithium_Battey\.h)`;)", ""},
        {"pkg-config file", kPackaging, R"(`(lib/<triplet>/pkgconfig/lithium-battey\.pc)`)", ""},
        {"pkg-config file's other name", kPackaging, R"(\(also as `(Lithium_Battey\.pc)`, the same file\))", "lib/<triplet>/pkgconfig/"},
        {"CMake package", kPackaging, R"(`(lib/<triplet>/cmake/Lithium_Battey/)` for `find_package)", ""},
        {"development map", kPackaging, R"(`(share/lithium-battey/signals\.json)`, the signal map)", ""},
        {"hostsim", kPackaging, R"(\| `(bin/hostsim)`, `bin/devsim`)", ""},
        {"devsim", kPackaging, R"(`bin/hostsim`, `(bin/devsim)`)", ""},
        {"hostsim's page", kPackaging, R"(`(share/man/man\d+/hostsim\.1)`, `devsim\.1`)", ""},
        {"devsim's page", kPackaging, R"(`share/man/man1/hostsim\.1`, `(devsim\.1)`)", "share/man/man1/"},
        {"plug-in on a board", kPackaging, R"(`strings /usr/lib/arm-linux-gnueabihf/(lithium-battey/libLithium_Battey\.so))", "lib/<triplet>/"},
        {"map beside hostsim", kField, R"(else from `(\.\./share/lithium-battey/signals\.json)` beside its own executable)", "bin/"},
        {"system map", kField, R"(else from `/usr/(share/lithium-battey/signals\.json)`)", ""},
    };
    // clang-format on
}

// Figures that come from a measurement and cannot be derived here, each with what produces it. The
// patterns hold the numbers themselves and capture nothing, so a new measurement means changing
// the document and the row together. The line cycle row leaves the wire time open, since quotes()
// derives that one. Numbers within a row can depend on each other: 886 killed and 11 survived give
// 886 / 897 = 98.8 %, so such a group has to be renewed as a whole.
std::vector<Measured> measured() {
    // clang-format off
    return {
        {"concurrent updates time", kReadme, R"(2 to 6 s each)", "ctest"},
        {"sweep system calls", kContract, R"(makes 26 system calls)", "tests/files/request_sweep_test.cpp"},
        {"request-folder safety cost", kDevelopment, R"(65\.3 µs)", "bench_0960"},
        {"configuration file cost", kDevelopment, R"(46\.4 µs)", "bench_0960"},
        {"instruction counts", kDevelopment, R"(\| now \| 2,728 \|)", "bench/callgrind_cycle.sh"},
        {"where the idle call goes", kDevelopment, R"(the `OWNID` line 612)", "bench/callgrind_cycle.sh"},
        {"where the analysis goes", kDevelopment, R"(134,694 over the cycle)", "bench/callgrind_cycle.sh"},
        {"line cycle times", kDevelopment, R"(\| 9600 \| [\d.]+ s \| 10\.40 s \| 1\.012 \|)", "bench/line_cycle.sh"},
        {"line cycle before", kDevelopment, R"(which made the cycle 1\.088 at 9600)", "bench/line_cycle.sh"},
        {"paced test time", kDevelopment, R"(about 11 s each)", "bench/line_cycle.sh"},
        {"link root fetch", kPackaging, R"(about 15 s; nothing is run)", "cmake/bullseye_link_root.sh"},
        {"link root size", kPackaging, R"(28 MB)", "cmake/bullseye_link_root.sh"},
        {"recorded plug-in's size", kRecordings, R"(plugin-size=576616)", "tools/hostsim/recording_own.cpp"},
        {"bullseye run", kPackaging, R"(Debian 11\.11, glibc 2\.31: both packages installed, 44 exchanges, 41 taken, 3 refused by design, 0 missed, exit status 0)", "scripts/try-on-bullseye.sh"},
        {"watch soak", kField, R"(5,928 kB after 3)", "hostsim --watch"},
        {"report size", kField, R"(a page of 108 kB)", "hostsim --watch"},
        {"request claims' kill rate", kDevelopment, R"(\| `src/files/request_claim\.cpp`, every 3rd \(`--sample 3`\) \| 206 \(185\) \| 153 \| 1 \| 31 \| 99\.4 \| 75\.0 \|)", "scripts/mutate.py"},
        {"request files' kill rate", kDevelopment, R"(\| `src/files/request_files\.cpp` \| 145 \(118\) \| 111 \| 0 \| 7 \| 100 \| 93\.9 \|)", "scripts/mutate.py"},
        {"the other files' kill rates", kDevelopment, R"(\| `src/files/process_identity\.cpp` \| 155 \| 0 \| 37 \| 100 \| 70\.6 \| \| `src/platform/file_status\.cpp` \| 23 \| 0 \| 0 \| 100 \| 91\.3 \| \| `src/platform/settings\.cpp` \| 69 \| 0 \| 13 \| 100 \| 93\.1 \| \| `src/platform/clock\.cpp` \| 31 \| 0 \| 5 \| 100 \| 100 \| \| `src/platform/private_path\.cpp` \| 96 \| 2 \| 7 \| 98\.0 \| 90\.9 \| \| `src/platform/entry_test\.cpp` \| 6 \| 8 \| 1 \| 42\.9 \| 40\.0 \| \| `src/diagnostics/diagnostics\.cpp` \| 117 \| 0 \| 24 \| 100 \| 76\.3 \| \| `src/diagnostics/line_format\.cpp` \| 95 \| 0 \| 9 \| 100 \| 84\.6 \| \| `src/diagnostics/pattern\.h`, every 6th \(`--sample 6`\) \| 30 \| 0 \| 7 \| 100 \| 67\.6 \|)", "scripts/mutate.py"},
        {"the three folders' kill rate", kDevelopment, R"(Over the rows of both tables, 886 killed and 11 survived: 98\.8 %)", "scripts/mutate.py"},
        {"test command time", kDevelopment, R"(\| format \| 10 s \| 10 s \| 9 \| \| includes \| 4 s \| 4 s \| 5 \| \| lint \| 506 s \| 445 s \| 863 \| \| native \| 347 s \| 246 s \| 484 \| \| sanitize \| 347 s \| 216 s \| 337 \| \| armhf \| 273 s \| 213 s \| 385 \| \| fuzz \| 65 s \| 63 s \| 106 \| \| whole run \| 25 min 52 s \| 19 min 57 s \| 2,190 \|)", ".ci/run"},
    };
    // clang-format on
}

}  // namespace doc_facts
