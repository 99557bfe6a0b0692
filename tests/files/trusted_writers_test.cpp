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
#include <set>
#include <string>

#include "files/trusted_writers.h"
#include "support/captured_output.h"
#include "support/descriptors.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"

namespace {
std::string g_user_database;  // when set, read in place of /etc/passwd
int g_database_opens = 0;     // how often it was opened

int open_instead(const char* path, int flags, va_list args) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    if (!g_user_database.empty() && std::strcmp(path, "/etc/passwd") == 0) {
        path = g_user_database.c_str();
        ++g_database_opens;
    }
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
// The longest line of the user database that is read: a longer one names nobody.
constexpr std::size_t kUserLineBuffer = 256;

// A line of the user database, "name:x:uid:uid:<comment>::/:/bin/sh", of this many bytes
// without a line end; the comment field makes up the length.
std::string user_line(const std::string& name, std::uint32_t uid, std::size_t length) {
    const std::string head = name + ":x:" + std::to_string(uid) + ":" + std::to_string(uid) + ":";
    const std::string tail = ":/:/bin/sh";
    return head + std::string(length - head.size() - tail.size(), 'c') + tail;
}
using support::kStranger;

// The setting and the user database for one test, both put back afterwards.
class Writers : public testing::Test {
protected:
    void SetUp() override {
        std::string users =
            "first:x:4010:4010::/:/bin/sh\n"  // the file's first line counts like any other
            "root:x:0:0:root:/root:/bin/sh\n"
            "alice:x:1001:1001::/home/alice:/bin/sh\n"
            "nopass::1002:1102::/:/bin/sh\n"  // an empty password field (1102: its group)
            "twice:x:2001:2001::/:/bin/sh\n"
            "twice:x:2002:2002::/:/bin/sh\n"  // a second line of a name: the first counts
            "short:x\n" +
            user_line("fits", 4001, kUserLineBuffer) + "\n" +          // as long as the line buffer
            user_line("overlong", 4002, kUserLineBuffer + 1) + "\n" +  // one past it: skipped whole
            // A line whose part past the buffer reads like a line of its own
            user_line("cut", 4003, kUserLineBuffer) + "tail:x:4004:4004::/:/bin/sh\n" +
            "after:x:4005:4005::/:/bin/sh\n" +  // the line after a skipped one counts
            // A line whose uid is no id is no user's: a later line of the name counts
            "badid:x:12345678901:1::/:/bin/sh\n"
            "badid:x:2005:2005::/:/bin/sh\n"
            "big:x:4294967296:1::/:/bin/sh\n"
            "big:x:2006:2006::/:/bin/sh\n"
            // Short lines after longer ones: nothing of the line before is read with them
            "pre:x:123456:1::/:/bin/sh\n"
            "solo:x:3004\n"
            "abcdef:5005:x\n"
            "shrt:x\n"
            "1234:x:5006:5006::/:/bin/sh\n"  // a name that is also an id
            "colon:x:3005:\n"                // the uid ends at the line's last byte
            "nocolon\n";
        // The last line has no line end, and its last byte comes alone in the last read.
        const std::string last = "last:x:3003";
        const std::size_t chunk = 512;  // the plug-in reads the user database 512 bytes at a time
        const std::size_t pad = (chunk + 1 - (users.size() + last.size()) % chunk) % chunk;
        if (pad > 0) users += std::string(pad - 1, '#') + "\n";
        database_.put("passwd", users + last);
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
        {"fits", 4001, true},
        {"overlong", 4002, false},                     // name its id instead
        {"cut", 4003, false},
        {"tail", 4004, false},                         // no line of its own
        {"after", 4005, true},
        {"first", 4010, true},
        {"badid", 2005, true},
        {"big", 2006, true},
        {"solo", 3004, true},
        {"shrt", 5005, false},
        {"colon", 3005, true},
        {"nocolon", 0xFFFFFFFF, false},
        {"9", 9, true},                                // one digit
        {"1234,alice", 5006, false},                   // an entry that is an id is no name
        {"7,1234,alice", 5006, false},
        {"7,7,7,7,7,7,7,7,1234,alice", 5006, false},   // ... wherever it stands
        {"7,7,7,7,7,7,7,7,1234,alice", 1001, true},
        {"nobody-here", kStranger, false},
        {"65534,alice", 1001, true},
        {std::string(300, ' ') + "65534", kStranger, true},   // no limit on the setting's length
        {after_fillers(limit - 1, "65534"), kStranger, true},  // the last entry that counts
        {after_fillers(limit - 1, "alice"), 1001, true},
        {after_fillers(limit, "65534"), kStranger, false},     // one past it
        {after_fillers(limit, "alice"), 1001, false},
        {after_fillers(limit - 1, "nopass") + ",alice", 1002, true},  // names are looked up, the first 256 entries' only
        {after_fillers(limit - 1, "nopass") + ",alice", 1001, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting \"" << c.setting.substr(0, 40) << "\" (" << c.setting.size() << ") owner " << c.owner);
        bool admitted = false;
        const std::set<int> before = support::open_descriptors();
        support::capture_stdout([&] { admitted = admits(c.setting, c.owner); });
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(support::open_descriptors(), before);  // the user database is closed again
    }
}

// The user database is read once per setting (one TrustedWriters, as one call has it), only when
// the setting names someone, and also with descriptor 0 closed.
TEST_F(Writers, TheUserDatabaseIsReadOncePerSettingAndOnlyForNames) {
    struct Case {
        const char* setting;
        int opens;
    } cases[] = {{"alice,nopass", 1}, {"65534,7", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv(kSetting, c.setting, 1);
        g_database_opens = 0;
        files::TrustedWriters writers;
        for (const std::uint32_t owner : {1001u, 7u, 1002u, kStranger}) writers.admits(owner);
        EXPECT_EQ(g_database_opens, c.opens);
    }
    setenv(kSetting, "alice", 1);
    bool admitted = false;
    EXPECT_TRUE(support::with_stdin_closed([&] {
        files::TrustedWriters writers;
        admitted = writers.admits(1001);
    }));
    EXPECT_TRUE(admitted);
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
