// The figures the documents give of what a call or a tool does, worked out by doing it: the
// exports called with null pointers, a poll cycle's diagnostics, devsim's and hostsim's own lists,
// and the field guide's pages on watching, checking, labels, reports and a site that moves.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Lithium_Battey.h"
#include "analyser/decoder.h"
#include "docs/documents.h"
#include "docs/rows.h"
#include "docs/truths.h"
#include "scheduler/request.h"
#include "testkit/commands.h"

namespace doc_facts {

namespace {

using Call = std::function<long long()>;

// What an export answers, called as the row says (null pointers, a number below 0).
Truth answers(Call call) {
    // The export is called only when the Truth is evaluated, so building the table of rows runs
    // nothing. Whatever integer type the export returns is widened to long long first, so a
    // negative answer such as -1 keeps its sign in the text.
    return [call = std::move(call)] { return std::to_string(call()); };
}

// The documents give one result for both calls: the calls must agree on it.
Truth answers_alike(Call a, Call b) {
    return [a = std::move(a), b = std::move(b)] {
        const long long x = a(), y = b();
        // When the two calls differ, the text holds both numbers, such as "0 and -1". The rows
        // capture a single number, so this text can never equal the document's figure, and a
        // mismatch shows what each call gave.
        return x == y ? std::to_string(x) : std::to_string(x) + " and " + std::to_string(y);
    };
}

// The number comes from the enumerator, so a row names the outcome it means and the document's
// digit follows the enum. Some rows pair this with a real call on the same digit: one row shows
// what the export answers, the other that the answer carries the meaning the document gives it.
Truth result(scheduler::Sent s) { return code(static_cast<int>(s)); }
Truth result(analyser::Analysis a) { return code(static_cast<int>(a)); }

// A command type as the documents write it: "0x40 0x42", or "0x4042".
Truth type_bytes(std::uint16_t type) {
    char s[16];
    // The type is 16 bits wide, so the shifted half is at most 0xFF and each half prints as
    // exactly two digits: 0x4042 gives "0x40 0x42".
    std::snprintf(s, sizeof s, "0x%02X 0x%02X", type >> 8, type & 0xFF);
    return text(s);
}
Truth type_word(std::uint16_t type) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%04X", type);
    return text(s);
}

// A list the help writes "1 5 6", as the documents write it: "1, 5, 6", each run of three or
// more numbers in a row as "53 to 59".
Truth listed(Truth spaced) {
    // Works in two passes: the text is first parsed into numbers, then the numbers are written out
    // again with runs folded. The input's order is kept and nothing is sorted, so a run is found
    // only where the help lists its numbers in ascending order, one after another.
    return [spaced = std::move(spaced)] {
        std::vector<long> n;
        const std::string s = spaced();
        for (std::size_t at = 0; at < s.size();) {
            std::size_t used = 0;
            // std::stol reports in used how many characters it took, which is what moves the
            // position on. It throws when there is no number at the position, so a help list with
            // a word in it ends in an exception, not in a shortened list.
            n.push_back(std::stol(s.substr(at), &used));
            at += used;
            while (at < s.size() && s[at] == ' ') ++at;
        }
        std::string out;
        for (std::size_t i = 0; i < n.size();) {
            std::size_t j = i;
            while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
            out += (out.empty() ? "" : ", ");
            // j is the last index of the run that starts at i, so a difference of 2 means three
            // numbers. For "1 5 6" the run at 5 has a difference of 1: 5 is written alone and 6
            // gets its own turn. For "53 54 55" the difference is 2, which gives "53 to 55", and i
            // jumps past the run.
            if (j - i >= 2) {
                out += std::to_string(n[i]) + " to " + std::to_string(n[j]);
                i = j + 1;
            } else {
                out += std::to_string(n[i]);
                ++i;
            }
        }
        return out;
    };
}

// A figure the documents give as "about N": the value to two significant digits.
Truth about(std::function<double()> value) {
    return [value = std::move(value)] {
        const double v = value();
        // A logarithm exists only above zero, so zero and negative values leave here, printed with
        // the six decimals std::to_string gives a double.
        if (v <= 0) return std::to_string(v);
        // The unit is the place of the second significant digit. For 1234 the logarithm's floor is
        // 3, so the unit is 10 to the power 2, which is 100; 12.34 units round to 12 and the
        // result is 1200. The unit is a whole number for values from 10 up, which is the range
        // this is meant for.
        const double unit = std::pow(10.0, std::floor(std::log10(v)) - 1);
        return std::to_string(static_cast<long long>(std::llround(v / unit) * static_cast<long long>(unit)));
    };
}

Truth plus(Truth n, long long k) {
    // The inner Truth is evaluated at the time of the call and must give a number. The row on
    // unanswered set commands uses this to turn a count of retries into a count of attempts: 2
    // retries after the first try make 3 attempts.
    return [n = std::move(n), k] { return std::to_string(as_number(n) + k); };
}

Truth in_word(Truth n) {
    return [n = std::move(n)] {
        static const char* const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
        const long long v = as_number(n);
        // The range is tested before the table is indexed, so a value outside 0 to 10 is written
        // in digits: 10 gives "ten", 11 gives "11" and -1 gives "-1".
        return std::string(v >= 0 && v <= 10 ? words[v] : std::to_string(v));
    };
}

const nlohmann::json& signal(int number) {
    // The map is read and parsed on the first call and kept until the program ends. The references
    // this function returns point into it, so callers may hold them without copying; the map must
    // stay const and static for that to remain true.
    static const nlohmann::json map = nlohmann::json::parse(read_text("docs/signals.json"));
    for (const auto& s : map.at("signals"))
        if (s.at("number") == number) return s;
    // A number the map lacks ends in an exception, not in an empty entry, so a row that names a
    // signal no longer in the map cannot pass unnoticed.
    throw std::runtime_error("docs/signals.json has no signal " + std::to_string(number));
}

Truth kind(int number) {
    return [number] { return signal(number).at("kind").get<std::string>(); };
}
Truth description(int number) {
    return [number] { return signal(number).at("description").get<std::string>(); };
}
// The value a code decoding gives for a raw value ("other" for the rest).
Truth code_value(int number, std::string raw) {
    return [number, raw = std::move(raw)] {
        // Only the first entry of "writes" is consulted, and raw must be a key exactly as the map
        // spells it. There is no fall-back to "other" for an unlisted code: a caller that wants
        // that value passes "other" itself, and a missing key throws.
        return std::to_string(signal(number).at("writes").at(0).at("decoding").at("values").at(raw).get<long long>());
    };
}
// A raw value of a number decoding, scaled, with as many decimals as the scale has zeros.
Truth scaled(int number, long raw) {
    return [number, raw] {
        const double scale = signal(number).at("writes").at(0).at("decoding").at("scale").get<double>();
        // The number of decimals is the scale's power of ten: a scale of 100 has logarithm 2, so a
        // raw 5400 becomes 54 with two decimals, and a scale of 1 gives none. lround takes care of
        // a logarithm that lands a hair beside the whole number. rounded gives a Truth, which is
        // evaluated on the spot.
        return rounded(static_cast<double>(raw) / scale, static_cast<int>(std::lround(std::log10(scale))))();
    };
}

// A block of this deviceCode, zero-filled.
DeviceBlock block_of(int code) {
    // The empty braces zero the whole block, so the code is the only thing that differs between
    // the blocks the helpers below hand to the exports.
    DeviceBlock b{};
    b.deviceCode = code;
    return b;
}

// The codes that transmit (Check_Send_Out gives 1) among the blocks of these unit addresses.
Truth transmitting(std::vector<int> addresses) {
    // A deviceCode is the unit address times 100 plus a units digit, so address 12 covers 1200 to
    // 1209. The codes come out in the order of the addresses given, then by rising digit. The
    // documents' lists are compared as text, and first_of takes the front code as the lowest, so
    // this order matters.
    return [addresses = std::move(addresses)] {
        std::string out;
        for (int a : addresses) {
            for (int digit = 0; digit < 10; ++digit) {
                // Each code gets a fresh block, so nothing a call might leave in one block can
                // influence the answer for the next code.
                DeviceBlock b = block_of(a * 100 + digit);
                if (Check_Send_Out(&b) == 1) out += (out.empty() ? "" : ", ") + std::to_string(b.deviceCode);
            }
        }
        return out;
    };
}

// Two or more codes "a, b" written as the documents write them, "a and b".
Truth and_joined(Truth list) {
    return [list = std::move(list)] {
        std::string out = list();
        const std::size_t last = out.rfind(", ");
        // Only the last separator is replaced, so "a, b, c" becomes "a, b and c". A list of one
        // code, or an empty one, has no separator and passes through unchanged.
        if (last != std::string::npos) out.replace(last, 2, " and ");
        return out;
    };
}

// The first of the codes "a, b".
Truth first_of(Truth list) {
    return [list = std::move(list)] {
        const std::string all = list();
        // Without a separator, find gives npos and substr returns the whole text, so a single code
        // is its own first and an empty list stays empty.
        return all.substr(0, all.find(", "));
    };
}

// The quoted items of an example, `a`, `b`: each handed to check.
std::function<std::string(const std::string&)> each_quoted(std::function<std::string(const std::string&)> check) {
    // The checks in these examples return an empty string when the example holds and a description
    // when it does not. Here the descriptions of all items are strung together, so one run shows
    // every item that fails, not just the first.
    return [check = std::move(check)](const std::string& passage) {
        std::string wrong;
        int items = 0;
        for (std::size_t at = passage.find('`'); at != std::string::npos; at = passage.find('`', at + 1)) {
            const std::size_t close = passage.find('`', at + 1);
            // A backtick without a partner ends the walk; the items checked so far still count.
            if (close == std::string::npos) break;
            ++items;
            wrong += check(passage.substr(at + 1, close - at - 1));
            // Moving to the closing backtick makes the loop search on from the character after it.
            // Otherwise the closing mark of one item would be taken as the opening mark of the
            // next, and the text between the items would be checked.
            at = close;
        }
        // A passage with no item is reported as a failure, since otherwise a document that lost
        // its quoted examples would pass with nothing checked.
        return items == 0 ? std::string("no quoted item") : wrong;
    };
}

// -1 is the answer for text that is not a time, so here it is the wanted result. The description
// ends in a separator because each_quoted joins several of them.
std::string refused_time(const std::string& t) { return strtotime(t.c_str()) == -1 ? "" : t + " is taken as a time; "; }

// The text as the C library reads it: a time, the same as its fields written out in full.
std::string read_as_fields(const std::string& t) {
    // The text is split into six numbers, which are written out again with full width, and
    // strtotime must give the same time for both forms. For instance "2024-1-5 3:4:5" is compared
    // with "2024-01-05 03:04:05".
    long f[6] = {};
    const char* at = t.c_str();
    for (long& field : f) {
        char* end = nullptr;
        // Base 10 is given outright because base 0 would read a leading zero as octal, and a field
        // such as "08" would stop after the 0.
        field = std::strtol(at, &end, 10);
        // strtol leaves end at the start when it finds no digits. That also catches text that ends
        // early, because the position then rests on the terminator and the next field reads
        // nothing.
        if (end == at) return t + " has not six fields";
        // One character of any kind is skipped as the separator, but never the terminator, so the
        // next read stays inside the string.
        at = *end != '\0' ? end + 1 : end;
    }
    char full[64];
    std::snprintf(full, sizeof full, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", f[0], f[1], f[2], f[3], f[4], f[5]);
    const std::int32_t a = strtotime(t.c_str()), b = strtotime(full);
    // Equality alone is not enough: if strtotime refused both forms, both would be -1 and equal,
    // so the first must also be a real time.
    return a != -1 && a == b ? "" : t + " is not read as " + full;
}

// What hostsim's JSON gives of a value the plug-in stored as a 32-bit float, and what the
// float's whole double would print as.
std::string float_shown(const std::string& passage) {
    std::smatch m;
    // The whole passage must have this form: the first value is what hostsim shows, the second
    // what the stored float would print as without shortening.
    if (!std::regex_match(passage, m, std::regex(R"(`([\d.]+)`, not `([\d.]+)`)"))) return "not two values: " + passage;
    char s[64];
    // The cast to float drops the digits a 32-bit float cannot hold, and the cast back shows what
    // is left: 0.1 prints as 0.1000000014901161.
    std::snprintf(s, sizeof s, "%.16g", static_cast<double>(static_cast<float>(std::stod(m[1].str()))));
    // The two are compared as numbers, not as text, so a trailing zero in the document makes no
    // difference.
    return std::stod(s) == std::stod(m[2].str()) ? "" : std::string("the float of it is ") + s;
}

std::string never_polled(const std::string& code) {
    DeviceBlock b = block_of(std::stoi(code));
    PortBuffers port{};
    const int sent = CMDSend_0960(0, &b, &port);
    // Two independent answers must agree that the code is passed over: the send call has nothing
    // to send, and Check_Send_Out does not give 1. Either one alone would leave room for a code
    // that one export accepts and the other does not.
    return sent == 0 && Check_Send_Out(&b) != 1 ? "" : code + " is polled; ";
}

std::string set_setting(int number, const char* field) {
    std::string v = signal(number).at("set").at(field).get<std::string>();
    // rfind with position 0 tests for a prefix. The map writes such values as "0x1234" where the
    // document writes plain "1234", so the prefix is dropped; a value without it is returned as it
    // stands.
    return v.rfind("0x", 0) == 0 ? v.substr(2) : v;
}

// The units digits whose blocks never transmit: the codes 100 to 109 that Check_Send_Out does
// not give 1 for, each digit as the whole run from the first to the last.
std::vector<int> silent_digits() {
    std::vector<int> out;
    for (int digit = 0; digit < 10; ++digit) {
        DeviceBlock b = block_of(100 + digit);
        if (Check_Send_Out(&b) != 1) out.push_back(digit);
    }
    // The test for an empty list has to come first, since front and back need at least one
    // element. The second test finds gaps: digits 2, 3 and 5 span four places but are only three.
    // The documents name just the first and last digit, which would be untrue of a list with a
    // gap, so this throws.
    if (out.empty() || out.back() - out.front() + 1 != static_cast<int>(out.size()))
        throw std::runtime_error("the silent digits are no run");
    return out;
}

// The index in the poll cycle of the step that asks this type.
std::size_t step_of(std::uint16_t type) {
    for (std::size_t i = 0; i < std::size(testkit::kPollCycle); ++i)
        if (testkit::kPollCycle[i].type == type) return i;
    throw std::runtime_error("no poll step asks this type");
}

// The ADR of the request the plug-in sends for a block.
std::string request_adr(int code) {
    DeviceBlock b = block_of(code);
    PortBuffers port{};
    // Any result other than 1 means no request was sent, and the buffer holds no ADR to read. The
    // empty string then equals no two-digit ADR, so the comparisons in address_past_adr fail as
    // they should.
    if (CMDSend_0960(0, &b, &port) != 1) return "";
    // The ADR is the two hexadecimal characters after the first three characters of the request.
    return std::string(port.transmitArea + 3, 2);
}

// "25600`: the request's ADR keeps 8 bits and would poll ADR 00": the code's address is the
// first that the ADR's bits do not hold, and its request goes to that ADR.
std::string address_past_adr(const std::string& passage) {
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"((\d+)`: the request's ADR keeps (\d+) bits and would poll ADR ([0-9A-F]{2}))")))
        return "not a code, its bits and ADR: " + passage;
    // For "25600", 8 bits and ADR "00", the address is 256. Dividing by 100 drops the units digit,
    // leaving the unit address.
    const int code = std::stoi(m[1].str()), bits = std::stoi(m[2].str()), address = code / 100;
    char highest[8];
    std::snprintf(highest, sizeof highest, "%02X", (address - 1) & 0xFF);
    // The bit count is shown from both sides. The address must be the first one too large, 256
    // being 1 shifted left by 8, and the address just below it must still go out whole: code 25500
    // has to be sent to ADR "FF". Only then is the request for the code itself compared with the
    // ADR the document names.
    if (address != 1 << bits || request_adr((address - 1) * 100) != highest) return "the ADR does not keep " + m[2].str() + " bits";
    const std::string adr = request_adr(code);
    return adr == m[3].str() ? "" : m[1].str() + " polls ADR " + adr;
}

// "17=7000`: \"the device will read ..., not 7000 (...)\", since 70000": the setpoint in the
// set command's own units, as the map scales it, is the number that wraps.
std::string wrapped_setpoint(const std::string& passage) {
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"re((\d+)=(\d+)`:.*since (\d+))re"))) return "not a setpoint and its wrap: " + passage;
    const double multiply = signal(std::stoi(m[1].str())).at("set").at("multiply").get<double>();
    // The setpoint is converted as the set command carries it: with a multiplier of 10, 7000
    // becomes 70000. Rounding to the nearest whole number keeps a product such as 69999.9999 from
    // losing a unit.
    const long long raw = std::llround(std::stod(m[2].str()) * multiply);
    // Two bytes hold at most 65535. A smaller product would not wrap, so the document's example
    // would show nothing and is reported even if its number is right.
    if (raw <= 0xFFFF) return std::to_string(raw) + " fits in two bytes";
    return std::to_string(raw) == m[3].str() ? "" : "the set command carries " + std::to_string(raw);
}

// The rows on watching and on the report take their cycle counts and memory margin from this
// test's source, so changing the wording of the lines they match means changing those patterns
// too.
constexpr const char* kWatchTest = "tests/tools/hostsim_watch_test.cpp";

}  // namespace

// Each row has a name, the document, a pattern whose one group picks out the figure, and the Truth
// that works the figure out. The surrounding words in a pattern tie it to one sentence, so
// rewording that sentence in the document means changing the pattern as well. Several rows often
// read the same sentence with the group around a different number.
std::vector<Quote> quotes_from_runs() {
    const Truth exit_ok = in_help(Tool::Hostsim, R"(Exit status: (\d+) when the run took replies)");
    // The exit status for bad arguments backs several statements in the field guide, such as those
    // on refused labels, a missing map and a move on a missing unit, so all of them follow the one
    // line of hostsim's help.
    const Truth exit_bad = in_help(Tool::Hostsim, R"((\d+) for bad arguments)");
    const Truth missed_allowed = in_source("src/analyser/intake.cpp", R"(kMissedRepliesAllowed = (\d+);)");
    const Truth driver = in_source("src/identification.cpp", R"(\(driver (\d+)\))");
    // The raw string has its own delimiter because the pattern contains a closing bracket followed
    // by a quote, which would end a plain raw string early. The count serves two rows: once in
    // digits and once, through in_word, as a word.
    const Truth report_cycles = in_source(kWatchTest, R"re("--cycles", "(\d+)", "--report")re");

    // clang-format off
    return {
        // ---- README.md
        {"README full concurrent updates", kReadme, R"(for the full ([\d,]+):)", in_source("tests/scheduler/concurrent_requests_test.cpp", R"(\((\d[\d,]*) takes [^)]* per test\))")},

        {"README concurrent updates command", kReadme, R"(DRV0960_CONCURRENT_UPDATES=(\d+) ctest)", in_source("tests/scheduler/concurrent_requests_test.cpp", R"(\((\d[\d,]*) takes [^)]* per test\))")},
        {"driver number", kReadme, R"(\(driver (\d+)\))", driver},
        {"driver number", kPackaging, R"(\(driver (\d+)\))", driver},
        {"umask first", kPackaging, R"(under umask (\d+) and \d+)", in_source("tests/packaging/check_deb.sh", R"(\(umask (\d+) &&)")},
        {"umask second", kPackaging, R"(under umask \d+ and (\d+))", in_source("tests/packaging/check_deb.sh", R"(\(umask \d+ &&[^\n]*\n\(umask (\d+) &&)")},
        {"reader's version", kRecordings, R"(a reader of version (\d+) knows them all)", in_source("tools/hostsim/recording_types.h", R"(kRecordingVersion = (\d+))")},
        {"fuzzed analysis results, lowest", kDevelopment, R"(result (\d+) to \d+; nothing written)", result(analyser::Analysis::NotOurs)},
        {"fuzzed analysis results, highest", kDevelopment, R"(result \d+ to (\d+); nothing written)", result(analyser::Analysis::SerialFallback)},
        {"fuzzed send results, nothing", kDevelopment, R"(result (\d+), \d+ or \d+; a well-formed)", result(scheduler::Sent::Nothing)},
        {"fuzzed send results, request", kDevelopment, R"(result \d+, (\d+) or \d+; a well-formed)", result(scheduler::Sent::Request)},
        {"fuzzed send results, set", kDevelopment, R"(result \d+, \d+ or (\d+); a well-formed)", result(scheduler::Sent::SetCommand)},

        // ---- docs/host-contract.md: the exports called with null pointers, each as the table's row says
        {"null CMDSend_0960", kContract, R"(\| `CMDSend_0960` \([^)]*\) \| (-?\d+), nothing to send)", answers_alike([] { return CMDSend_0960(0, nullptr, nullptr); }, [] { return CMDSend_0960(3, nullptr, nullptr); })},
        {"null CMDSend_0960 is nothing to send", kContract, R"(\| `CMDSend_0960` \([^)]*\) \| (-?\d+),)", result(scheduler::Sent::Nothing)},
        {"null DataAnalyse_0960", kContract, R"(\| `DataAnalyse_0960` \([^)]*\) \| (-?\d+), rejected)", answers([] { return DataAnalyse_0960(nullptr, nullptr, nullptr, nullptr); })},
        {"null DataAnalyse_0960 is rejected", kContract, R"(\| `DataAnalyse_0960` \([^)]*\) \| (-?\d+),)", result(analyser::Analysis::Rejected)},
        {"null DataAnalyse_0960 keeps timeoutCount", kContract, R"(a `timeoutCount` above (\d+) stays)", missed_allowed},
        {"null DataAnalyse_0960's next call", kContract, R"(stays for the next call's (\d+)\))", result(analyser::Analysis::SerialFallback)},
        {"null Read_Own_INDEX", kContract, R"(\| `Read_Own_INDEX`, `Read_Own_S_INDEX` \| (-?\d+) \|)", answers([] { return Read_Own_INDEX(nullptr); })},
        {"null Read_Own_S_INDEX", kContract, R"(\| `Read_Own_INDEX`, `Read_Own_S_INDEX` \| (-?\d+) \|)", answers([] { return Read_Own_S_INDEX(nullptr); })},
        {"null Check_Send_Out", kContract, R"(\| `Check_Send_Out`, `Check_OwnData`, `Bauset` \| (-?\d+) \|)", answers([] { return Check_Send_Out(nullptr); })},
        {"null Check_OwnData", kContract, R"(\| `Check_Send_Out`, `Check_OwnData`, `Bauset` \| (-?\d+) \|)", answers([] { return Check_OwnData(nullptr, 0x01D04700); })},
        {"null Bauset", kContract, R"(\| `Check_Send_Out`, `Check_OwnData`, `Bauset` \| (-?\d+) \|)", answers([] { return Bauset(nullptr, 9600, 8, 1, 0); })},
        {"null ClearRecvBuf", kContract, R"(\| `ClearRecvBuf`, `ClearSendBuf` \| ([^|]+?) \|)", text(std::is_void_v<decltype(ClearRecvBuf(nullptr))> ? "nothing done" : "a result")},
        {"null ClearSendBuf", kContract, R"(\| `ClearRecvBuf`, `ClearSendBuf` \| ([^|]+?) \|)", text(std::is_void_v<decltype(ClearSendBuf(nullptr))> ? "nothing done" : "a result")},
        {"null SIGNAL_ID", kContract, R"(\| `SIGNAL_ID` \(block null or n below 0\) \| ([^|]+?) \|)", [] { DeviceBlock b{}; return std::string(SIGNAL_ID(nullptr, 0) == nullptr && SIGNAL_ID(&b, -1) == nullptr ? "a null pointer" : "a pointer"); }},
        {"null ALARM_flag", kContract, R"(\| `ALARM_flag`, `Alarm_Value_RST` \(block null or n below 0\) \| (-?\d+),)", answers_alike([] { return ALARM_flag(nullptr, 0, 1, 1.0); }, [] { DeviceBlock b{}; return ALARM_flag(&b, -1, 1, 1.0); })},
        {"null Alarm_Value_RST", kContract, R"(\| `ALARM_flag`, `Alarm_Value_RST` \(block null or n below 0\) \| (-?\d+),)", answers_alike([] { return Alarm_Value_RST(nullptr, 0, 1.0F, 0); }, [] { DeviceBlock b{}; return Alarm_Value_RST(&b, -1, 1.0F, 0); })},
        {"null Create_File", kContract, R"(\| `Create_File`, `Delete_File`, `strtotime` \| (-?\d+) \|)", answers([] { return Create_File(nullptr); })},
        {"null Delete_File", kContract, R"(\| `Create_File`, `Delete_File`, `strtotime` \| (-?\d+) \|)", answers([] { return Delete_File(nullptr); })},
        {"null strtotime", kContract, R"(\| `Create_File`, `Delete_File`, `strtotime` \| (-?\d+) \|)", answers([] { return strtotime(nullptr); })},
        {"null IPINFO_CHECK", kContract, R"(\| `IPINFO_CHECK` \(text or out\), `Check_is_string` \| (-?\d+) \|)", answers_alike([] { std::uint8_t out[4] = {}; return IPINFO_CHECK(nullptr, out); }, [] { return IPINFO_CHECK("192.168.1.10", nullptr); })},
        {"null Check_is_string", kContract, R"(\| `IPINFO_CHECK` \(text or out\), `Check_is_string` \| (-?\d+) \|)", answers([] { return Check_is_string(nullptr); })},
        {"null writefile", kContract, R"(\| `writefile` \(text or path\) \| (-?\d+),)", answers_alike([] { return writefile(nullptr, 0, nullptr); }, [] { char t[] = "x"; return writefile(t, 0, nullptr); })},
        // the exchange, step by step
        {"results the host sends on", kContract, R"(On (\d+) or \d+ the host sends)", result(scheduler::Sent::Request)},
        {"results the host sends on, set", kContract, R"(On \d+ or (\d+) the host sends)", result(scheduler::Sent::SetCommand)},
        {"third miss", kContract, R"(the third in a row gives (\d+) \(the first two)", result(analyser::Analysis::SerialFallback)},
        {"first two misses", kContract, R"(\(the first two give (\d+), no frame\))", result(analyser::Analysis::NoFrame)},
        {"acknowledgement", kContract, R"(`Setok:(\d+);)", in_source("src/analyser/table_writes.h", R"re("Setok:%d;%\.\*s", (\d+),)re")},
        {"unit 1's first signal id", kContract, R"(`SIG(\d+)` for unit 1's)", code(DRV0960_SIGNALS_PER_BLOCK)},
        {"cycle's first request", kContract, R"(from (0x[0-9A-F]{2} 0x[0-9A-F]{2}) \(step 1\))", type_bytes(testkit::kPollCycle[0].type)},
        {"cycle's closing request", kContract, R"(\(step 1\) to (0x[0-9A-F]{2} 0x[0-9A-F]{2}), which closes)", type_bytes(testkit::kClosingRow.type)},
        {"time-out line", kContract, R"(diagnostic line `(\d+)--TIME_OUT-DLY)", in_source("src/analyser/intake.cpp", R"(\\r\\n(\d+)--TIME_OUT-DLY)")},
        {"mode that asks nothing's result", kContract, R"(asks for nothing: result (\d+),)", result(scheduler::Sent::Nothing)},
        {"unit 1's refusals a cycle", kContract, R"(normal for unit 1 (\w+) times a cycle)", in_word([] { return std::to_string(cycle_on_the_line().refused); })},
        {"network read-back's step", kContract, R"(at other addresses step (\d+) asks)", [] { return std::to_string(step_of(0xD583) + 1); }},
        {"network read-back's stand-in", kContract, R"(at other addresses step \d+ asks (0x[0-9A-F]{2} 0x[0-9A-F]{2}) once more)", [] { return type_bytes(testkit::kPollCycle[step_of(0xD583)].stand_in)(); }},
        {"address 1's codes", kContract, R"(\(address 1: (\d+ and \d+); address 12)", and_joined(transmitting({1}))},
        {"address 12's codes", kContract, R"(; address 12: (\d+ and \d+)\))", and_joined(transmitting({12}))},
        {"lowest first block", kField, R"(address 1 to 255, so (\d+) to \d+\))", first_of(transmitting({1}))},
        {"codes an address apart", kField, R"(its address × (\d+) plus a units digit)", [] { return std::to_string(as_number(first_of(transmitting({2}))) - as_number(first_of(transmitting({1})))); }},
        {"units digits that transmit", kField, R"(plus a units digit of (\d+ or \d+) \(address)", [] {
             // The codes of address 1 are cut down to their last digits. The greedy match takes as
             // many digits as it can and leaves one for the group, so if the codes were "100 and
             // 107" the text would become "0 and 7", then "0 or 7" as the guide words it.
             std::string digits = and_joined(transmitting({1}))();
             digits = std::regex_replace(digits, std::regex(R"(\d+(\d))"), "$1");
             return std::regex_replace(digits, std::regex(" and "), " or ");
         }},
        {"units digits refused, first", kField, R"(a code whose units digit is (\d+) to \d+ \()", [] { return std::to_string(silent_digits().front()); }},
        {"units digits refused, last", kField, R"(a code whose units digit is \d+ to (\d+) \()", [] { return std::to_string(silent_digits().back()); }},
        {"lowest code hostsim takes", kField, R"(a code below (\d+) \(`)", [] { for (int c = 0;; ++c) { DeviceBlock b = block_of(c); if (Check_Send_Out(&b) == 1) return std::to_string(c); } }},
        {"polled codes", kContract, R"(`Check_Send_Out` gives \d+\): ([\d, ]+)\.)", transmitting({1, 12})},
        {"polled codes' answer", kContract, R"(`Check_Send_Out` gives (\d+)\): )", [] { DeviceBlock b = block_of(100); return std::to_string(Check_Send_Out(&b)); }},
        {"lowest polled code", kContract, R"(A code below (\d+) neither transmits)", [] { for (int c = 0;; ++c) { DeviceBlock b = block_of(c); if (Check_Send_Out(&b) == 1) return std::to_string(c); } }},
        {"fall-back data bits", kContract, R"(as \d+ baud, (\d+) data bits)", in_source("src/analyser/intake.cpp", R"(Bauset\(serial, \d+, (\d+), \d+, \d+\))")},
        {"fall-back stop bits", kContract, R"(data bits, (\d+) stop bit)", in_source("src/analyser/intake.cpp", R"(Bauset\(serial, \d+, \d+, (\d+), \d+\))")},
        {"fall-back parity", kContract, R"(stop bit, parity (\d+), with)", in_source("src/analyser/intake.cpp", R"(Bauset\(serial, \d+, \d+, \d+, (\d+)\))")},
        {"diagnostics per exchange", kContract, R"(about (\d+) bytes per exchange)", about(diagnostic_bytes_per_exchange)},

        // ---- docs/field-guide.md: labels, watching, checking, the report, a site that moves
        {"every address", kField, R"(\(`(-?\d+)`: every address\))", in_help(Tool::Devsim, R"(\((-?\d+): every address)")},
        {"attempts of an unanswered set", kField, R"(`no answer after (\d+) attempt\(s\))", plus(help_default(Tool::Hostsim, "--retries"), 1)},
        {"unconfirmed command", kField, R"(`(\d{4})\.\d\d \(tag \d{4}\)`)", [] { return set_setting(3, "command"); }},
        {"unconfirmed command's serial", kField, R"(`\d{4}\.(\d\d) \(tag \d{4}\)`)", [] { return set_setting(3, "serial"); }},
        {"unconfirmed command's tag", kField, R"(`\d{4}\.\d\d \(tag (\d{4})\)`)", [] { return set_setting(3, "tag_type"); }},
        {"state 60's code 1", kField, R"(\(`(\d+) \(code 1\)`)", code_value(60, "1")},
        {"state 60's other codes", kField, R"(`(\d+) \(any other code\)` for signal 60)", code_value(60, "other")},
        {"no map found", kField, R"(no map found is exit status (\d+))", exit_bad},
        {"a signed read-back", kField, R"(`--set 1=400` would read back (-?[\d.]+)\))", [] {
             // Follows a setpoint of 400 through two bytes and back. With a multiplier of 100 it
             // is sent as 40000, which fits in 16 bits but lies above 32767, so a signed reading
             // takes 65536 off and gives -25536, shown as -255.36. The remainder by 65536 matters
             // only for multipliers that push the product past two bytes.
             const double multiply = signal(1).at("set").at("multiply").get<double>();
             long long v = std::llround(400 * multiply) % 65536;
             if (v > 32767) v -= 65536;
             return rounded(static_cast<double>(v) / multiply, 2)();
         }},
        {"codes that never transmit, first", kField, R"(deviceCode ending in (\d+) to \d+\))", [] { return std::to_string(silent_digits().front()); }},
        {"codes that never transmit, last", kField, R"(deviceCode ending in \d+ to (\d+)\))", [] { return std::to_string(silent_digits().back()); }},
        {"labels refused", kField, R"(labelled twice \(first on line \d+\)`, exit status (\d+))", exit_bad},
        {"watch ends cleanly", kField, R"(which end it cleanly with exit status (\d+))", exit_ok},
        {"watch memory margin", kField, R"(to within (\d+) % of its size)", [] { return std::to_string(100 / as_number(in_source(kWatchTest, R"(after_\d+ \+ after_\d+ / (\d+)\))"))); }},
        {"watch memory first look", kField, R"(of its size after (\d+) cycles)", in_source(kWatchTest, R"(ASSERT_TRUE\(wait_for_cycles\(out, (\d+)\)\)[^\n]*\n\s*const long after_)")},
        {"watch memory cycles", kField, R"(holds a (\d+)-cycle watch)", in_source(kWatchTest, R"(const long after_\d+ = rss_kb\(pid\);\s*ASSERT_TRUE\(wait_for_cycles\(out, (\d+)\)\))")},
        {"report points", kField, R"(keep at most ([\d,]+) points per measured signal)", in_source("tools/hostsim/report.h", R"(kMaxPoints = (\d+);)")},
        {"report test cycles", kField, R"(the report of a (\d+)-cycle run)", report_cycles},
        {"report test points", kField, R"(with its (\w+) points)", in_word(report_cycles)},
        {"check warning kind", kField, R"(`WARNING - (\w+) 60 module-mode)", kind(60)},
        {"check warning value", kField, R"(module-mode is (\d+), normal)", code_value(60, "other")},
        {"check warning normal", kField, R"(module-mode is \d+, normal (\d+);)", code_value(60, "1")},
        {"labels example normal", kField, R"(60 +module-mode +- +normal=(\d+))", code_value(60, "1")},
        {"check critical kind", kField, R"(`CRITICAL - (\w+) 110 \()", kind(110)},
        {"check critical description", kField, R"(`CRITICAL - \w+ 110 \(([^)]+)\) set)", description(110)},
        {"moves default cycle", kField, R"(from cycle C on \(default (\d+)\))", in_help(Tool::Devsim, R"(from cycle C on \(default (\d+)\))")},
        {"values that drift", kField, R"(from cycle C on \(default \d+\); values ([\d, to]+?) \|)", listed(in_help(Tool::Devsim, R"(values that move: ([\d ]+);)"))},
        {"values that rise", kField, R"(\(and cleared at cycle E\): ([\d, to]+?) \|)", listed(in_help(Tool::Devsim, R"(those that can be raised: ([\d ]+);)"))},
        {"unit 1's signal", kField, R"(unit 1's signal 6 is (\d+))", code(DRV0960_SIGNALS_PER_BLOCK + 6)},
        {"stepped value", kField, R"(`--step 6@3=5400` reads ([\d.]+))", scaled(6, 5400)},
        {"move on a missing unit", kField, R"(\(`--raise 410@2`: unit (\d+)\))", code(410 / DRV0960_SIGNALS_PER_BLOCK)},
        {"move on a missing unit refused", kField, R"(unit \d+\) is refused, exit status (\d+))", exit_bad},
        {"a cycle begins", kField, R"(a cycle begins with the first (0x[0-9A-F]{4}) request)", type_word(testkit::kPollCycle[0].type)},
    };
    // clang-format on
}

// Unlike the quotes, these rows do not compare a figure with a Truth: the captured passage is
// handed to a check, which tries the example and returns an empty string when it behaves as the
// document says.
std::vector<Example> examples() {
    // clang-format off
    return {
        {"days a month does not have", kContract, R"(a day its month does not have \(([^)]+)\))", each_quoted([](const std::string& day) { return refused_time(day + " 12:00:00"); })},
        {"a field missing", kContract, R"(a field missing \(([^)]+)\))", each_quoted(refused_time)},
        {"single-digit fields", kContract, R"(Single-digit fields \(([^)]+)\))", each_quoted(read_as_fields)},
        {"a device's date text", kContract, R"(the device's numbers as they come \(([^)]+)\))", each_quoted(read_as_fields)},
        {"codes never polled", kContract, R"(— (\d+) or \d+ is silently never polled)", never_polled},
        {"codes never polled", kContract, R"(— \d+ or (\d+) is silently never polled)", never_polled},
        {"a value the plug-in drops", kField, R"(signal 137 with (\d+): ")", [](const std::string& v) {
             // The values are compared as numbers, so the map may write 1 or 1.0. One match in the
             // accepted list is enough to refute the example, which claims the plug-in drops this
             // value.
             for (const auto& a : signal(137).at("set").at("accept")) if (a.get<double>() == std::stod(v)) return v + " is accepted";
             return std::string();
         }},
        {"a signal without a set command", kField, R"(a signal without a set command \(`--unchecked-set (\d+)=)", [](const std::string& n) {
             // A signal without a set command has a null "set" in the map. The key itself must be
             // there, since at throws on a missing one.
             return signal(std::stoi(n)).at("set").is_null() ? std::string() : "signal " + n + " has a set command";
         }},
        {"an address passed over", kField, R"(passes over on every call \(`set_local_ip=([^`]+)`\))", [](const std::string& ip) {
             // A real buffer is passed because a null one gets an answer of its own, which the
             // contract's row checks. This way the result depends on the text alone, and 0 means
             // it was not taken as an address.
             std::uint8_t out[4] = {};
             return IPINFO_CHECK(ip.c_str(), out) == 0 ? std::string() : ip + " is taken as an address";
         }},
        {"a stored float", kField, R"(32-bit floats: (`[\d.]+`, not `[\d.]+`))", float_shown},
        {"an address past the ADR", kField, R"(\(`(\d+`: the request's ADR keeps \d+ bits and would poll ADR [0-9A-F]{2})\))", address_past_adr},
        {"a setpoint that wraps", kField, R"re(`--unchecked-set (\d+=\d+`: "the device will read [\d.]+, not \d+ \(INFO [0-9A-F ]+, byte pair\)", since \d+) wraps in two bytes)re", wrapped_setpoint},
    };
    // clang-format on
}

// These rows hold a whole list of names against the one the tool prints. The document's pattern
// stops at the first `other-ver`, so that name has to stay last in the guide's list: a fault
// written after it would fall outside the captured passage.
std::vector<NameList> name_lists() {
    // clang-format off
    return {
        {"devsim's faults", kField, R"(with the names (.*?`other-ver`))", in_help(Tool::Devsim, R"(Fault names: ([^\n]+))")},
    };
    // clang-format on
}

}  // namespace doc_facts
