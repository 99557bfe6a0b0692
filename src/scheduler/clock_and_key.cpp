#include "scheduler/clock_and_key.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/request_claim.h"
#include "diagnostics/diagnostics.h"
#include "protocol/set_commands.h"
#include "scheduler/encode.h"
#include "scheduler/setpoint.h"

namespace scheduler {

namespace {

// The two requests, and the files that ask for them (in the request folder).
constexpr protocol::ClockCommand kClock = protocol::kClockCommand;  // signal 2's set-request goes with the first clock file
constexpr protocol::Command kKey = protocol::Command::KeyForward;
constexpr std::uint8_t kKeySerial = 0x83;
constexpr char kGivenTimeFile[] = "set_time_from_sc_setpoint";
constexpr char kGivenTimeKey[] = "info";
constexpr char kUnitTimeFile[] = "TimeSetFromServer";  // its content is not read
constexpr char kClockSetMark[] = "TimeSet";            // created for other processes, never read or removed
constexpr char kKeyFile[] = "SEND_AKEY";
constexpr char kKeyKey[] = "AKEY01";
constexpr std::size_t kKeyLength = 6;
constexpr std::uint8_t kKeyCode = 0x83;  // INFO byte 0 of a key request

//   INFO of a clock request:  year/256 year%256 month day hour minute second   (local time)
constexpr std::uint32_t kClockInfoLength = 7;

void send_clock(Request& request, std::time_t seconds) {
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) local = std::tm{};  // not expected; all fields 0
    const int year = local.tm_year + 1900;
    const std::uint8_t info[kClockInfoLength] = {
        low_8(year / 256),    low_8(year % 256),   low_8(local.tm_mon + 1), low_8(local.tm_mday),
        low_8(local.tm_hour), low_8(local.tm_min), low_8(local.tm_sec),
    };
    diagnostics::line<"SET 设置当前时间\r\n">();
    encode(request, kClock.command, kClock.serial, info, kClockInfoLength);
}

// Signal 2's set-request together with its file: the clock set to the seconds the file gives.
// The file is consumed whatever it holds; the set-request goes with it, and only with it. A file
// that is not the plug-in's to act on counts as no file, and one that cannot be read or claimed
// stays: in each case the set-request waits with it for a later call.
Sent clock_to_given_time(Request& request) {
    SignalRecord& signal = host::signal(request.block, kClock.signal);
    if (signal.setRequest != 1) return Sent::Nothing;
    files::RequestFile file(request.folder, kGivenTimeFile);
    if (!file.exists()) return Sent::Nothing;
    const files::Found found = file.read(kGivenTimeKey);
    if (found == files::Found::Nothing || found == files::Found::Foreign) return Sent::Nothing;

    diagnostics::line<"set_time_from_sc_setpoint===\r\n">();
    diagnostics::line<"SET ReadPtr=%s===\r\n">(found == files::Found::Value ? file.value() : "(null)");
    if (found == files::Found::Value) diagnostics::diag("SET time_read=%f===\r\n", std::strtod(file.value(), nullptr));
    if (found == files::Found::Unreadable) return Sent::Nothing;
    // Sent only once its file is gone, so that no later set-request of signal 2 finds the old
    // time again.
    const auto decide = [](const char* value) { return value[0] == '\0' ? files::Use::Remove : files::Use::Send; };
    const files::Use use = files::settle(file, kGivenTimeKey, decide);
    if (use == files::Use::Leave) return Sent::Nothing;  // not claimed, or not removed: both wait
    signal.setRequest = 0;
    if (use != files::Use::Send) return Sent::Nothing;

    const double read = std::strtod(file.value(), nullptr);
    diagnostics::diag("SET time_read=%f===\r\n", read);
    const std::int32_t seconds = truncate_to_int32(read);
    diagnostics::line<"SET time_read=%ld===\r\n">(static_cast<long>(seconds));
    send_clock(request, seconds);
    return Sent::Request;
}

// Its own file: the clock set to the unit's current time. Its content is not read.
Sent clock_to_unit_time(Request& request) {
    files::RequestFile file(request.folder, kUnitTimeFile);
    if (!file.exists() || !file.claim()) return Sent::Nothing;
    if (!file.acceptable()) {  // another file took its place just before the claim
        file.put_back();
        return Sent::Nothing;
    }
    if (!file.consume()) return Sent::Nothing;  // sent once it is gone
    if (const files::RequestPath mark = request.folder.path(kClockSetMark)) files::create_empty_nofollow(mark.c_str());
    send_clock(request, std::time(nullptr));
    return Sent::Request;
}

}  // namespace

Sent clock_requests(Request& request) {
    if (const Sent result = clock_to_given_time(request); result != Sent::Nothing) return result;
    return clock_to_unit_time(request);
}

// A valid key stays in its file and goes out on every call until its writer removes it: it is
// read where it lies, and only there. An invalid one is removed (claimed first: a valid key written
// meanwhile stays, and is withdrawn when it cannot go back under its name).
Sent key_request(Request& request) {
    files::RequestFile file(request.folder, kKeyFile, files::Lasting::Yes);
    if (!file.exists()) return Sent::Nothing;
    const auto decide = [](const char* key) { return std::strlen(key) == kKeyLength ? files::Use::Leave : files::Use::Remove; };
    const files::Found found = file.read(kKeyKey);
    if (files::judge(found, file.value(), decide) == files::Use::Remove) {
        files::settle(file, kKeyKey, decide);
        return Sent::Nothing;
    }
    if (found != files::Found::Value) return Sent::Nothing;  // left alone, and nothing to send
    std::uint8_t info[1 + kKeyLength] = {kKeyCode};
    std::memcpy(info + 1, file.value(), kKeyLength);
    encode(request, kKey, kKeySerial, info, sizeof info);
    return Sent::Request;
}

}  // namespace scheduler
