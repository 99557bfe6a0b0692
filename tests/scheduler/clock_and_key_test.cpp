#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/configuration_files.h"
#include "testkit/environment.h"

namespace {

using support::HostRecords;
using support::RequestFolder;

constexpr const char* kGivenTime = testkit::kGivenTimeFile;
constexpr const char* kUnitTime = testkit::kUnitTimeFile;
constexpr char kMark[] = "TimeSet";
constexpr const char* kKey = testkit::kKeyFile;
// The tag packs four bytes: 01 is the device index, 42 and 4E are the command bytes also seen in
// the frame, and 01 is a serial. The tests cast commandTag to unsigned to compare it with such
// values.
constexpr std::uint32_t kClockTag = 0x01424E01;

// A polling block whose next step is the fifth: the key and the clock requests go before it.
HostRecords before_step_five(int code = 101) {
    HostRecords host = support::polling_host(code);
    host.block()->pollStep = 4;
    return host;
}

// What a call from step 4 transmits when no request takes its place.
const std::string kPollStep5 = support::frame(1, 0x41, 0x44, "FF");

TEST(ClockRequest, GivenTimeFromSignal2AndItsFile) {
    struct Case {
        const char* tz;
        std::string content;
        std::optional<std::string> frame;  // nullopt: nothing sent, a poll request instead
    } cases[] = {
        {support::kUtc, "info=1700000000\n", "~1001424E200E07E70B0E160D14FA7E\r"},
        {support::kUtc, "info=1700000000.9", "~1001424E200E07E70B0E160D14FA7E\r"},
        {support::kEightHoursAhead, "info=1700000000\n", support::frame(1, 0x42, 0x4E, "07E70B0F060D14")},
        {support::kUtc, "info=abc", "~1001424E200E07B20101000000FACB\r"},
        {support::kEightHoursAhead, "info=abc", support::frame(1, 0x42, 0x4E, "07B20101080000")},
        {support::kUtc, "info=-1", support::frame(1, 0x42, 0x4E, "07B10C1F173B3B")},
        {support::kUtc, "info=1e300", support::frame(1, 0x42, 0x4E, "07F60113030E07")},   // saturated
        {support::kUtc, "info=-1e300", support::frame(1, 0x42, 0x4E, "076D0C0D142D34")},  // saturated
        {support::kUtc, "info=nan", "~1001424E200E07B20101000000FACB\r"},
        {support::kUtc, "info=\n", std::nullopt},
        {support::kUtc, "time=1700000000\n", std::nullopt},
        {support::kUtc, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.content);
        support::TimeZone zone(c.tz);
        RequestFolder folder;
        folder.put(kGivenTime, c.content);
        HostRecords host = before_step_five();
        host.request_set(2, 0);
        const support::Sent s = support::send_captured(host);
        EXPECT_EQ(host.block()->signal[2].setRequest, 0);
        EXPECT_TRUE(folder.names().empty());
        if (!c.frame) {
            EXPECT_EQ(s.result, 1);
            EXPECT_EQ(host.transmitted(), kPollStep5);
            EXPECT_EQ(host.block()->pollStep, 5);
            continue;
        }
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(host.transmitted(), *c.frame);
        EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), kClockTag);
        EXPECT_EQ(host.block()->pollStep, 4);
    }
}

TEST(ClockRequest, GivenTimeNeedsBothTheSetRequestAndTheFile) {
    RequestFolder folder;
    {
        HostRecords host = before_step_five();
        host.request_set(2, 0);
        EXPECT_EQ(support::send_captured(host).result, 1);
        EXPECT_EQ(host.transmitted(), kPollStep5);
        EXPECT_EQ(host.block()->signal[2].setRequest, 1);  // waits for its file
    }
    {
        folder.put(kGivenTime, "info=1700000000\n");
        HostRecords host = before_step_five();
        EXPECT_EQ(support::send_captured(host).result, 1);
        EXPECT_EQ(host.transmitted(), kPollStep5);
        EXPECT_EQ(folder.content(kGivenTime), "info=1700000000\n");  // waits for its set-request
    }
}

// The device's clock set from given seconds and read back: the clock request writes the local
// time of the seconds, the device answers its clock read with the same seven bytes, and the
// read-back turns its date text into the same seconds again and runs `date -s` with that text.
TEST(ClockRequest, TheDeviceClockSetFromGivenSecondsReadsBackAsThoseSeconds) {
    constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
    struct Case {
        const char* tz;
        std::int32_t seconds;
        const char* date_text;
    } cases[] = {
        {support::kUtc, 1700000000, "2023-11-14 22:13:20"},  {support::kEightHoursAhead, 0, "1970-01-01 08:00:00"},
        {support::kUtc, 1709208000, "2024-02-29 12:00:00"},   // a leap day
        {kCentralEurope, 1806195599, "2027-03-28 01:59:59"},  // the last second of winter time
        {kCentralEurope, 1806195600, "2027-03-28 03:00:00"},  // the first of summer time
        {support::kUtc, INT32_MAX, "2038-01-19 03:14:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.seconds);
        support::TimeZone zone(c.tz);
        const testkit::StandInDate date;
        ASSERT_TRUE(date.ready());
        RequestFolder folder;
        folder.put(kGivenTime, "info=" + std::to_string(c.seconds) + "\n");
        HostRecords host = before_step_five();
        host.request_set(2, 0);
        ASSERT_EQ(support::send_captured(host).result, 1);
        const std::string clock_bytes = host.transmitted().substr(13, 14);

        host.in_flight(0x40, 0x4D);
        host.receive(support::reply(0x40, clock_bytes));
        int result = 0;
        support::capture_stdout([&] { result = host.analyse(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(host.value(2), static_cast<double>(c.seconds));
        EXPECT_EQ(date.calls(), std::vector<std::string>{std::string("[-s][") + c.date_text + "]"});
    }
}

// The INFO of a clock request as a time: the local calendar time it names.
std::tm info_time(const std::string& frame) {
    // INFO begins at character 13, after the tilde and twelve header digits, with two digits per
    // byte. For 07E7 the year is 7 * 256 + 231 = 2023, stored as 123 because tm counts from 1900.
    const auto byte = [&](std::size_t i) { return std::stoi(frame.substr(13 + 2 * i, 2), nullptr, 16); };
    std::tm t{};
    t.tm_year = byte(0) * 256 + byte(1) - 1900;
    t.tm_mon = byte(2) - 1;
    t.tm_mday = byte(3);
    t.tm_hour = byte(4);
    t.tm_min = byte(5);
    t.tm_sec = byte(6);
    // Lets mktime decide about daylight saving from the zone in force.
    t.tm_isdst = -1;
    return t;
}

TEST(ClockRequest, UnitTimeFromItsFileLeavesTimeSet) {
    for (const char* tz : {support::kUtc, support::kEightHoursAhead}) {
        SCOPED_TRACE(tz);
        support::TimeZone zone(tz);
        RequestFolder folder;
        folder.put(kUnitTime, "anything");
        HostRecords host = before_step_five();
        const std::time_t before = std::time(nullptr);
        const support::Sent s = support::send_captured(host);
        const std::time_t after = std::time(nullptr);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(folder.names(), std::set<std::string>{kMark});
        EXPECT_EQ(folder.content(kMark), "");
        struct stat status {};
        ASSERT_EQ(stat(folder.path(kMark).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode, S_IFREG | 0700u);

        const std::string frame = host.transmitted();
        ASSERT_EQ(frame.size(), 32u);
        std::tm sent = info_time(frame);
        const std::time_t t = std::mktime(&sent);
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
        EXPECT_EQ(frame, support::frame(1, 0x42, 0x4E, frame.substr(13, 14)));
        EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), kClockTag);
        EXPECT_EQ(host.block()->pollStep, 4);
    }
}

TEST(ClockRequest, TimeSetIsLeftAloneAndNeverThroughALink) {
    RequestFolder folder;
    folder.put(kUnitTime, "");
    folder.put(kMark, "kept");
    HostRecords host = before_step_five();
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(folder.content(kMark), "kept");

    folder.put(kUnitTime, "");
    ASSERT_EQ(unlink(folder.path(kMark).c_str()), 0);
    ASSERT_EQ(symlink(folder.path("planted").c_str(), folder.path(kMark).c_str()), 0);
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(host.block()->commandTag, static_cast<std::int32_t>(kClockTag));  // still sent
    EXPECT_FALSE(folder.has("planted"));
}

TEST(KeyRequest, ValidKeyGoesOutOnEveryCallAndStays) {
    RequestFolder folder;
    folder.put(kKey, "AKEY01=Ab3$z~\n");
    folder.put("set_local_ip", "info=192.168.1.10\n");  // waits behind the key
    HostRecords host = before_step_five();
    const std::string want = support::frame(1, 0xD0, 0x49, "83" + support::hex("Ab3$z~"));
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(support::send_captured(host).result, 1);
        EXPECT_EQ(host.transmitted(), want);
        EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x01D04983u);
        EXPECT_EQ(host.block()->pollStep, 4);
    }
    EXPECT_EQ(folder.names(), (std::set<std::string>{kKey, "set_local_ip"}));
}

TEST(KeyRequest, InvalidKeyFileIsRemovedAndTheWalkGoesOn) {
    for (const char* content : {"AKEY01=abcde\n", "AKEY01=abcdefg\n", "AKEY02=abcdef\n", "AKEY01=\n", ""}) {
        SCOPED_TRACE(content);
        RequestFolder folder;
        folder.put(kKey, content);
        folder.put("set_local_ip", "info=192.168.1.10\n");
        HostRecords host = before_step_five();
        EXPECT_EQ(support::send_captured(host).result, 66);
        EXPECT_EQ(host.transmitted(), "~1001D58B600A80C0A8010AFB4E\r");
        EXPECT_TRUE(folder.names().empty());
    }
}

TEST(FileRequests, OrderOfPrecedence) {
    RequestFolder folder;
    folder.put(kGivenTime, "info=1700000000\n");
    folder.put(kUnitTime, "");
    folder.put(kKey, "AKEY01=123456");
    HostRecords host = before_step_five();
    host.request_set(145, 254);
    host.request_set(2, 0);

    EXPECT_EQ(support::send_captured(host).result, 66);  // set-requests first
    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x014249A9u);
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(host.transmitted(), "~1001424E200E07E70B0E160D14FA7E\r");
    EXPECT_FALSE(folder.has(kGivenTime));
    EXPECT_TRUE(folder.has(kUnitTime));
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), kClockTag);
    EXPECT_FALSE(folder.has(kUnitTime));
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x01D04983u);
}

TEST(FileRequests, BlocksOfAnyOwnIndexSendClockAndKey) {
    RequestFolder folder;
    folder.put(kUnitTime, "");
    HostRecords host = before_step_five(201);
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x02424E01u);
    folder.put(kKey, "AKEY01=123456");
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(host.transmitted(), support::frame(2, 0xD0, 0x49, "83313233343536"));
}

}  // namespace
