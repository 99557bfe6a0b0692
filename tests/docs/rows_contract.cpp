// The numbers README.md, docs/host-contract.md, docs/packaging.md and docs/recordings.md quote
// beyond the rows of rows.cpp and rows_runs.cpp, each checked where it comes from: a call of the
// exports (a block's codes, the fall-back, a poll cycle, strtotime, a folder of the mode the
// text names), a constant of the sources, or the build (the compilers, the Debian release the
// tools are linked for, the header's languages).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Lithium_Battey.h"
#include "analyser/decoder.h"
#include "docs/documents.h"
#include "docs/rows.h"
#include "devsim/site.h"
#include "docs/truths.h"
#include "files/request_claim.h"
#include "scheduler/request.h"
#include "testkit/commands.h"
#include "testkit/frame.h"
#include "testkit/set_commands.h"

namespace doc_facts {

namespace {

using Check = std::function<std::string(const std::string&)>;

Truth result(scheduler::Sent s) { return code(static_cast<int>(s)); }
Truth result(analyser::Analysis a) { return code(static_cast<int>(a)); }

Truth plus_one(Truth n) {
    return [n = std::move(n)] { return std::to_string(as_number(n) + 1); };
}

Truth number(std::function<long long()> value) {
    return [value = std::move(value)] { return std::to_string(value()); };
}

DeviceBlock block_of(int device_code, int full_poll = 1) {
    DeviceBlock b{};
    b.deviceCode = device_code;
    b.fullPoll = static_cast<std::uint8_t>(full_poll);
    return b;
}

// The frame the plug-in's next request for the block is, as text ("" when it sends nothing).
std::string next_request(DeviceBlock& b, int mode = 0) {
    PortBuffers port{};
    if (CMDSend_0960(mode, &b, &port) == 0) return "";
    return {reinterpret_cast<const char*>(port.transmitArea), port.transmitLength};
}

int hex_at(const std::string& frame, std::size_t at) { return static_cast<int>(std::stoul(frame.substr(at, 2), nullptr, 16)); }
// A request's command type as its frame writes it: CID1 and CID2 ("D047").
std::string type_of(const std::string& frame) { return frame.substr(testkit::kCid1At, 4); }

// The unit address a block of this code polls: the ADR of its first request.
int address_of(int device_code) {
    DeviceBlock b = block_of(device_code);
    const std::string frame = next_request(b);
    if (frame.size() < 5) throw std::runtime_error("block " + std::to_string(device_code) + " sends nothing");
    return hex_at(frame, testkit::kAdrAt);
}

// The deviceCodes per unit address: a block's code over the address it polls.
Truth codes_per_address() {
    return number([] { return 1200 / address_of(1200); });
}

// The units digits whose blocks transmit, "0 and 1" (or with another joining word).
Truth transmitting_digits(std::string joined) {
    return [joined = std::move(joined)] {
        std::vector<int> digits;
        for (int d = 0; d < 10; ++d) {
            DeviceBlock b = block_of(100 + d);
            if (Check_Send_Out(&b) == 1) digits.push_back(d);
        }
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i)
            out += (i == 0 ? "" : i + 1 == digits.size() ? " " + joined + " " : ", ") + std::to_string(digits[i]);
        return out;
    };
}

// The transmitting codes of a unit address, "100, 101".
Truth transmitting_codes(int address) {
    return [address] {
        std::string out;
        for (int d = 0; d < 10; ++d) {
            DeviceBlock b = block_of(address * 100 + d);
            if (Check_Send_Out(&b) == 1) out += (out.empty() ? "" : ", ") + std::to_string(b.deviceCode);
        }
        return out;
    };
}

// The units digits whose Check_Send_Out gives the digit itself, "2 to 9".
Truth digits_given_back() {
    return [] {
        std::vector<int> digits;
        for (int d = 0; d < 10; ++d) {
            DeviceBlock b = block_of(100 + d);
            if (Check_Send_Out(&b) == d && d > 1) digits.push_back(d);
        }
        if (digits.empty() || digits.back() - digits.front() + 1 != static_cast<int>(digits.size()))
            throw std::runtime_error("the digits Check_Send_Out gives back are no run");
        return std::to_string(digits.front()) + " to " + std::to_string(digits.back());
    };
}

// The sub-index (units digit) the plug-in reads from a block's code.
Truth sub_index(int device_code) {
    return number([device_code] {
        DeviceBlock b = block_of(device_code);
        return Read_Own_S_INDEX(&b);
    });
}

// The lowest code that transmits.
Truth lowest_transmitting() {
    return number([] {
        for (int c = 0; c < 10000; ++c) {
            DeviceBlock b = block_of(c);
            if (Check_Send_Out(&b) == 1) return static_cast<long long>(c);
        }
        throw std::runtime_error("no code transmits");
    });
}

// The block's requests over one whole poll cycle.
std::vector<std::string> one_cycle(DeviceBlock& b) {
    std::vector<std::string> out;
    for (int i = 0; i < testkit::kExchangesPerCycle; ++i) out.push_back(next_request(b));
    return out;
}

// The last digits of the unit addresses whose cycle asks this command type (CID1 CID2, "D583").
Truth addresses_asking(std::string type) {
    return [type = std::move(type)] {
        std::string out;
        for (int a = 1; a < 10; ++a) {
            DeviceBlock b = block_of(a * 100);
            bool asks = false;
            for (const std::string& f : one_cycle(b)) asks = asks || type_of(f) == type;
            if (asks) out += (out.empty() ? "" : ", ") + std::to_string(a);
        }
        return out;
    };
}

// pollStep after a whole poll cycle.
Truth step_after_a_cycle() {
    return number([] {
        DeviceBlock b = block_of(100);
        one_cycle(b);
        return b.pollStep;
    });
}

// What the plug-in leaves in the port's settings at its fall-back: a block whose requests go
// unanswered until DataAnalyse_0960 answers 4.
SerialSettings fall_back() {
    DeviceBlock b = block_of(100);
    PortBuffers port{};
    SerialSettings serial{};
    char text[DRV0960_RESULT_TEXT_SIZE] = {};
    CMDSend_0960(0, &b, &port);
    for (int miss = 0; miss < 10; ++miss) {
        port.receiveLength = 0;
        ++b.timeoutCount;
        if (DataAnalyse_0960(&b, &port, &serial, text) == static_cast<int>(analyser::Analysis::SerialFallback)) return serial;
    }
    throw std::runtime_error("no fall-back after 10 missed replies");
}

// The modulus of a frame's checksum: the characters from VER to the end of INFO and CHKSUM's
// value add up to it in the plug-in's poll request.
long long checksum_total() {
    DeviceBlock b = block_of(100);
    const std::string frame = next_request(b);
    long long sum = 0;
    for (std::size_t i = 1; i + 5 < frame.size(); ++i) sum += static_cast<unsigned char>(frame[i]);
    return sum + static_cast<long long>(std::stoul(frame.substr(frame.size() - 5, 4), nullptr, 16));
}

// The signal numbers from which the signal writers take a call: the lowest that is no careless
// call.
Truth lowest_signal_taken() {
    return number([] {
        for (int n = -5; n < 5; ++n) {
            DeviceBlock b{};
            if (ALARM_flag(&b, n, 1, 1.0) != -1) return static_cast<long long>(n);
        }
        throw std::runtime_error("ALARM_flag takes no signal number");
    });
}

// The languages the header test compiles the header as, "C89, C99, C11 and C17".
Truth standards(std::string pattern) {
    return [pattern = std::move(pattern)] {
        std::string listed = in_source("tests/surface/check_header_standards.sh", pattern)();
        std::vector<std::string> names;
        for (std::size_t at = 0; at < listed.size();) {
            const std::size_t space = listed.find(' ', at);
            std::string n = listed.substr(at, space == std::string::npos ? std::string::npos : space - at);
            n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
            names.push_back(n);
            at = space == std::string::npos ? listed.size() : space + 1;
        }
        std::string out;
        for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return out;
    };
}

// The Debian release the tools are linked for.
Truth tools_debian() { return in_source("cmake/ToolsForDebian11.cmake", R"("Debian (\d+)'s C library files, unpacked)"); }

// ---- the checks of the examples

// An environment variable set for the length of one check, then as it was.
class Setting {
public:
    Setting(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        setenv(name, value.c_str(), 1);
        tzset();
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;
    ~Setting() {
        if (was_)
            setenv(name_, was_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    const char* name_;
    std::optional<std::string> was_;
};

// A folder of its own below /tmp with this mode, removed with the object.
class Folder {
public:
    explicit Folder(unsigned mode) {
        char name[] = "/tmp/drv0960-doc-facts-XXXXXX";
        if (mkdtemp(name) == nullptr || chmod(name, mode) != 0) throw std::runtime_error("cannot make a folder below /tmp");
        path_ = name;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

unsigned mode_of(const std::string& octal) { return static_cast<unsigned>(std::stoul(octal, nullptr, 8)); }

// Whether the plug-in takes a request (TimeSetFromServer) from a request folder of this mode.
bool request_folder_used(const std::string& octal) {
    Folder folder(mode_of(octal));
    std::ofstream(folder.path() + "/TimeSetFromServer").close();
    const Setting dir("DRV0960_REQUEST_DIR", folder.path());
    DeviceBlock b = block_of(100);
    next_request(b);
    return std::filesystem::exists(folder.path() + "/TimeSet");
}

// Whether the plug-in writes its log into a folder of this mode.
bool log_folder_used(const std::string& octal) {
    Folder folder(mode_of(octal));
    const std::string log = folder.path() + "/plugin.log";
    {
        const Setting where("DRV0960_LOG", log);
        DeviceBlock b = block_of(100);
        next_request(b);
    }
    DeviceBlock b = block_of(100);
    next_request(b);  // the next call, under the setting as it was, lets the file go
    return std::filesystem::exists(log) && std::filesystem::file_size(log) > 0;
}

// strtotime under a time zone.
std::int32_t seconds_in(const char* zone, const std::string& time) {
    const Setting tz("TZ", zone);
    return strtotime(time.c_str());
}

// "1970-01-01 00:00:00" (or its year alone) is the start of the seconds strtotime counts.
std::string epoch(const std::string& given) {
    const std::string time = given.size() == 4 ? given + "-01-01 00:00:00" : given;
    return seconds_in("UTC", time) == 0 ? "" : time + " UTC is not second 0";
}

// "month 1 to 12, day 1 to 31, ...": each field is taken at both ends of its range and refused
// one beyond them.
std::string field_ranges(const std::string& passage) {
    static const std::regex range(R"(([a-z]+(?: and [a-z]+)?) (\d+) to (\d+))");
    static const std::vector<std::pair<std::string, std::vector<int>>> fields = {
        {"month", {1}}, {"day", {2}}, {"hour", {3}}, {"minute", {4}}, {"second", {5}}, {"minute and second", {4, 5}}};
    std::string wrong;
    int ranges = 0;
    for (std::sregex_iterator m(passage.begin(), passage.end(), range), end; m != end; ++m, ++ranges) {
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == (*m)[1].str(); });
        if (field == fields.end()) return "no field " + (*m)[1].str();
        const int low = std::stoi((*m)[2].str()), high = std::stoi((*m)[3].str());
        for (int index : field->second) {
            const auto time = [&](int v) {
                int f[6] = {2027, 1, 31, 12, 30, 30};
                f[index] = v;
                char s[64];
                std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
                return std::string(s);
            };
            for (int v : {low, high})
                if (seconds_in("UTC", time(v)) == -1) wrong += time(v) + " is refused; ";
            for (int v : {low - 1, high + 1})
                if (seconds_in("UTC", time(v)) != -1) wrong += time(v) + " is taken; ";
        }
    }
    return ranges == 0 ? "no range" : wrong;
}

// "month 13, 30 February": a time with such a field is refused.
std::string no_real_time(const std::string& passage) {
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"(month (\d+), (\d+) February)"))) return "not a month and a February day: " + passage;
    std::string wrong;
    for (const std::string& t : {"2027-" + m[1].str() + "-01 12:00:00", "2027-02-" + m[2].str() + " 12:00:00"})
        if (seconds_in("UTC", t) != -1) wrong += t + " is taken; ";
    return wrong;
}

// A local time in the hour a zone skips in spring is refused.
std::string skipped_time(const std::string& time) {
    return seconds_in("Europe/Berlin", "2027-03-28 " + time + ":00") == -1 ? "" : time + " on the night the clocks go forward is taken";
}

// The example of a host keeping its port's settings, Bauset(&serial, 9600, 8, 1, 0), stores
// what the plug-in's fall-back stores: the port at 9600 8N1.
std::string bauset_example(const std::string& passage) {
    std::smatch m;
    if (!std::regex_match(passage, m, std::regex(R"((\d+), (\d+), (\d+), (\d+))"))) return "not four settings: " + passage;
    const auto setting = [&](std::size_t i) { return std::stoul(m[i].str()); };
    SerialSettings s{};
    Bauset(&s, static_cast<std::uint32_t>(setting(1)), static_cast<std::uint8_t>(setting(2)), static_cast<std::uint8_t>(setting(3)),
           static_cast<std::uint8_t>(setting(4)));
    const SerialSettings f = fall_back();
    return s.baudRate == f.baudRate && s.dataBits == f.dataBits && s.stopBits == f.stopBits && s.parity == f.parity
               ? ""
               : "Bauset(" + passage + ") stores other settings than the fall-back's";
}

// A block whose every byte is this value sends its first poll request and no set command.
std::string filled_with(const std::string& byte) {
    DeviceBlock b{};
    std::fill_n(reinterpret_cast<unsigned char*>(&b), sizeof b, static_cast<unsigned char>(std::stoi(byte)));
    b.deviceCode = 100;
    b.pollStep = 0;
    b.fullPoll = 1;
    PortBuffers port{};
    return CMDSend_0960(0, &b, &port) == static_cast<int>(scheduler::Sent::Request) ? ""
                                                                                    : "a block of " + byte + " bytes sends a set command";
}

// A setRequest of this value is a set command: signal 17's, whose setpoint 0 lies in its range.
std::string set_request_sends(const std::string& value) {
    const auto rung = std::find_if(std::begin(testkit::kSetRungs), std::end(testkit::kSetRungs),
                                   [](const testkit::SetRung& r) { return r.first_signal == 17; });
    if (rung == std::end(testkit::kSetRungs)) return "signal 17 has no set command";
    DeviceBlock b = block_of(100);
    b.signal[rung->first_signal].setRequest = static_cast<std::uint8_t>(std::stoi(value));
    PortBuffers port{};
    return CMDSend_0960(0, &b, &port) == static_cast<int>(scheduler::Sent::SetCommand)
               ? ""
               : "a setRequest of " + value + " sends no set command";
}

// A disabled byte of this value takes the signal out of use: its writers refuse it.
std::string disabled_by(const std::string& value) {
    DeviceBlock b = block_of(100);
    b.config[5].disabled = static_cast<std::uint8_t>(std::stoi(value));
    return ALARM_flag(&b, 5, 1, 1.0) == -1 ? "" : "a disabled byte of " + value + " leaves the signal in use";
}

// Every mode but the one that asks nothing gives the same next request as this one.
std::string any_mode(const std::string& mode) {
    DeviceBlock a = block_of(100), b = block_of(100);
    const std::string given = next_request(a, std::stoi(mode)), other = next_request(b, 7);
    return !given.empty() && given == other ? "" : "mode " + mode + " asks for another request than mode 7";
}

// A receive length of this value is a missed reply: no frame, then the fall-back on the third.
std::string missed_with(const std::string& length) {
    DeviceBlock b = block_of(100);
    PortBuffers port{};
    SerialSettings serial{};
    char text[DRV0960_RESULT_TEXT_SIZE] = {};
    CMDSend_0960(0, &b, &port);
    std::string results;
    for (int miss = 0; miss < 3; ++miss) {
        port.receiveLength = static_cast<std::uint32_t>(std::stoul(length));
        ++b.timeoutCount;
        results += std::to_string(DataAnalyse_0960(&b, &port, &serial, text));
    }
    const std::string expected = std::to_string(static_cast<int>(analyser::Analysis::NoFrame)) +
                                 std::to_string(static_cast<int>(analyser::Analysis::NoFrame)) +
                                 std::to_string(static_cast<int>(analyser::Analysis::SerialFallback));
    return results == expected ? "" : "three replies of length " + length + " give " + results;
}

// A fullPoll of this value walks the whole cycle (its requests are not all of one type).
std::string full_poll_walks(const std::string& value) {
    DeviceBlock b = block_of(100, std::stoi(value));
    const std::vector<std::string> cycle = one_cycle(b);
    for (const std::string& f : cycle)
        if (type_of(f) != type_of(cycle[0])) return "";
    return "fullPoll " + value + " asks one request only";
}

// A fullPoll of this value pins the cycle to the identifier list, 0xD047.
std::string full_poll_pins(const std::string& value) {
    DeviceBlock b = block_of(100, std::stoi(value));
    for (const std::string& f : one_cycle(b))
        if (type_of(f) != testkit::hex_word(testkit::kPinnedType)) return "fullPoll " + value + " asks " + type_of(f);
    return "";
}

// "(block->commandTag >> 8 & 0xFFFF) == 0x8042" holds after the request that closes the cycle.
std::string closing_tag_shift(const std::string& shift) {
    DeviceBlock b = block_of(100);
    PortBuffers port{};
    for (int i = 0; i < testkit::kExchangesPerCycle; ++i) CMDSend_0960(0, &b, &port);
    return (b.commandTag >> std::stoi(shift) & 0xFFFF) == testkit::kClosingRow.type
               ? ""
               : "the tag shifted by " + shift + " is not the closing type";
}

// The key of a request file's example: as long as the plug-in's keys.
std::string key_example(const std::string& key) {
    const std::string length = in_source("src/scheduler/clock_and_key.cpp", R"(kKeyLength = (\d+);)")();
    return key.size() == std::stoul(length) &&
                   std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })
               ? ""
               : key + " is no key of " + length + " digits";
}

std::string address_example(const std::string& address) {
    std::uint8_t out[4] = {};
    return IPINFO_CHECK(address.c_str(), out) != 0 ? "" : address + " is no address the plug-in takes";
}

// A writers' list of a name and a numeric id: the id is one the plug-in reads as a number.
std::string writers_example(const std::string& id) {
    const std::string digits = in_source("src/files/trusted_writers.cpp", R"(t\.length > (\d+)\) return false)")();
    return id.size() <= std::stoul(digits) && std::stoull(id) <= UINT32_MAX ? "" : id + " is no numeric id";
}

// "`~1001D0470000FD9F\r` is a request ..., `\xFF~1001...\r\n` a reply": the request is a frame
// the protocol allows, and the reply begins with its VER and ADR.
std::string escaped_frames(const std::string& passage) {
    std::smatch m;
    if (!std::regex_search(passage, m, std::regex(R"(`~([0-9A-F]+)\\r` is a request with its CR, `\\xFF~([0-9A-F]+)\.\.\.)")))
        return "not a request and a reply: " + passage;
    const std::string request = "~" + m[1].str(), reply = m[2].str();
    const auto byte_at = [&](std::size_t at) { return static_cast<std::uint8_t>(hex_at(request, at)); };
    const std::string framed =
        testkit::frame_text(byte_at(testkit::kVerAt), byte_at(testkit::kAdrAt), byte_at(testkit::kCid1At), byte_at(testkit::kCid2At),
                            request.substr(testkit::kInfoStart, request.size() - testkit::kInfoStart - 4));
    if (framed != request + "\r") return request + " is no frame the protocol allows";
    return reply == request.substr(testkit::kVerAt, 4) ? "" : "the reply's " + reply + " is not the request's VER and ADR";
}

// A time a plain capture gives its frames: a replay of a request at it and a reply 75 ms later
// shows the reply's first byte 75 ms after the request.
std::string capture_time(const std::string& time) {
    const std::size_t colon = time.rfind(':');
    const std::string head = colon == std::string::npos ? "" : time.substr(0, colon + 1);
    char later[32];
    std::snprintf(later, sizeof later, colon == std::string::npos ? "%.3f" : "%06.3f", std::stod(time.substr(head.size())) + 0.075);
    char name[] = "/tmp/drv0960-doc-facts-capture-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "cannot write a capture";
    close(fd);
    std::ofstream(name) << "> " << time << " ~10014042E002FFFD11\\r\n< " << head << later << " ~1001400000000FDB0\\r\n";
    const std::string out = run(HOSTSIM_PATH, {"--plugin", PLUGIN_PATH, "--replay", name}).first;
    std::filesystem::remove(name);
    return out.find("[first byte 75.0 ms") != std::string::npos ? "" : "a capture's time " + time + " is not read as a time: " + out;
}

}  // namespace

Rows contract_rows() {
    const Truth per_address = codes_per_address();
    const Truth first_unit = sub_index(100), second_unit = sub_index(101);
    const Truth cycle_start = step_after_a_cycle();
    const Truth fall_back_changed = number([] { return fall_back().changed; });
    const Truth fall_back_baud = number([] { return fall_back().baudRate; });
    const Truth host_clears = in_source("tools/hostsim/host.cpp", R"(serial_\.changed = (\d+);)");
    const Truth modulus = number(checksum_total);
    const Truth first_step = code(testkit::step_of(testkit::kPollCycle[0].type));
    const Truth signal_floor = lowest_signal_taken();
    const Truth configuring_index =
        in_source("src/scheduler/configuration_files.cpp", R"(request\.own_index != (\d+)\) return files::Use::Leave)");
    const Truth devsim_address = code(devsim::Site::realistic().address);
    const Truth clang = in_source(".ci/run", R"(libclang-rt-(\d+)-dev)");
    const char* const bullseye_root = "cmake/bullseye_link_root.sh";

    Rows rows;
    // clang-format off
    rows.quotes = {
        // ---- README.md
        {"the machine's Debian", kReadme, R"(On a fresh Debian (\d+) machine)", this_debian()},
        {"the tools' Debian", kReadme, R"(fetches Debian (\d+)'s C library files)", tools_debian()},
        {"the compiler", kReadme, R"(Ninja, g\+\+ (\d+),)", major(text(DRV0960_CXX_COMPILER_VERSION))},
        {"the fuzzing compiler", kReadme, R"(`clang` \((\d+)\) and)", clang},
        {"the fuzzing runtime", kReadme, R"(`libclang-rt-(\d+)-dev`)", clang},

        // ---- docs/host-contract.md: deviceCodes
        {"codes per address", kContract, R"(code / (\d+): unit address)", per_address},
        {"unit 0's code", kContract, R"(A × (\d+) for unit \d and)", per_address},
        {"unit 1's code", kContract, R"(and A × (\d+) \+ \d for unit)", per_address},
        {"unit 0", kContract, R"(A × \d+ for unit (\d) and)", first_unit},
        {"unit 1's digit", kContract, R"(A × \d+ \+ (\d) for unit)", second_unit},
        {"unit 1", kContract, R"(A × \d+ \+ \d for unit (\d) \(address)", second_unit},
        {"polled digits", kContract, R"((?:codes ending in|So only units) (\d and \d))", transmitting_digits("and")},
        {"polled units digit", kContract, R"(whose units digit is (\d or \d) transmits)", transmitting_digits("or")},
        {"digits given back", kContract, R"(For units digits (\d to \d) `Check_Send_Out` gives the digit itself)", digits_given_back()},
        {"the lowest code that transmits", kContract, R"(whose `deviceCode` is (\d+) or more)", lowest_transmitting()},
        {"read-back addresses", kContract, R"(whose address ends in (\d)[,:] (?:and only|the read-back))", addresses_asking("D583")},
        {"read-back's unit", kContract, R"((?:and only unit|that only unit) (\d)(?:'s block takes it| takes))", first_unit},
        {"unit 1 sends them", kContract, R"(instead\. Unit (\d)'s block sends them)", second_unit},
        {"devsim's address", kContract, R"(devsim answers unit address (\d+) unless told)", devsim_address},
        {"devsim's blocks", kContract, R"(tries it with the blocks (\d+ and \d+)\.)", [] { std::string s = transmitting_codes(1)(); return s.replace(s.find(", "), 2, " and "); }},
        {"unit 0's first signal id", kContract, R"(`SIG\d+` for unit (\d)'s first)", first_unit},
        {"the first device's blocks", kContract, R"(in `deviceCode` order \((\d+, \d+)\))", transmitting_codes(1)},
        {"the next device's blocks", kContract, R"(next device on the same port \((\d+, \d+)\))", transmitting_codes(2)},
        {"the cycle's address", kContract, R"(two-unit device at address (\d+), with devsim's)", devsim_address},
        // the exchange's results where the text names them
        {"a silent block's result", kContract, R"(sends nothing for such a block \(result (\d)\))", number([] { DeviceBlock b = block_of(102); PortBuffers p{}; return CMDSend_0960(0, &b, &p); })},
        {"a silent block's reply", kContract, R"(takes no reply for it \((\d), not this block's\))", result(analyser::Analysis::NotOurs)},
        {"a cycle ends on a request", kContract, R"(`CMDSend_0960` gave (\d) for a request whose)", result(scheduler::Sent::Request)},
        {"an ended block", kContract, R"(a block whose `CMDSend_0960` gives (\d) \(one that does not transmit\))", number([] { DeviceBlock b = block_of(102); PortBuffers p{}; return CMDSend_0960(0, &b, &p); })},
        {"a cut reply is taken", kContract, R"(the reply counts as taken \(result (\d)\))", result(analyser::Analysis::Taken)},
        // the records
        {"pollStep at the start", kContract, R"(starts `pollStep` at (\d+)\.)", cycle_start},
        {"pollStep after the cycle", kContract, R"(sets `pollStep` back to (\d+)\.)", cycle_start},
        {"pollStep when it has ended", kContract, R"(and `pollStep` is then (\d+)\.)", cycle_start},
        {"the cycle's first step", kContract, R"((?:after its step|has passed step) (\d+)[;)( ])", first_step},
        {"the fall-back's changed", kContract, R"((?:and its `changed` is|with `changed`) (\d)[,.] [Ss]o)", fall_back_changed},
        {"the host applies at", kContract, R"(when `changed` is (\d), then sets)", fall_back_changed},
        {"the host clears", kContract, R"((?:sets `changed` back to|then `changed =) (\d))", host_clears},
        {"the fall-back's speed", kContract, R"(never reaches the fall-back to (\d+) 8N1)", fall_back_baud},
        {"stop bits", kContract, R"(the number of stop bits \((\d or \d)\))", in_source("include/Lithium_Battey.h", R"(number of stop bits: (\d or \d))")},
        {"no parity", kContract, R"(a code in which (\d) is no parity)", in_source("include/Lithium_Battey.h", R"(parity; +/\* (\d): none)")},
        {"one stop bit", kContract, R"(sets `CSTOPB`, (\d) clears it)", number([] { return fall_back().stopBits; })},
        {"parity clears PARENB", kContract, R"(clears it; parity (\d) clears `PARENB`)", in_source("include/Lithium_Battey.h", R"(parity; +/\* (\d): none)")},
        {"configuration requests' block", kContract, R"((?:first block of own index|whose own index is) (\d))", configuring_index},
        // the checksum
        {"checksum modulus", kContract, R"(\(VER to the end of INFO, their ASCII codes\) modulo (\d+))", modulus},
        {"checksum in full", kContract, R"(: \((\d+) − sum mod \d+\) mod \d+,)", modulus},
        {"checksum's sum", kContract, R"(: \(\d+ − sum mod (\d+)\) mod \d+,)", modulus},
        {"checksum's result", kContract, R"(: \(\d+ − sum mod \d+\) mod (\d+),)", modulus},
        {"checksum's total", kContract, R"(CHKSUM's value add up to (\d+) modulo \d+)", [modulus] { return std::to_string(checksum_total() % as_number(modulus)); }},
        {"checksum's total modulus", kContract, R"(CHKSUM's value add up to \d+ modulo (\d+))", modulus},
        // the clock
        {"an unreal time", kContract, R"(\(month \d+, \d+ February\) leaves (-\d+) there)", number([] { return seconds_in("UTC", "2027-13-01 12:00:00"); })},
        {"no real time", kContract, R"(UTC, or (-\d+) when the text names no real time)", number([] { return seconds_in("UTC", "2027-13-01 12:00:00"); })},
        {"careless signal numbers", kContract, R"(a signal number below (\d)\) is the caller's fault)", signal_floor},
        {"signal numbers taken", kContract, R"(A signal number at or above (\d) is not checked)", signal_floor},
        {"the header's C", kContract, R"(compiles as (C89, C99, C11 and C17) and as)", standards(R"(for std in ([c0-9 ]+); do)")},
        {"the header's C++", kContract, R"(and as (C\+\+98, C\+\+11, C\+\+17 and C\+\+20), with)", standards(R"(for std in (c\+\+[c+0-9 ]+); do)")},
        {"the clock's signal", kContract, R"(so does signal (\d+)'s set-request with its `set_time_from_sc_setpoint`)", code(testkit::kClockSet.signal)},
        {"the read-back beyond the reply", kContract, R"(not below the receive length counts as (\d+), so)", in_source("src/analyser/read_back.cpp", R"(counts as (\d+) \(what the cleared receive area holds there\))")},
        // the sweep's measurement, where it is a count
        {"claims read through", kContract, R"(reading ([\d,]+) claims of a running host)", in_source("tests/files/request_sweep_test.cpp", R"(kHeld = (\d+);)")},
        {"calls to read them", kContract, R"(of a running host through takes (\d+) calls)", [] {
             const long long held = as_number(in_source("tests/files/request_sweep_test.cpp", R"(kHeld = (\d+);)"));
             return std::to_string((held + files::kSweepLooksPerCall - 1) / files::kSweepLooksPerCall); }},
        {"sparse file", kContract, R"(\(a (\d+) GB sparse file costs)", in_source("tests/files/request_claims_test.cpp", R"(three calls with (\d+) GiB sparse)")},
        // the descriptors
        {"standard output", kContract, R"((?:File descriptor|whatever file descriptor|may get descriptor|on descriptor) (\d))", code(STDOUT_FILENO)},
        {"the standard descriptors, first", kContract, R"(keep descriptors (\d) to \d open)", code(STDIN_FILENO)},
        {"the standard descriptors, last", kContract, R"(keep descriptors \d to (\d) open)", code(STDERR_FILENO)},

        // ---- docs/packaging.md
        {"the tools' Debian", kPackaging, R"(Debian (\d+)(?= meets|'s own C library|'s packages| has, or fails| root of its own))", tools_debian()},
        {"the building Debian", kPackaging, R"([Bb]uilt (?:on|against) Debian (\d+)(?: as they are|'s C library))", this_debian()},
        {"the tools' libstdc++", kPackaging, R"(\(glibc [\d.]+, libstdc\+\+ (\d+)\))", in_source(bullseye_root, R"(libstdc\+\+ (\d+), and so)")},
        {"the tools' Ubuntu", kPackaging, R"(and so on Ubuntu ([\d.]+) and everything newer)", in_source(bullseye_root, R"(and so Ubuntu ([\d.]+)\))")},
        {"the unwinder's C library", kPackaging, R"(unwinder calls a C library function of ([\d.]+)\))", in_source("cmake/ToolsForDebian11.cmake", R"(asks for a C library function of ([\d.]+)\))")},
        {"single-threaded", kPackaging, R"(`__libc_single_threaded`, always (\d+))", in_source("cmake/bullseye_compat.c", R"(char __libc_single_threaded = (\d+);)")},
        {"no C++ library package", kPackaging, R"(so no (libstdc\+\+\d+) is needed at all)", in_source("tests/packaging/check_deb.sh", R"((libstdc\+\+\d+))")},

        // ---- docs/recordings.md
        {"cycles until used up", kRecordings, R"(`cycles` \((\d+): until the recording is used up)", in_source("tools/hostsim/main.cpp", R"(o\.cycles == (\d+) \|\| c <= o\.cycles)")},
        {"replay's start", kRecordings, R"(absent, a replay counts from (\d+)\))", in_source("tools/hostsim/recording.cpp", R"(current_->replied_at : (\d+)\))")},
        {"first attempt", kRecordings, R"(the attempt \((\d+) first sending)", in_source("tools/hostsim/host.cpp", R"(for \(int attempt = (\d+);;)")},
        {"repeats", kRecordings, R"(first sending, (\d+)\.\. repeats)", plus_one(in_source("tools/hostsim/host.cpp", R"(for \(int attempt = (\d+);;)"))},
        {"socat block's end", kRecordings, R"(`to=` be `from=` \+ `length=` − (\d+)\))", in_source("tools/hostsim/capture_socat.cpp", R"(to != from \+ length - (\d+))")},
        {"socat's first block", kRecordings, R"(must start at `from=(\d+)`)", in_source("tools/hostsim/capture_socat.cpp", R"(expected < 0 && from != (\d+))")},
    };
    rows.examples = {
        {"zero-filled records", kContract, R"(`memset` to (\d+) before the first call)", filled_with},
        {"a stray setRequest", kContract, R"(a `setRequest` byte that happens to be (\d+) in)", set_request_sends},
        {"setting a value", kContract, R"(then sets its `setRequest` to (\d+);)", set_request_sends},
        {"a stray disabled byte", kContract, R"(a stray `disabled` byte of (\d+) takes)", disabled_by},
        {"the modes hosts pass", kContract, R"(\(hosts pass (\d+); no value selects)", any_mode},
        {"a missed reply", kContract, R"((?:sets `receiveLength` to|with `receiveLength`) (\d+)[ :])", missed_with},
        {"a full poll", kContract, R"(With `fullPoll` (\d) a block walks)", full_poll_walks},
        {"a pinned poll", kContract, R"([Ww]ith `fullPoll` (\d)(?: every request|, unit 1 gets| its one 0xD047))", full_poll_pins},
        {"a pinned poll", kRecordings, R"(`--pinned` for a host of fullPoll (\d)\))", full_poll_pins},
        {"the closing tag", kContract, R"(`\(block->commandTag >> (\d+) & 0xFFFF\) == 0x8042`)", closing_tag_shift},
        {"a host's own settings", kContract, R"(`Bauset\(&serial, (\d+, \d+, \d+, \d+)\)`)", bauset_example},
        {"seconds since", kContract, R"(receive them as seconds since (\d{4}) in)", epoch},
        {"the epoch", kContract, R"(answers the seconds since (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC)", epoch},
        {"no real time", kContract, R"(a device clock that names no real time \((month \d+, \d+ February)\))", no_real_time},
        {"field ranges", kContract, R"(a field out of its range \(([^)]*)\))", field_ranges},
        {"a skipped local time", kContract, R"(a local time the zone skips \((\d\d:\d\d) on the night)", skipped_time},
        {"a request value", kContract, R"(the value follows a key \(`info=([\d.]+)`)", address_example},
        {"a key value", kContract, R"(, `AKEY01=(\d+)`\))", key_example},
        {"a writers' list", kContract, R"(`DRV0960_REQUEST_WRITERS=\w+,(\d+)`)", writers_example},
        {"the recommended request folder", kContract, R"(-m (\d+) /run/drv0960`)", [](const std::string& m) { return request_folder_used(m) ? "" : "a request folder of mode " + m + " is refused"; }},
        {"the unsticky request folder", kContract, R"(The same folder without the sticky bit \((\d+)\) is refused)", [](const std::string& m) { return request_folder_used(m) ? "a request folder of mode " + m + " is used" : ""; }},
        {"the log folder", kContract, R"(-m (\d+) /var/log/drv0960`)", [](const std::string& m) { return log_folder_used(m) ? "" : "no log is written into a folder of mode " + m; }},
        {"a capture's times", kRecordings, R"(seconds \(`([\d.]+)`\) or a time of day)", capture_time},
        {"a capture's times of day", kRecordings, R"(or a time of day \(`([\d:.]+)`\);)", capture_time},
        {"escaped frames", kRecordings, R"((So `~[0-9A-F]+\\r` is a request with its CR, `\\xFF~[0-9A-F]+\.\.\.))", escaped_frames},
    };
    rows.measured = {
        {"sweep with a flood", kContract, R"(with the flood above and one claim to put back at most 56)", "tests/files/request_sweep_test.cpp"},
        {"sweep's folder depth", kContract, R"(a folder 7 levels deep)", "tests/files/request_sweep_test.cpp"},
    };
    // clang-format on
    return rows;
}

}  // namespace doc_facts
