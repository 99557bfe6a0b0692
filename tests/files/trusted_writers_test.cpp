// Who may leave request files: the writers that DRV0960_REQUEST_WRITERS names, asked directly
// (any user can run these), and through CMDSend_0960 with files of another user (root only).
//
// This program replaces open() (the plug-in is linked in statically, so its calls come here), so
// that a test gives the plug-in a user database of its own in place of /etc/passwd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "files/trusted_writers.h"
#include "support/captured_output.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"

namespace {
std::string g_user_database;  // when set, read in place of /etc/passwd

int open_instead(const char* path, int flags, va_list args) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    if (!g_user_database.empty() && std::strcmp(path, "/etc/passwd") == 0) path = g_user_database.c_str();
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_instead(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_instead(path, flags, args);
    va_end(args);
    return fd;
}

namespace {

constexpr char kSetting[] = "DRV0960_REQUEST_WRITERS";
constexpr std::uint32_t kStranger = support::kUnprivilegedId;

// The setting and the user database for one test, both put back afterwards.
class Writers : public testing::Test {
protected:
    void SetUp() override {
        database_.put("passwd",
                      std::string("root:x:0:0:root:/root:/bin/sh\n"
                                  "alice:x:1001:1001::/home/alice:/bin/sh\n"
                                  "nopass::1002:1102::/:/bin/sh\n"  // an empty password field (1102: its group)
                                  "twice:x:2001:2001::/:/bin/sh\n"
                                  "twice:x:2002:2002::/:/bin/sh\n"  // a second line of a name: the first counts
                                  "short:x\n") +
                          "longline:x:4004:4004:" + std::string(300, 'g') + ":/:/bin/sh\n" +      // over 256 bytes
                          "afterlong:x:4005:4005::/:/bin/sh\n" + "last:x:3003:3003::/:/bin/sh");  // no line end at the end
        g_user_database = database_.path("passwd");
        unsetenv(kSetting);
    }
    void TearDown() override {
        g_user_database.clear();
        unsetenv(kSetting);
    }
    static bool admits(const std::string& setting, std::uint32_t owner) {
        setenv(kSetting, setting.c_str(), 1);
        files::TrustedWriters writers;  // one per call, as the request folder has it
        return writers.admits(owner);
    }
    support::ScratchFolder database_;
};

// n entries of an id that is no one's, then last.
std::string after_fillers(std::size_t n, const std::string& last) {
    std::string setting;
    for (std::size_t i = 0; i < n; ++i) setting += "7,";
    return setting + last;
}

TEST_F(Writers, TheNamedIdsAndNamesAndNobodyElse) {
    const std::size_t limit = files::kMaxWriters;
    // clang-format off
    struct Case { std::string setting; std::uint32_t owner; bool admitted; } cases[] = {
        {"65534", kStranger, true},
        {"65529", 65529, true},                        // every digit counts, 9 too
        {"  12,\t65534\n", kStranger, true},           // commas and white space separate
        {"12 65534", 12, true},
        {"0065534", kStranger, true},                  // up to 10 digits
        {"00000065534", kStranger, false},             // 11 digits: no id
        {"4294967295", 4294967295u, true},
        {"4295032830", kStranger, false},              // 2^32 + 65534: past 32 bits, no id
        {"18446744073709617150", kStranger, false},    // 2^64 + 65534 does not wrap round to 65534
        {"65534x", kStranger, false},
        {"6553", kStranger, false},
        {"", kStranger, false},
        {"alice", 1001, true},
        {"nopass", 1002, true},
        {"last", 3003, true},
        {"twice", 2001, true},
        {"twice", 2002, false},
        {"alic", 1001, false},
        {"alicex", 1001, false},
        {"short", 0xFFFFFFFF, false},
        {"longline", 4004, false},                     // its line is longer than the plug-in reads
        {"4004", 4004, true},                          // such a user is named by id instead
        {"afterlong", 4005, true},                     // the line after it is read whole
        {"nobody-here", kStranger, false},
        {"65534,alice", 1001, true},
        {std::string(300, ' ') + "65534", kStranger, true},   // no limit on the setting's length
        {after_fillers(limit - 1, "65534"), kStranger, true},  // the last entry that counts
        {after_fillers(limit - 1, "alice"), 1001, true},
        {after_fillers(limit, "65534"), kStranger, false},     // one past it
        {after_fillers(limit, "alice"), 1001, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting \"" << c.setting.substr(0, 40) << "\" (" << c.setting.size() << ") owner " << c.owner);
        support::CapturedOutput out(STDOUT_FILENO, database_.path(".stdout"));
        EXPECT_EQ(admits(c.setting, c.owner), c.admitted);
    }
}

TEST_F(Writers, RootAndTheHostsOwnUserNeedNoSetting) {
    for (const std::string setting : {"", "65534"}) {
        EXPECT_TRUE(admits(setting, 0)) << setting;
        EXPECT_TRUE(admits(setting, geteuid())) << setting;
    }
}

TEST_F(Writers, ASettingWithMoreEntriesThanCountIsSaidOncePerValue) {
    const std::string over = after_fillers(files::kMaxWriters, "65534");
    const std::string other = after_fillers(files::kMaxWriters + 5, "65534");
    const std::string said = "\r\nDRV0960_REQUEST_WRITERS: " + std::to_string(files::kMaxWriters + 1) + " entries, only the first " +
                             std::to_string(files::kMaxWriters) + " count\r\n";
    auto printed = [&](const std::string& setting) { return support::capture_stdout([&] { admits(setting, kStranger); }); };
    EXPECT_EQ(printed(over), said);
    EXPECT_EQ(printed(over), "");  // the next call with the same setting says nothing
    EXPECT_EQ(printed(after_fillers(files::kMaxWriters - 1, "65534")), "");
    EXPECT_NE(printed(other), "");  // a new value is said again
    EXPECT_EQ(printed(other), "");
}

// ---- Through CMDSend_0960, with another user's file (root only) ----------------------------------

TEST_F(Writers, ASettingChangedBetweenTwoCallsCountsFromTheNextCall) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    support::RequestFolder folder;
    support::HostRecords host(101);
    host.block()->fullPoll = 1;
    struct Step {
        const char* setting;
        bool sent;
    } steps[] = {{"65534", true}, {"", false}, {"nobody-here", false}, {"1,65534", true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.setting);
        folder.put("set_local_ip", "info=10.0.0.1\n");
        ASSERT_EQ(chown(folder.path("set_local_ip").c_str(), kStranger, kStranger), 0);
        setenv(kSetting, s.setting, 1);
        const support::Sent sent = support::send_captured(host);
        EXPECT_EQ(sent.result == 66, s.sent) << sent.result;
        EXPECT_EQ(folder.has("set_local_ip"), !s.sent);
    }
}

}  // namespace
