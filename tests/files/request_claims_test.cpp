// Who may leave request files, and how a consumed one is taken, driven through CMDSend_0960.
//
// This program replaces read() and renameat2() (the plug-in is linked in statically, so its calls
// come here): read() lets a test act as another process right after the plug-in has read a
// file, and renameat2() can refuse RENAME_NOREPLACE as an old kernel or file system does.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files/request_claim.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/configuration_files.h"

namespace {
std::function<void()> g_after_read;  // run once, after the first read() of the file below
ino_t g_read_inode = 0;
int g_noreplace_error = 0;     // when set, renameat2 with RENAME_NOREPLACE fails with it
struct stat g_interrupted {};  // the first read() of this file (device, inode) fails with EINTR, as under a signal
}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t n) {
    struct stat interrupted {};
    if (g_interrupted.st_ino != 0 && fstat(fd, &interrupted) == 0 && interrupted.st_ino == g_interrupted.st_ino &&
        interrupted.st_dev == g_interrupted.st_dev) {
        g_interrupted = {};
        errno = EINTR;
        return -1;
    }
    const auto got = static_cast<ssize_t>(syscall(SYS_read, fd, buffer, n));
    struct stat status {};
    if (got > 0 && g_after_read && fstat(fd, &status) == 0 && status.st_ino == g_read_inode) {
        const std::function<void()> act = std::move(g_after_read);
        g_after_read = nullptr;
        act();
    }
    return got;
}

// The monotonic clock as the plug-in reads it during a call: as far ahead as a test has moved it.
long g_clock_ahead = 0;
bool g_in_call = false;

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
    const auto r = static_cast<int>(syscall(SYS_clock_gettime, clock, t));
    if (r == 0 && clock == CLOCK_MONOTONIC && g_in_call) t->tv_sec += g_clock_ahead;
    return r;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (g_noreplace_error != 0 && (flags & RENAME_NOREPLACE) != 0) {
        errno = g_noreplace_error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace {

using support::HostRecords;
using support::RequestFolder;

constexpr std::uint32_t kStranger = 65534;  // an id no test runs as; no account is needed

using support::polling_host;
using support::Sent;

// One call, with the monotonic clock as far ahead as the test has moved it.
Sent send(HostRecords& host) {
    g_in_call = true;
    Sent s = support::send_captured(host);
    g_in_call = false;
    return s;
}

ino_t inode_of(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Arms the read() hook for the file now at path.
void after_reading(const std::string& path, std::function<void()> act) {
    g_read_inode = inode_of(path);
    g_after_read = std::move(act);
}

void write_file(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    const bool written = std::fputs(content.c_str(), f) >= 0;
    ASSERT_TRUE(std::fclose(f) == 0 && written) << path;
}

// A newer file renamed into place, as a writer does.
void replace(const RequestFolder& folder, const std::string& name, const std::string& content) {
    write_file(folder.path(".writing"), content);
    ASSERT_EQ(rename(folder.path(".writing").c_str(), folder.path(name).c_str()), 0);
}

// ---- Claims: a newer file renamed into place while a call works ----------------------------------

// Runs body once with renameat2's RENAME_NOREPLACE working, and once for each way it is missing
// (the file system lacks the flag, the kernel lacks the call), which puts back with link+unlink.
template <typename Body>
void with_each_noreplace_support(Body body) {
    for (const int error : {0, EINVAL, ENOSYS}) {
        SCOPED_TRACE(testing::Message() << "renameat2 error " << error);
        g_noreplace_error = error;
        body();
        g_noreplace_error = 0;
    }
}

// The update renamed into place between the plug-in's read and its removal is what goes out; the
// value it replaced does not, and nothing is left behind.
TEST(RequestClaims, AnUpdateRenamedInAfterTheReadIsTheOneSent) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.1\n");
        after_reading(folder.path("set_local_ip"), [&] { replace(folder, "set_local_ip", "info=10.0.0.2\n"); });
        const Sent first = send(host);
        EXPECT_FALSE(g_after_read) << "the file was not read";
        EXPECT_EQ(first.result, 66);
        EXPECT_EQ(first.info, "800A000002");
        EXPECT_TRUE(folder.names().empty());
        EXPECT_EQ(send(host).result, 1);  // a poll: 10.0.0.1 never goes out
    });
}

// A newer file that is refused, arriving after the read of one that is accepted: the newer one
// stands, the older one is gone, nothing is sent.
TEST(RequestClaims, ARefusedUpdateStandsAndTheOlderValueIsNotSent) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.1\n");
        after_reading(folder.path("set_local_ip"), [&] { replace(folder, "set_local_ip", "info=300.0.0.1\n"); });
        EXPECT_EQ(send(host).result, 1);
        EXPECT_EQ(folder.names(), std::set<std::string>{"set_local_ip"});
        EXPECT_EQ(folder.content("set_local_ip"), "info=300.0.0.1\n");
    });
}

// An invalid key, replaced by a valid one after the read: the valid key is not removed with it.
TEST(RequestClaims, AValidKeyWrittenOverAnInvalidOneStays) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put(testkit::kKeyFile, "AKEY01=12345\n");
    after_reading(folder.path(testkit::kKeyFile), [&] { replace(folder, testkit::kKeyFile, "AKEY01=654321\n"); });
    EXPECT_EQ(send(host).result, 1);
    EXPECT_EQ(folder.content(testkit::kKeyFile), "AKEY01=654321\n");
    const Sent next = send(host);
    EXPECT_EQ(next.cid1, 0xD0u);
    EXPECT_EQ(next.info, "83" + support::hex("654321"));
}

// A writer that takes its file back (renames it away) after the read withdraws it: not sent, and
// the file where the writer put it is untouched.
TEST(RequestClaims, AFileRenamedAwayAfterTheReadIsNotSent) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put("set_local_ip", "info=10.0.0.1\n");
    after_reading(folder.path("set_local_ip"),
                  [&] { ASSERT_EQ(rename(folder.path("set_local_ip").c_str(), folder.path("withdrawn").c_str()), 0); });
    EXPECT_EQ(send(host).result, 1);
    EXPECT_EQ(folder.names(), std::set<std::string>{"withdrawn"});
    EXPECT_EQ(folder.content("withdrawn"), "info=10.0.0.1\n");
}

// A read that a signal interrupts is made again: the value goes out.
TEST(RequestClaims, AnInterruptedReadStillSendsTheValue) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put("set_local_ip", "info=10.0.0.5\n");
    ASSERT_EQ(stat(folder.path("set_local_ip").c_str(), &g_interrupted), 0);
    const Sent s = send(host);
    EXPECT_EQ(g_interrupted.st_ino, 0u) << "the file was not read";
    g_interrupted = {};
    EXPECT_EQ(s.result, 66);
    EXPECT_EQ(s.info, "800A000005");
    EXPECT_TRUE(folder.names().empty());
}

// Signal 2's set-request goes with its clock file: a file that cannot be claimed (here as in a
// folder the plug-in may not write) keeps it, and the time goes out once the claim succeeds.
TEST(RequestClaims, AClockFileThatCannotBeClaimedKeepsItsSetRequest) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put(testkit::kGivenTimeFile, "info=1700000000\n");
    host.request_set(2, 0);
    g_noreplace_error = EACCES;
    const Sent refused = send(host);
    g_noreplace_error = 0;
    EXPECT_FALSE(refused.cid1 == 0x42 && refused.cid2 == 0x4E) << "a clock request went out";
    EXPECT_EQ(host.block()->signal[2].setRequest, 1);
    EXPECT_TRUE(folder.has(testkit::kGivenTimeFile));
    const Sent sent = send(host);
    EXPECT_EQ(sent.cid1, 0x42u);
    EXPECT_EQ(sent.cid2, 0x4Eu);
    EXPECT_EQ(host.block()->signal[2].setRequest, 0);
    EXPECT_TRUE(folder.names().empty());
}

// ---- Claimed files left behind ----------------------------------------------------------------

// Who made a claim, as its name says: the boot (8 hex digits of the kernel's boot id), the pid and
// the process's start time (clock ticks after boot, field 22 of /proc/<pid>/stat).
struct Claimant {
    std::string boot;
    pid_t pid;
    unsigned long long start;
};

std::string this_boot() {
    std::string id;
    if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
        char text[40] = {};
        if (std::fgets(text, sizeof text, f) != nullptr) id = std::string(text, 8);
        (void)std::fclose(f);  // only read
    }
    return id;
}

unsigned long long start_of(pid_t pid) {
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char text[512] = {};
        stat = std::fgets(text, sizeof text, f) != nullptr ? text : "";
        (void)std::fclose(f);  // only read
    }
    std::size_t at = stat.rfind(')');
    for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::stoull(stat.substr(at + 1));
}

Claimant running(pid_t pid) { return {this_boot(), pid, start_of(pid)}; }

// A process that has ended, whose pid holds a zero digit when asked for.
Claimant ended_process(bool with_zero = false) {
    for (;;) {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        if (!with_zero || std::to_string(child).find('0') != std::string::npos) return {this_boot(), child, 4242};
    }
}

std::string claim_name(const Claimant& c, const std::string& name, uid_t user = geteuid(), const std::string& tag = "0123456789abcdef") {
    return ".drv0960-" + std::to_string(user) + "-" + c.boot + "-" + std::to_string(c.pid) + "-" + std::to_string(c.start) + "-" + tag +
           "-" + name;
}

// A process that runs until it is ended, as another user when the tests run as root (which makes
// kill() answer EPERM to an unprivileged host).
struct Bystander {
    pid_t pid = fork();
    Bystander() {
        if (pid != 0) return;
        if (geteuid() == 0 && (setgid(kStranger) != 0 || setuid(kStranger) != 0)) _exit(1);
        pause();
        _exit(0);
    }
    ~Bystander() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Whoever made it, a claim whose process no longer runs goes back under its name and is sent once.
TEST(RequestClaims, AClaimLeftByAProcessThatEndedIsPutBackAndSentOnce) {
    const Bystander bystander;
    const Claimant self = running(getpid());
    struct Case {
        const char* what;
        Claimant claimant;
    } cases[] = {
        {"a process that ended", ended_process()},
        {"a pid with a zero digit", ended_process(true)},
        {"this process, outside any call", self},
        {"an earlier process with this pid", {self.boot, self.pid, self.start - 1}},
        {"the pid now of a running process of another user", {self.boot, bystander.pid, start_of(bystander.pid) + 1}},
        {"a running process's pid and start time, before a reboot",
         {self.boot == "ffffffff" ? "fffffffe" : "ffffffff", getppid(), start_of(getppid())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put(claim_name(c.claimant, "set_local_ip"), "info=10.0.0.3\n");
        files::sweep_on_next_call();
        const Sent first = send(host);
        EXPECT_EQ(first.result, 66);
        EXPECT_EQ(first.info, "800A000003");
        EXPECT_TRUE(folder.names().empty());
        EXPECT_EQ(send(host).result, 1);
    }
}

// The first call of this process, made before any test: with a claim left by a process that
// ended in a folder of its own. What it sent, and whether the claim was gone afterwards.
struct FirstCall : testing::Environment {
    int result = 0;
    std::string info;
    bool folder_empty = false;
    void SetUp() override {
        RequestFolder folder;
        folder.put(claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
        HostRecords host = polling_host();
        const Sent s = send(host);
        result = s.result;
        info = s.info;
        folder_empty = folder.names().empty();
    }
};
FirstCall* const g_first_call = static_cast<FirstCall*>(testing::AddGlobalTestEnvironment(new FirstCall));

// Nothing forces these sweeps: the first call of a process makes one, and then one comes after a
// minute has passed, not before.
TEST(RequestClaims, TheSweepComesOnAProcesssFirstCallAndThenOnceAMinute) {
    EXPECT_EQ(g_first_call->result, 66);
    EXPECT_EQ(g_first_call->info, "800A000003");
    EXPECT_TRUE(g_first_call->folder_empty);

    RequestFolder folder;
    HostRecords host = polling_host();
    g_clock_ahead += files::kSweepInterval;
    EXPECT_EQ(send(host).result, 1);  // a sweep, whenever the last one was
    folder.put(claim_name(ended_process(), "set_local_mask"), "info=255.255.0.0\n");
    g_clock_ahead += files::kSweepInterval - 2;  // less a margin for the seconds the calls take
    EXPECT_EQ(send(host).result, 1);
    EXPECT_EQ(folder.names().size(), 1u);
    g_clock_ahead += 2;
    EXPECT_EQ(send(host).info, "81FFFF0000");
    EXPECT_TRUE(folder.names().empty());
}

TEST(RequestClaims, ANewerFileWinsOverALeftClaim) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        const Claimant self = running(getpid());
        folder.put(claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
        folder.put(claim_name({self.boot, self.pid, self.start - 1}, "set_local_mask"), "info=255.0.0.0\n");  // this pid, earlier
        folder.put("set_local_ip", "info=10.0.0.4\n");
        folder.put("set_local_mask", "info=255.255.0.0\n");
        files::sweep_on_next_call();
        EXPECT_EQ(send(host).info, "800A000004");
        EXPECT_EQ(send(host).info, "81FFFF0000");
        EXPECT_EQ(send(host).result, 1);
        EXPECT_TRUE(folder.names().empty());
    });
}

// The entry at path given to another user when the tests run as root; true when done or not root.
bool given_away(const std::string& path) { return geteuid() != 0 || lchown(path.c_str(), kStranger, kStranger) == 0; }

// Names taken beforehand with this process's pid and start time, and claim names of a process
// that ended held by what may not be a request (a link to a file elsewhere, another user's
// file): none stops the next claim, and none is moved, followed or removed, by the claims or by
// the sweep.
TEST(RequestClaims, NamesTakenBeforehandStopNoClaimAndAreLeftAlone) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        const std::string outside = support::make_scratch_folder();
        write_file(outside + "/target", "info=10.9.9.9\n");
        const Claimant self = running(getpid());
        const Claimant gone = ended_process();
        std::set<std::string> planted;
        for (const char* tag : {"0000000000000000", "ffffffffffffffff", "0123456789abcdef"}) {
            for (const Claimant& c : {self, gone}) {
                const std::string link = claim_name(c, "set_local_ip", geteuid(), tag);
                ASSERT_EQ(symlink((outside + "/target").c_str(), folder.path(link).c_str()), 0);
                ASSERT_TRUE(given_away(folder.path(link)));
                planted.insert(link);
                if (geteuid() != 0) continue;
                const std::string strangers = claim_name(c, "set_local_mask", geteuid(), tag);
                folder.put(strangers, "info=255.0.0.0\n");
                ASSERT_EQ(chown(folder.path(strangers).c_str(), kStranger, kStranger), 0);
                planted.insert(strangers);
            }
        }
        folder.put("set_local_ip", "info=10.0.0.4\n");
        folder.put("set_local_mask", "info=255.255.0.0\n");
        files::sweep_on_next_call();
        EXPECT_EQ(send(host).info, "800A000004");
        EXPECT_EQ(send(host).info, "81FFFF0000");
        EXPECT_EQ(send(host).result, 1);
        EXPECT_EQ(folder.names(), planted);
        std::ifstream target(outside + "/target");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "info=10.9.9.9\n");
        support::remove_tree(outside);
    });
}

// A host that runs keeps its claims: another boot's, another user's or a name too long to be a
// claim are not taken either.
TEST(RequestClaims, AClaimOfARunningProcessIsLeftToIt) {
    RequestFolder folder;
    HostRecords host = polling_host();
    const std::string held = claim_name(running(getppid()), "set_local_ip");
    folder.put(held, "info=10.0.0.3\n");
    folder.put(claim_name(ended_process(), "set_local_mask", geteuid() + 1), "info=255.0.0.0\n");  // not this user's claim
    folder.put(claim_name(ended_process(), "set_local_ip") + "x" + std::string(40, 'y'), "info=1.1.1.1\n");
    files::sweep_on_next_call();
    EXPECT_EQ(send(host).result, 1);
    EXPECT_TRUE(folder.has(held));
    EXPECT_EQ(folder.names().size(), 3u);
}

// Something that may not be a request (a link, a FIFO, another user's file) placed at a request's
// name while its claimed file is out of place (during a put-back, or in a claim left by a process
// that ended) neither removes the trusted request nor holds it back: it goes out within two calls,
// once, and the entry is left alone.
TEST(RequestClaims, AnEntryPlacedAtARequestsNameNeitherRemovesNorBlocksIt) {
    const std::string outside = support::make_scratch_folder();
    write_file(outside + "/target", "AKEY01=111111\ninfo=10.9.9.9\n");
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> place;
    } kinds[] = {
        {"a symbolic link",
         [&](const std::string& at) { return symlink((outside + "/target").c_str(), at.c_str()) == 0 && given_away(at); }},
        {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0 && given_away(at); }},
        {"another user's file",
         [](const std::string& at) {
             if (geteuid() != 0) return false;
             write_file(at, "AKEY01=222222\ninfo=10.9.9.8\n");
             return chown(at.c_str(), kStranger, kStranger) == 0;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        if (std::string(kind.what) == "another user's file" && geteuid() != 0) continue;  // needs root
        {
            SCOPED_TRACE("during a put-back");
            RequestFolder folder;
            HostRecords host = polling_host();
            // An invalid key, replaced by a valid one after the read, is claimed, found valid and
            // put back: the entry is placed just as the claimed file has been read.
            folder.put(testkit::kKeyFile, "AKEY01=12345\n");
            bool placed = false;
            after_reading(folder.path(testkit::kKeyFile), [&] {
                replace(folder, testkit::kKeyFile, "AKEY01=654321\n");
                after_reading(folder.path(testkit::kKeyFile), [&] { placed = kind.place(folder.path(testkit::kKeyFile)); });
            });
            EXPECT_EQ(send(host).result, 1);
            EXPECT_TRUE(placed);
            const Sent second = send(host);
            EXPECT_EQ(second.cid1, 0xD0u);
            EXPECT_EQ(second.info, "83" + support::hex("654321"));
            EXPECT_EQ(folder.names().size(), 2u);  // the entry, and the key, kept under its claim
        }
        {
            SCOPED_TRACE("during a sweep");
            RequestFolder folder;
            HostRecords host = polling_host();
            folder.put(claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
            ASSERT_TRUE(kind.place(folder.path("set_local_ip")));
            files::sweep_on_next_call();
            const Sent first = send(host);
            EXPECT_EQ(first.result, 66);
            EXPECT_EQ(first.info, "800A000003");
            EXPECT_EQ(send(host).result, 1);
            EXPECT_EQ(folder.names(), std::set<std::string>{"set_local_ip"});  // the entry, left alone
        }
    }
    std::ifstream target(outside + "/target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "AKEY01=111111\ninfo=10.9.9.9\n");
    support::remove_tree(outside);
}

// ---- Only trusted writers ----------------------------------------------------------------------

// Every request file with a value its rung accepts, and what goes out for it.
struct RequestCase {
    std::string name;
    std::string content;
    int result;
    unsigned cid1, cid2;
    bool stays;  // after being sent
};

// An accepted value for each of the 61 configuration files (testkit/configuration_files.h).
std::string accepted_value(const testkit::ConfigurationFile& f) {
    switch (f.kind) {
        case testkit::ValueKind::Address: return "10.1.2.3";
        case testkit::ValueKind::Byte: return std::to_string(f.accepted.empty() ? 7 : f.accepted.back());
        case testkit::ValueKind::PortBits:
        case testkit::ValueKind::PortDivided: return "1812";
        case testkit::ValueKind::Printable:
        case testkit::ValueKind::Text: break;
    }
    return "ABC";
}

std::vector<RequestCase> every_request_file() {
    std::vector<RequestCase> out;
    for (const testkit::ConfigurationFile& f : testkit::configuration_files())
        out.push_back({f.name, "info=" + accepted_value(f) + "\n", 66, 0xD5, 0, false});
    out.push_back({testkit::kKeyFile, "AKEY01=123456\n", 1, 0xD0, 0x49, true});
    out.push_back({testkit::kGivenTimeFile, "info=1700000000\n", 1, 0x42, 0x4E, false});
    out.push_back({testkit::kUnitTimeFile, "x\n", 1, 0x42, 0x4E, false});
    return out;
}

// Two calls with the file in place (signal 2's set-request raised for the clock file); how often
// its request went out.
int sends_of(const RequestCase& c) {
    HostRecords host = polling_host();
    host.request_set(2, 0);
    int sent = 0;
    for (int call = 0; call < 2; ++call) {
        const Sent s = send(host);
        const bool match = s.result == c.result && s.cid1 == c.cid1 && (c.cid2 == 0 || s.cid2 == c.cid2);
        if (match) ++sent;
    }
    return sent;
}

// As root (CI): files given to another user, at every request name, are never read, sent or
// removed; hard links are not even when root owns them; admitted, the same files are sent.
class RequestWritersAsRoot : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
        unsetenv("DRV0960_REQUEST_WRITERS");
    }
    void TearDown() override { unsetenv("DRV0960_REQUEST_WRITERS"); }
};

TEST_F(RequestWritersAsRoot, AnotherUsersFilesAreLeftAlone) {
    const std::string outside = support::make_scratch_folder();
    for (const RequestCase& c : every_request_file()) {
        SCOPED_TRACE(c.name);
        {
            RequestFolder folder;
            folder.put(c.name, c.content);
            ASSERT_EQ(chown(folder.path(c.name).c_str(), kStranger, kStranger), 0);
            // Renaming it away right after a read would make a removal find nothing: it is never read.
            after_reading(folder.path(c.name), [&] { ASSERT_EQ(rename(folder.path(c.name).c_str(), folder.path("moved").c_str()), 0); });
            EXPECT_EQ(sends_of(c), 0);
            EXPECT_TRUE(g_after_read) << "another user's file was read";
            g_after_read = nullptr;
            EXPECT_EQ(folder.content(c.name), c.content);
            EXPECT_EQ(folder.names(), std::set<std::string>{c.name});
        }
        {
            RequestFolder folder;  // a hard link to a file only root may read
            const std::string secret = outside + "/secret";
            write_file(secret, c.content);
            ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
            ASSERT_EQ(link(secret.c_str(), folder.path(c.name).c_str()), 0);
            EXPECT_EQ(sends_of(c), 0);
            EXPECT_TRUE(folder.has(c.name));
            unlink(secret.c_str());
        }
    }
    support::remove_tree(outside);
}

TEST_F(RequestWritersAsRoot, AnAdmittedWritersFilesAreSentAndRemoved) {
    for (const char* setting : {"65534", "nobody", "  12,65534 "}) {
        if (std::string(setting) == "nobody") {
            const passwd* user = getpwnam("nobody");
            if (user == nullptr || user->pw_uid != kStranger) continue;  // no such name here
        }
        setenv("DRV0960_REQUEST_WRITERS", setting, 1);
        for (const RequestCase& c : every_request_file()) {
            SCOPED_TRACE(testing::Message() << setting << ": " << c.name);
            RequestFolder folder;
            folder.put(c.name, c.content);
            ASSERT_EQ(chown(folder.path(c.name).c_str(), kStranger, kStranger), 0);
            EXPECT_EQ(sends_of(c), c.stays ? 2 : 1);
            EXPECT_EQ(folder.has(c.name), c.stays);
        }
    }
}

// A signal that interrupts the reading of the user database does not cost a named writer its
// admission.
TEST_F(RequestWritersAsRoot, ANamedWriterIsAdmittedWhenASignalInterruptsTheLookUp) {
    const passwd* user = getpwnam("nobody");
    if (user == nullptr || user->pw_uid != kStranger) GTEST_SKIP() << "no user nobody with id " << kStranger;
    setenv("DRV0960_REQUEST_WRITERS", "nobody", 1);
    RequestFolder folder;
    folder.put("set_local_ip", "info=10.0.0.1\n");
    ASSERT_EQ(chown(folder.path("set_local_ip").c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(stat("/etc/passwd", &g_interrupted), 0);
    HostRecords host = polling_host();
    const Sent s = send(host);
    EXPECT_EQ(g_interrupted.st_ino, 0u) << "the user database was not read";
    EXPECT_EQ(s.result, 66);
    EXPECT_EQ(s.info, "800A000001");
    EXPECT_FALSE(folder.has("set_local_ip"));
    g_interrupted = {};
}

TEST_F(RequestWritersAsRoot, OnlyTheNamedWritersAreAdmitted) {
    std::string too_many;  // 65534 is the 257th entry, past those that count
    for (int i = 0; i < 256; ++i) too_many += "7,";
    too_many += "65534";
    for (const std::string& setting :
         {std::string("65533"), std::string("nobodyelse"), std::string("6553"), std::string("65534x"), std::string(""), too_many}) {
        SCOPED_TRACE(setting);
        setenv("DRV0960_REQUEST_WRITERS", setting.c_str(), 1);
        RequestFolder folder;
        folder.put("set_local_ip", "info=10.0.0.1\n");
        ASSERT_EQ(chown(folder.path("set_local_ip").c_str(), kStranger, kStranger), 0);
        EXPECT_EQ(sends_of({"set_local_ip", "", 66, 0xD5, 0, false}), 0);
        EXPECT_TRUE(folder.has("set_local_ip"));
    }
}

TEST(RequestWriters, AHardLinkIsNeverActedOn) {
    RequestFolder folder;
    const std::string outside = support::make_scratch_folder();
    write_file(outside + "/kept", "info=10.0.0.1\nAKEY01=123456\n");
    for (const char* name : {"set_local_ip", testkit::kKeyFile}) {
        ASSERT_EQ(link((outside + "/kept").c_str(), folder.path(name).c_str()), 0);
    }
    HostRecords host = polling_host();
    for (int call = 0; call < 2; ++call) EXPECT_EQ(send(host).result, 1);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"set_local_ip", testkit::kKeyFile}));
    support::remove_tree(outside);
}

// ---- Bounded work ------------------------------------------------------------------------------

// Files of `size` bytes (sparse: no disk blocks) at the names, given to owner.
bool plant(const RequestFolder& folder, const std::vector<std::string>& names, off_t size, std::uint32_t owner) {
    for (const std::string& name : names) {
        const int fd = open(folder.path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, size) != 0) return false;
        close(fd);
        if (owner != geteuid() && chown(folder.path(name).c_str(), owner, owner) != 0) return false;
    }
    return true;
}

// How much the peak memory (ru_maxrss, KiB) of a child grows over three calls with 2 GiB sparse
// files at the names, after three calls that took the same paths with empty files there (so that
// neither warming up nor an emulator's code cache counts); -1 on failure.
long peak_growth_with_sparse_files(const std::vector<std::string>& names, std::uint32_t owner) {
    RequestFolder folder;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        HostRecords host = polling_host();
        auto three_calls = [&] {
            for (int call = 0; call < 3; ++call) {
                host.request_set(2, 0);
                support::capture_stdout([&] { host.send(); });
            }
        };
        long growth = -1;
        if (plant(folder, names, 0, owner)) {
            three_calls();
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            if (plant(folder, names, 2LL << 30, owner)) {
                three_calls();
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                growth = after.ru_maxrss - before.ru_maxrss;
            }
        }
        _exit(write(fds[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

TEST(RequestBounds, ATwoGigabyteSparseFileCostsNoMoreMemoryThanAnEmptyOne) {
    const std::vector<std::string> names = {testkit::kKeyFile, testkit::kGivenTimeFile, "set_local_ip", "set_vpnpsw2"};
    const long own = peak_growth_with_sparse_files(names, geteuid());
    ASSERT_GE(own, 0);
    EXPECT_LE(own, 256) << "KiB";  // a file read whole would add 2 GiB
    long others = -1;
    if (geteuid() == 0) {  // another user's files stay and are met on every call
        others = peak_growth_with_sparse_files(names, kStranger);
        ASSERT_GE(others, 0);
        EXPECT_LE(others, 256) << "KiB";
    }
    std::printf("peak memory growth over three calls with 2 GiB sparse request files: %ld KiB own, %ld KiB another user's\n", own, others);
}

TEST(RequestBounds, AnOwnFileTooLargeHoldsNoValueAndIsRemoved) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put("set_local_ip", "info=10.0.0.1\n" + std::string(300, '#'));
    folder.put(testkit::kKeyFile, "AKEY01=123456\n" + std::string(300, '#'));
    EXPECT_EQ(send(host).result, 1);
    EXPECT_TRUE(folder.names().empty());
}

}  // namespace
