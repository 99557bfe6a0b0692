// Who may leave request files, and how a consumed one is taken, driven through CMDSend_0960.
//
// This program replaces read() and renameat2() (the plug-in is linked in statically, so its calls
// come here): read() lets a test act as another process right after the plug-in has read a
// file, and renameat2() can refuse RENAME_NOREPLACE as an old kernel or file system does. open(),
// read() and kill() also stand in for the kernel's answers about other processes (a stat file
// that cannot be opened or reads otherwise, a boot id, a process another user owns).
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/process_identity.h"
#include "files/request_claim.h"
#include "files/request_files.h"
#include "files/request_folder.h"
#include "support/descriptors.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"
#include "testkit/configuration_files.h"

namespace {
std::function<void()> g_after_read;  // run once, after the first read() of the file below
ino_t g_read_inode = 0;
int g_noreplace_error = 0;                 // when set, renameat2 with RENAME_NOREPLACE fails with it
int g_noreplace_failures = -1;             // ... this many times (negative: every time)
int g_noreplace_calls = 0;                 // renameat2 calls with RENAME_NOREPLACE, counted
std::function<void()> g_before_noreplace;  // run once, before the next renameat2 with RENAME_NOREPLACE
struct stat g_interrupted {};              // the first read() of this file (device, inode) fails with EINTR, as under a signal
int g_interrupted_error = EINTR;           // ... or with this error
std::function<void()> g_before_read;       // run once, before the first read() of the file below
ino_t g_before_read_inode = 0;
std::size_t g_proc_pieces = 0;  // when set, reads of the kernel's /proc files give at most this many bytes each
ino_t g_pieces_inode = 0;       // the reads of this file give at most g_piece_bytes each, as some file systems do
std::size_t g_piece_bytes = 0;
ino_t g_counted_inode = 0;  // the reads of this file are counted, and its readings (reads from its start)
int g_counted_reads = 0;
int g_counted_readings = 0;
// When set: what a file of the kernel's (/proc/...) reads as, by its path; nullopt: as it is.
std::function<std::optional<std::string>(const std::string&)> g_proc_text;
std::string g_unopenable;          // an open() of a path starting with this fails with EMFILE
int g_proc_reads = 0;              // reads of the kernel's files ...
int g_inheritable_proc_reads = 0;  // ... on a descriptor that a program started meanwhile would inherit
int g_boot_id_reads = 0;

std::string proc_path_of(int fd) {
    char link[128] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1) <= 0) return {};
    return std::strncmp(link, "/proc/", 6) == 0 ? link : "";
}

// A read of a file of the kernel's: counted, and served from g_proc_text where it says so (at the
// descriptor's own position, which the kernel lets a reader move past the end).
std::optional<ssize_t> proc_read(int fd, void* buffer, size_t n) {
    const std::string path = proc_path_of(fd);
    if (path.empty()) return std::nullopt;
    ++g_proc_reads;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ++g_inheritable_proc_reads;
    if (path == "/proc/sys/kernel/random/boot_id") ++g_boot_id_reads;
    const std::optional<std::string> text = g_proc_text ? g_proc_text(path) : std::nullopt;
    if (!text) return std::nullopt;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const std::size_t from = std::min(static_cast<std::size_t>(at), text->size());
    const std::size_t count = std::min({n, text->size() - from, g_proc_pieces != 0 ? g_proc_pieces : n});
    std::memcpy(buffer, text->data() + from, count);
    lseek(fd, static_cast<off_t>(from + count), SEEK_SET);
    errno = ENOENT;  // a call that succeeds may leave any errno: never read it then
    return static_cast<ssize_t>(count);
}

int open_instead(const char* path, int flags, va_list args) {
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    if (!g_unopenable.empty() && std::strncmp(path, g_unopenable.c_str(), g_unopenable.size()) == 0) {
        errno = EMFILE;
        return -1;
    }
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// Each signal the plug-in sent, and to whom; kill() answers EPERM for this pid, as it answers a
// host that is not root about another user's process.
std::vector<std::pair<pid_t, int>> g_signals_sent;
pid_t g_not_permitted = 0;
bool g_in_call = false;
}  // namespace

// open() under both its names: this file's large-file setting makes "open" here the C library's
// open64, and the plug-in may call either.
extern "C" int open_by_its_own_name(const char* path, int flags, ...) __asm__("open");
extern "C" int open_by_its_own_name(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_instead(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_instead(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int kill(pid_t pid, int signal_number) {
    if (!g_in_call) return static_cast<int>(syscall(SYS_kill, pid, signal_number));
    g_signals_sent.emplace_back(pid, signal_number);
    if (pid == g_not_permitted) {
        errno = EPERM;
        return -1;
    }
    const auto r = static_cast<int>(syscall(SYS_kill, pid, signal_number));
    if (r == 0) errno = ESRCH;  // left by an earlier call: a success says nothing of errno
    return r;
}

extern "C" ssize_t read(int fd, void* buffer, size_t n) {
    struct stat interrupted {};
    if (g_interrupted.st_ino != 0 && fstat(fd, &interrupted) == 0 && interrupted.st_ino == g_interrupted.st_ino &&
        interrupted.st_dev == g_interrupted.st_dev) {
        g_interrupted = {};
        errno = g_interrupted_error;
        return -1;
    }
    struct stat before {};
    if (g_before_read && fstat(fd, &before) == 0 && before.st_ino == g_before_read_inode) {
        const std::function<void()> act = std::move(g_before_read);
        g_before_read = nullptr;
        act();
    }
    if (const std::optional<ssize_t> served = proc_read(fd, buffer, n)) return *served;
    if (g_proc_pieces != 0 && !proc_path_of(fd).empty()) n = std::min(n, g_proc_pieces);
    struct stat counted {};
    if (g_counted_inode != 0 && fstat(fd, &counted) == 0 && counted.st_ino == g_counted_inode) {
        ++g_counted_reads;
        if (lseek(fd, 0, SEEK_CUR) == 0) ++g_counted_readings;
    }
    struct stat pieces {};
    if (g_pieces_inode != 0 && fstat(fd, &pieces) == 0 && pieces.st_ino == g_pieces_inode) n = std::min(n, g_piece_bytes);
    const auto got = static_cast<ssize_t>(syscall(SYS_read, fd, buffer, n));
    struct stat status {};
    if (got > 0 && g_after_read && fstat(fd, &status) == 0 && status.st_ino == g_read_inode) {
        const std::function<void()> act = std::move(g_after_read);
        g_after_read = nullptr;
        act();
    }
    return got;
}

// The next claim's tag, when set: the kernel's random bits answered with it once, so that a test
// can take the claim's name beforehand. Every other system call is passed on, six words whatever
// it takes (the kernel looks at no more than its own); reading past those given is outside the
// sanitizer's view on purpose.
std::uint64_t g_next_tag = 0;

extern "C" __attribute__((no_sanitize_address)) long syscall(long number, ...) {
    static const auto real = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_getrandom && g_next_tag != 0 && static_cast<std::size_t>(a[1]) == sizeof g_next_tag) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a raw system-call word
        std::memcpy(reinterpret_cast<void*>(a[0]), &g_next_tag, sizeof g_next_tag);
        g_next_tag = 0;
        return sizeof g_next_tag;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The monotonic clock as the plug-in reads it during a call: as far ahead as a test has moved it.
long g_clock_ahead = 0;

bool g_clocks_stand_still = false;  // every clock reads one time, as on two hosts started alike

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
    if (g_clocks_stand_still) {
        *t = {1000, 123456789};
        return 0;
    }
    const auto r = static_cast<int>(syscall(SYS_clock_gettime, clock, t));
    if (r == 0 && clock == CLOCK_MONOTONIC && g_in_call) t->tv_sec += g_clock_ahead;
    return r;
}

// The steps that move, link or remove entries, each logged (its name and path, a line on
// g_step_log when set) and counted once made; the process ends with SIGKILL right after step
// number g_kill_after, as a host killed at that point does.
int g_step_log = -1;
int g_kill_after = 0;
int g_steps = 0;
int g_signal_after = SIGKILL;  // or SIGSTOP: the host stays, stopped, while the test goes on
std::string g_failing_unlink;  // the first unlink() of a path holding this fails with EIO
bool g_stop_at_claim = false;  // ... or right after its first claim of a request file

void step(const char* name, const char* path) {
    if (g_step_log >= 0) {
        const std::string line = std::string(name) + " " + path + "\n";
        if (write(g_step_log, line.data(), line.size()) < 0) _exit(5);
    }
    if (++g_steps == g_kill_after) raise(g_signal_after);
    if (g_stop_at_claim && std::strcmp(name, "renameat2") == 0 && std::strstr(path, "/.drv0960-") == nullptr) raise(g_signal_after);
}

template <typename F>
F real_one(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    int r = -1;
    if ((flags & RENAME_NOREPLACE) != 0) {
        ++g_noreplace_calls;
        if (g_before_noreplace) std::exchange(g_before_noreplace, nullptr)();
    }
    if (g_noreplace_error != 0 && (flags & RENAME_NOREPLACE) != 0 && g_noreplace_failures != 0) {
        errno = g_noreplace_error;
        if (g_noreplace_failures > 0) --g_noreplace_failures;
    } else {
        r = static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
    }
    const int error = errno;
    step("renameat2", from);
    errno = error;
    return r;
}

// NOLINTBEGIN(bugprone-macro-parentheses): params and args are parameter and argument lists
#define STEP(name, params, args, path)                           \
    extern "C" int name params {                                 \
        static const auto real = real_one<int(*) params>(#name); \
        const int r = real args;                                 \
        const int error = errno;                                 \
        step(#name, path);                                       \
        errno = error;                                           \
        return r;                                                \
    }
// NOLINTEND(bugprone-macro-parentheses)

STEP(rename, (const char* from, const char* to), (from, to), from)
STEP(link, (const char* from, const char* to), (from, to), from)
extern "C" int unlink(const char* path) {
    static const auto real = real_one<int (*)(const char*)>("unlink");
    if (!g_failing_unlink.empty() && std::string(path).find(g_failing_unlink) != std::string::npos) {
        g_failing_unlink.clear();
        errno = EIO;
        return -1;
    }
    const int r = real(path);
    const int error = errno;
    step("unlink", path);
    errno = error;
    return r;
}
int g_mkdir_error = 0;  // when set, mkdir() fails with it
extern "C" int mkdir(const char* path, mode_t mode) {
    static const auto real = real_one<int (*)(const char*, mode_t)>("mkdir");
    const int r = g_mkdir_error != 0 ? -1 : real(path, mode);
    const int error = g_mkdir_error != 0 ? g_mkdir_error : errno;
    step("mkdir", path);
    errno = error;
    return r;
}
STEP(rmdir, (const char* path), (path), path)

namespace {

using support::HostRecords;
using support::RequestFolder;

using support::kStranger;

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

using support::write_file;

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

// A newer file renamed into place between the plug-in's read and its removal: an accepted one is
// what goes out and nothing is left; a refused one stands and nothing is sent. The value it
// replaced never goes out.
TEST(RequestClaims, AnUpdateRenamedInAfterTheReadIsWhatCounts) {
    struct Case {
        const char* update;
        const char* info;  // of the configuration command sent; nullptr: none
    } cases[] = {{"info=10.0.0.2\n", "800A000002"}, {"info=300.0.0.1\n", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        with_each_noreplace_support([&] {
            RequestFolder folder;
            HostRecords host = polling_host();
            folder.put("set_local_ip", "info=10.0.0.1\n");
            after_reading(folder.path("set_local_ip"), [&] { replace(folder, "set_local_ip", c.update); });
            const Sent first = send(host);
            EXPECT_FALSE(g_after_read) << "the file was not read";
            EXPECT_EQ(first.result, c.info != nullptr ? 66 : 1);
            if (c.info != nullptr) {
                EXPECT_EQ(first.info, c.info);
                EXPECT_TRUE(folder.names().empty());
            } else {
                EXPECT_EQ(folder.names(), std::set<std::string>{"set_local_ip"});
                EXPECT_EQ(folder.content("set_local_ip"), c.update);
            }
            EXPECT_NE(send(host).info, "800A000001");  // 10.0.0.1 never goes out
        });
    }
}

// An invalid key, replaced by a valid one after the read: the valid key is not removed with it.
// Replaced once more after the claimed file was read, the newest key stands at the name: the
// claimed one gives way to it, and nothing is withdrawn.
TEST(RequestClaims, AValidKeyWrittenOverAnInvalidOneStays) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "replaced again after the claimed read" : "replaced once");
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put(testkit::kKeyFile, "AKEY01=12345\n");
        const std::string last = again ? "777777" : "654321";
        after_reading(folder.path(testkit::kKeyFile), [&] {
            replace(folder, testkit::kKeyFile, "AKEY01=654321\n");
            if (again) after_reading(folder.path(testkit::kKeyFile), [&] { replace(folder, testkit::kKeyFile, "AKEY01=777777\n"); });
        });
        const Sent first = send(host);
        EXPECT_FALSE(g_after_read) << "the key was not read as often as expected";
        g_after_read = nullptr;
        EXPECT_EQ(first.result, 1);
        EXPECT_EQ(first.out.find("withdrawn"), std::string::npos) << first.out;
        EXPECT_EQ(folder.names(), std::set<std::string>{testkit::kKeyFile});
        EXPECT_EQ(folder.content(testkit::kKeyFile), "AKEY01=" + last + "\n");
        const Sent next = send(host);
        EXPECT_EQ(next.cid1, 0xD0u);
        EXPECT_EQ(next.info, "83" + support::hex(last));
    }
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

// A read that a signal interrupts is made again: the value goes out. A read that fails (an I/O
// error) leaves the file unsent and in place, for a later call.
TEST(RequestClaims, AnInterruptedReadStillSendsTheValueAndAFailedOneKeepsTheFile) {
    for (const int error : {EINTR, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.5\n");
        ASSERT_EQ(stat(folder.path("set_local_ip").c_str(), &g_interrupted), 0);
        g_interrupted_error = error;
        const Sent s = send(host);
        EXPECT_EQ(g_interrupted.st_ino, 0u) << "the file was not read";
        g_interrupted = {};
        g_interrupted_error = EINTR;
        if (error == EINTR) {
            EXPECT_EQ(s.result, 66);
            EXPECT_EQ(s.info, "800A000005");
            EXPECT_TRUE(folder.names().empty());
        } else {
            EXPECT_EQ(s.result, 1);  // a poll instead
            EXPECT_EQ(folder.names(), std::set<std::string>{"set_local_ip"});
            EXPECT_EQ(folder.content("set_local_ip"), "info=10.0.0.5\n");
        }
    }
}

// Signal 2's set-request goes with its clock file: a file that cannot be claimed (here as in a
// folder the plug-in may not write) keeps it, and the time goes out once the claim succeeds. The
// refused claim is tried once, and the file read only where it lies.
TEST(RequestClaims, AClockFileThatCannotBeClaimedKeepsItsSetRequest) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put(testkit::kGivenTimeFile, "info=1700000000\n");
    host.request_set(2, 0);
    g_noreplace_error = EACCES;
    g_noreplace_calls = 0;
    g_counted_inode = inode_of(folder.path(testkit::kGivenTimeFile));
    g_counted_readings = 0;
    const Sent refused = send(host);
    g_noreplace_error = 0;
    g_counted_inode = 0;
    EXPECT_EQ(g_noreplace_calls, 1) << "claims tried";
    EXPECT_EQ(g_counted_readings, 1) << "reads of the file";
    EXPECT_FALSE(refused.cid1 == 0x42 && refused.cid2 == 0x4E) << "a clock request went out";
    EXPECT_EQ(host.block()->signal[2].setRequest, 1);
    EXPECT_TRUE(folder.has(testkit::kGivenTimeFile));
    const Sent sent = send(host);
    EXPECT_EQ(sent.cid1, 0x42u);
    EXPECT_EQ(sent.cid2, 0x4Eu);
    EXPECT_EQ(host.block()->signal[2].setRequest, 0);
    EXPECT_TRUE(folder.names().empty());
}

// A claim that fails is made again only where another try may succeed, at most three times: a
// claim's name taken (by chance; a new one is drawn), or the claims folder removed by another
// process just before the move (it is made again). A folder the plug-in may not write, a claims
// folder that cannot be made, or a file that went, ends it at once. A claim made on a later try
// goes out on that call.
TEST(RequestClaims, AFailedClaimIsTriedAgainOnlyWhereItMaySucceed) {
    struct Case {
        const char* what;
        int error;     // of the claim's renameat2 (0: none injected)
        int failures;  // how many times (negative: every time)
        int tries;
        bool sent;
        int mkdir_error = 0;
    } cases[] = {
        {"the folder may not be written", EACCES, -1, 1, false},         // given up at once
        {"the claim's name taken once", EEXIST, 1, 2, true},             // drawn again
        {"the claim's name taken every time", EEXIST, -1, 3, false},     // ... at most three times
        {"the claims folder removed once", ENOENT, 1, 2, true},          // made again
        {"the claims folder removed every time", ENOENT, -1, 3, false},  // ... at most three times
        {"the file gone just before the move", 0, 0, 1, false},          // nothing left to claim
        {"the claims folder cannot be made", 0, 0, 0, false, EACCES},    // nowhere to move it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.3\n");
        const bool goes = c.error == 0 && c.mkdir_error == 0;
        if (goes) g_before_noreplace = [&] { ASSERT_EQ(unlink(folder.path("set_local_ip").c_str()), 0); };
        g_noreplace_error = c.error;
        g_noreplace_failures = c.failures;
        g_noreplace_calls = 0;
        g_mkdir_error = c.mkdir_error;
        const Sent s = send(host);
        g_mkdir_error = 0;
        g_noreplace_error = 0;
        g_noreplace_failures = -1;
        EXPECT_FALSE(g_before_noreplace);
        g_before_noreplace = nullptr;
        EXPECT_EQ(g_noreplace_calls, c.tries);
        EXPECT_EQ(s.result, c.sent ? 66 : 1);
        if (c.sent) {
            EXPECT_EQ(s.info, "800A000003");
        }
        EXPECT_EQ(folder.has("set_local_ip"), !c.sent && !goes);
    }
}

// ---- Claimed files left behind ----------------------------------------------------------------

// Who made a claim, as its name says: the boot (8 hex digits of the kernel's boot id), the pid and
// the process's start time (clock ticks after boot, field 22 of /proc/<pid>/task/<pid>/stat, which an emulator answers as the kernel does).
struct Claimant {
    std::string boot;
    pid_t pid;
    unsigned long long start;
};

using support::this_boot;

// A child that reports a count through its exit status adds it to this, so that a sanitizer's
// report (exit status 1) never reads as a count.
constexpr int kExitedWith = 40;

unsigned long long start_of(pid_t pid) {
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat").c_str(), "r")) {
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

// This user's claims folder in the request folder, where a process's claims lie.
std::string claims_folder() { return ".drv0960-" + std::to_string(geteuid()); }

// A claim left in the claims folder, which is made (as the plug-in makes it) when missing.
void put_claim(const RequestFolder& folder, const std::string& claim, const std::string& content) {
    mkdir(folder.path(claims_folder()).c_str(), 0700);
    write_file(folder.path(claims_folder() + "/" + claim), content);
}

// The entries of a claims folder.
std::set<std::string> claims_in_folder(const std::string& claims) {
    std::set<std::string> out;
    if (DIR* d = opendir(claims.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
        }
        closedir(d);
    }
    return out;
}

std::set<std::string> claims_in(const RequestFolder& folder) { return claims_in_folder(folder.path(claims_folder())); }

// A process that runs until it is ended, as another user when the tests run as root (which makes
// kill() answer EPERM to an unprivileged host).
struct Bystander {
    pid_t pid = fork();
    Bystander() {
        if (pid != 0) return;
        if (geteuid() == 0 && (setgid(kStranger) != 0 || setuid(kStranger) != 0)) _exit(1);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, also when it crashes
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
        {"a process that ended, its start time unknown to its maker", {self.boot, ended_process().pid, 0}},
        {"the largest pid a claim's name may give", {self.boot, 2147483647, 4242}},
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
        put_claim(folder, claim_name(c.claimant, "set_local_ip"), "info=10.0.0.3\n");
        files::sweep_on_next_call();
        const Sent first = send(host);
        EXPECT_EQ(first.result, 66);
        EXPECT_EQ(first.info, "800A000003");
        EXPECT_TRUE(folder.names().empty());
        EXPECT_EQ(send(host).result, 1);
    }
}

// With descriptor 0 free, as a daemon may run, the claims folder may open on it as the request
// folder may (the walk's depth decides which: of the scratch folder and one below it, one leaves 0
// to the claims folder): a left claim is found all the same, and a claims folder that others may
// enter is closed again.
TEST(RequestClaims, WithDescriptorZeroFreeTheSweepFindsLeftClaims) {
    RequestFolder scratch;
    const std::string deeper = scratch.path("deeper");
    ASSERT_EQ(mkdir(deeper.c_str(), 0700), 0);
    for (const mode_t mode : {0700, 0750}) {
        for (const std::string& dir : {scratch.dir(), deeper}) {
            SCOPED_TRACE(testing::Message() << dir << ", claims folder " << std::oct << mode);
            const std::string claims = dir + "/" + claims_folder();
            ASSERT_EQ(mkdir(claims.c_str(), mode), 0);
            ASSERT_EQ(chmod(claims.c_str(), mode), 0);
            write_file(claims + "/" + claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
            HostRecords host = polling_host();
            int result = 0;
            std::fflush(nullptr);
            const bool given_back = support::with_stdin_closed([&] {
                setenv("DRV0960_REQUEST_DIR", dir.c_str(), 1);
                files::sweep_on_next_call();
                result = host.send();  // not captured: that would take descriptor 0 first
                setenv("DRV0960_REQUEST_DIR", scratch.path("missing").c_str(), 1);
                files::check_folder_on_next_call();
                files::RequestFolder{}.usable();  // the folder's descriptor given back
            });
            EXPECT_TRUE(given_back) << "descriptor 0 was kept";
            EXPECT_EQ(result, mode == 0700 ? 66 : 1);
            support::remove_tree(claims);
        }
    }
    setenv("DRV0960_REQUEST_DIR", scratch.dir().c_str(), 1);
}

// The first call of this process, made before any test: with a claim left by a process that
// ended in a folder of its own. What it sent, and whether the claim was gone afterwards.
struct FirstCall : testing::Environment {
    int result = 0;
    std::string info;
    bool folder_empty = false;
    void SetUp() override {
        RequestFolder folder;
        put_claim(folder, claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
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
    put_claim(folder, claim_name(ended_process(), "set_local_mask"), "info=255.255.0.0\n");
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
        put_claim(folder, claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
        put_claim(folder, claim_name({self.boot, self.pid, self.start - 1}, "set_local_mask"), "info=255.0.0.0\n");  // this pid, earlier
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

// A left claim that is linked elsewhere too is not a file the plug-in made: it is left alone,
// whether another file stands at its name (that one goes out) or the same file (whose name is
// then a link too, and nothing goes out). Only a way back cut short, the claim and its name the
// one file of two links, is mended.
TEST(RequestClaims, ALeftClaimLinkedElsewhereIsLeftAlone) {
    for (const bool same_at_name : {false, true}) {
        SCOPED_TRACE(same_at_name ? "three links, one at its name and one outside" : "two links, one outside; another file at its name");
        RequestFolder folder;
        const std::string outside = support::make_scratch_folder();
        HostRecords host = polling_host();
        const std::string claim = claim_name(ended_process(), "set_local_ip");
        put_claim(folder, claim, "info=10.0.0.3\n");
        const std::string claimed = folder.path(claims_folder() + "/" + claim);
        ASSERT_EQ(link(claimed.c_str(), (outside + "/elsewhere").c_str()), 0);
        if (same_at_name) {
            ASSERT_EQ(link(claimed.c_str(), folder.path("set_local_ip").c_str()), 0);
        } else {
            folder.put("set_local_ip", "info=10.0.0.4\n");
        }
        files::sweep_on_next_call();
        const Sent first = send(host);
        EXPECT_EQ(first.result, same_at_name ? 1 : 66);
        if (!same_at_name) {
            EXPECT_EQ(first.info, "800A000004");
        }
        EXPECT_EQ(send(host).result, 1);
        EXPECT_EQ(claims_in(folder), std::set<std::string>{claim});
        support::remove_tree(outside);
    }
}

// Two claims left for one name by hosts that ended: one value goes out at a time. With the name
// free, the claim put back first stands and the other gives way to it; with the name taken by a
// FIFO, one is taken over and sent, and the other waits as its maker left it for the next sweep.
TEST(RequestClaims, OfTwoClaimsLeftForOneNameOneGoesAtATime) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO at the name" : "the name free");
        RequestFolder folder;
        HostRecords host = polling_host();
        const std::map<std::string, std::string> left = {{claim_name(ended_process(), "set_local_ip"), "800A000003"},
                                                         {claim_name(ended_process(), "set_local_ip"), "800A000004"}};
        for (const auto& [claim, info] : left) put_claim(folder, claim, "info=10.0.0." + info.substr(9) + "\n");
        if (fifo) {
            ASSERT_EQ(mkfifo(folder.path("set_local_ip").c_str(), 0666), 0);
            ASSERT_TRUE(given_away(folder.path("set_local_ip")));
        }
        files::sweep_on_next_call();
        const Sent first = send(host);
        EXPECT_EQ(first.result, 66);
        EXPECT_EQ(send(host).result, 1);
        if (!fifo) {
            EXPECT_TRUE(claims_in(folder).empty());
            continue;
        }
        std::set<std::string> waiting;
        for (const auto& [claim, info] : left) {
            if (info != first.info) waiting.insert(claim);
        }
        EXPECT_EQ(waiting.size(), 1u) << first.info;
        EXPECT_EQ(claims_in(folder), waiting);
        g_clock_ahead += files::kSweepInterval;
        const Sent later = send(host);
        EXPECT_EQ(later.result, 66);
        EXPECT_NE(later.info, first.info);
        EXPECT_TRUE(claims_in(folder).empty());
    }
}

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
    const Bystander bystander;    // a running process of this test's own, for the rows that reach kill()
    const Bystander other_users;  // ... and one that kill() says this host may not signal
    g_not_permitted = other_users.pid;
    g_signals_sent.clear();
    const std::set<std::string> left = {
        claim_name(running(getppid()), "set_local_ip"),
        claim_name(running(1), "set_local_mask"),                                            // a pid of one digit
        claim_name({"00000000", bystander.pid, start_of(bystander.pid)}, "set_local_mask"),  // its boot unknown to its maker
        claim_name({this_boot(), bystander.pid, 0}, "set_local_mask"),                       // its start time unknown
        claim_name({this_boot(), other_users.pid, 0}, "set_local_mask"),                     // ... of a process kill() may not reach
        claim_name(ended_process(), "set_local_mask", geteuid() + 1),                        // not this user's claim
        claim_name(ended_process(), "set_local_ip") + "x" + std::string(40, 'y'),
    };
    for (const std::string& claim : left) put_claim(folder, claim, "info=10.0.0.3\n");
    files::sweep_on_next_call();
    EXPECT_EQ(send(host).result, 1);
    g_not_permitted = 0;
    EXPECT_EQ(claims_in(folder), left);
    // The processes without a start time were asked after, never signalled.
    std::set<pid_t> asked;
    for (const auto& [pid, number] : g_signals_sent) {
        EXPECT_EQ(number, 0) << "to " << pid;
        asked.insert(pid);
    }
    EXPECT_EQ(asked, (std::set<pid_t>{bystander.pid, other_users.pid}));
}

// The stat file of the pid in a claim (here: a running process's) as it may read: its start time
// counts whatever its digits, also in a line longer than the plug-in reads of it. One that cannot
// be opened, reads empty or is not as the kernel writes it tells nothing: the process is taken to
// run, and its claim is left.
TEST(RequestClaims, AClaimantsStartTimeCountsOnlyAsTheKernelWritesIt) {
    // Field 22 of a stat line, after the command name's ')': its first character and its end.
    const auto start_field = [](const std::string& line) {
        std::size_t at = line.rfind(')');
        for (int field = 2; field < 22; ++field) at = line.find(' ', at + 1);
        return std::make_pair(at + 1, line.find(' ', at + 1));
    };
    const auto as_is = [](const std::string& line) { return line; };
    const auto longer = [](const std::string& line) {
        std::string out = line.substr(0, line.size() - 1);
        for (int field = 0; field < 300; ++field) out += " 0";
        return out + "\n";
    };
    const auto ends_after_start = [&](const std::string& line) { return line.substr(0, start_field(line).second); };
    const auto fewer_fields = [&](const std::string& line) { return line.substr(0, start_field(line).first - 1) + "\n"; };
    const auto no_name_end = [](std::string line) {
        std::replace(line.begin(), line.end(), ')', ' ');
        return line;
    };
    const auto empty = [](const std::string&) { return std::string(); };
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> reads_as;  // nullptr: it cannot be opened (out of descriptors)
        const char* start;                                        // in the line; nullptr: the process's own
        int claim_after;                                          // the claim's start time, this far after the line's
        bool taken;
        std::size_t pieces = 0;  // each read gives at most this many bytes (0: as many as asked)
    } cases[] = {
        {"a line longer than the plug-in reads, read 100 bytes at a time", longer, nullptr, 0, false, 100},
        {"a line longer than the plug-in reads, another start time", longer, nullptr, 1, true},
        {"a start time with the digits 0 and 9, another", as_is, "9009", -1, true},
        {"the line ending right after the start time, another", ends_after_start, nullptr, 1, true},
        {"a start time that is no number", as_is, "90x", 1, false},
        {"fewer fields than the start time's", fewer_fields, nullptr, 1, false},
        {"no end of the command name", no_name_end, nullptr, 1, false},
        {"an empty file", empty, nullptr, 1, false},
        {"a file that cannot be opened", nullptr, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bystander bystander;
        const std::string path = "/proc/" + std::to_string(bystander.pid) + "/task/" + std::to_string(bystander.pid) + "/stat";
        std::string line;
        ASSERT_TRUE(std::getline(std::ifstream(path), line));
        line += "\n";
        unsigned long long start = start_of(bystander.pid);
        if (c.start != nullptr) {
            const auto [from, to] = start_field(line);
            line.replace(from, to - from, c.start);
            start = std::stoull(c.start);
        }
        const std::string text = c.reads_as ? c.reads_as(line) : "";
        g_proc_text = [&](const std::string& at) { return at == path ? std::optional<std::string>(text) : std::nullopt; };
        if (!c.reads_as) g_unopenable = path;
        g_proc_pieces = c.pieces;
        RequestFolder folder;
        HostRecords host = polling_host();
        const std::string claim =
            claim_name({this_boot(), bystander.pid, start + static_cast<unsigned long long>(c.claim_after)}, "set_local_ip");
        put_claim(folder, claim, "info=10.0.0.3\n");
        g_signals_sent.clear();
        files::sweep_on_next_call();
        const Sent s = send(host);
        g_proc_text = nullptr;
        g_unopenable.clear();
        g_proc_pieces = 0;
        EXPECT_EQ(s.result, c.taken ? 66 : 1);
        EXPECT_EQ(claims_in(folder), c.taken ? std::set<std::string>{} : std::set<std::string>{claim});
        for (const auto& [pid, number] : g_signals_sent) EXPECT_EQ(number, 0) << "to " << pid;
    }
}

// Something that may not be a request (a link, a FIFO, another user's file) placed at a request's
// name while its claimed file is out of place (during a put-back, or in a claim left by a process
// that ended) never takes the request's place, and is left alone. A request consumed when sent
// goes out within two calls, once; the key, which would stay out of its writer's reach, is
// withdrawn and never goes out.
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
            // The key could no longer be removed by its writer: it is withdrawn, not kept.
            const Sent second = send(host);
            EXPECT_NE(second.cid1, 0xD0u);
            EXPECT_EQ(folder.names(), std::set<std::string>{testkit::kKeyFile});  // the entry alone
        }
        {
            SCOPED_TRACE("during a sweep");
            RequestFolder folder;
            HostRecords host = polling_host();
            put_claim(folder, claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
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

// A valid key goes out only from its own name, where its writer can remove it. A key left in the
// claim of a host that ended, with another user's FIFO at its name (so that it cannot go back), is
// withdrawn on the next host's first call: no key goes out then, nor after root removes the FIFO,
// nor after a restart; a writer who cannot remove the FIFO has nothing left to end.
TEST(RequestClaims, AKeyOutOfItsWritersReachIsWithdrawnNotSent) {
    RequestFolder folder;
    put_claim(folder, claim_name(ended_process(), testkit::kKeyFile), "AKEY01=654321\n");
    ASSERT_EQ(mkfifo(folder.path(testkit::kKeyFile).c_str(), 0666), 0);
    ASSERT_TRUE(given_away(folder.path(testkit::kKeyFile)));
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    const Sent first = send(host);
    EXPECT_NE(first.cid1, 0xD0u);
    EXPECT_NE(first.out.find(std::string(testkit::kKeyFile) + ": its name is taken by an entry that may not replace it; withdrawn"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(folder.names(), std::set<std::string>{testkit::kKeyFile});  // the FIFO alone, left to its owner
    for (const char* then : {"while the FIFO stays", "after root removes it", "after a restart"}) {
        SCOPED_TRACE(then);
        if (std::string(then) == "after root removes it") {
            ASSERT_EQ(unlink(folder.path(testkit::kKeyFile).c_str()), 0);
        }
        if (std::string(then) == "after a restart") files::sweep_on_next_call();
        for (int call = 0; call < 3; ++call) EXPECT_NE(send(host).cid1, 0xD0u);
    }
    EXPECT_TRUE(folder.names().empty());
}

// Where the request folder is sticky, another user can take the claims folder's name first (with a
// folder, a file or a link): no request is claimed then, so none is sent or lost; one line says
// why, and the entry is left alone.
TEST(RequestClaims, AClaimsFolderTakenByAnotherUserStopsClaimsAndIsSaidOnce) {
    const std::string outside = support::make_scratch_folder();
    struct Taken {
        const char* what;
        std::function<bool(const std::string&)> take;
    } takers[] = {
        {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0777) == 0 && given_away(at); }},
        {"a symbolic link to a folder", [&](const std::string& at) { return symlink(outside.c_str(), at.c_str()) == 0 && given_away(at); }},
        {"a file", [](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0 && given_away(at); }},
        // This user's own folder, made beforehand where its group or others may enter it.
        {"a folder of this user's that its group may enter", [](const std::string& at) { return mkdir(at.c_str(), 0750) == 0; }},
        {"a folder of this user's that others may enter", [](const std::string& at) { return mkdir(at.c_str(), 0701) == 0; }},
    };
    for (const Taken& t : takers) {
        SCOPED_TRACE(t.what);
        RequestFolder folder(01777);
        ASSERT_TRUE(t.take(folder.path(claims_folder())));
        folder.put("set_local_ip", "info=10.0.0.3\n");
        // What another user's folder holds is never read as claims, even a file of a trusted writer.
        const std::string inside = claims_folder() + "/" + claim_name(ended_process(), "set_local_mask");
        const bool is_folder = std::string(t.what) == "a folder";
        if (is_folder) write_file(folder.path(inside), "info=255.255.0.0\n");
        files::sweep_on_next_call();
        HostRecords host = polling_host();
        std::string said;
        for (int call = 0; call < 3; ++call) {
            const Sent s = send(host);
            EXPECT_EQ(s.result, 1);
            said += s.out;
        }
        const std::string line = claims_folder() + ": not a folder of this user's own; no request file can be claimed";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        EXPECT_EQ(folder.names(), (std::set<std::string>{claims_folder(), "set_local_ip"}));
        EXPECT_TRUE(!is_folder || folder.has(inside));
    }
    support::remove_tree(outside);
}

// The folder is checked again once a minute, not on every call: spoilt (writable by all) after
// it was used, it is refused from its next check on, and said again; mended, it is used from the
// check after.
TEST(RequestFolderCheck, AFolderIsCheckedAgainOnceAMinute) {
    RequestFolder folder(0700);
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    EXPECT_EQ(send(host).result, 1);  // checked: used
    const std::string refusal = "not a folder that only root or this user can change";
    struct Step {
        const char* what;
        mode_t mode;
        long ahead;  // seconds the clock moves on before the call
        bool used;
    } steps[] = {
        {"spoilt, within the minute", 0777, files::kFolderCheckInterval - 2, true},
        {"spoilt, at its next check", 0777, 2, false},
        {"mended, within the minute", 0700, files::kFolderCheckInterval - 2, false},
        {"mended, at its next check", 0700, 2, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        folder.set_mode(st.mode);
        folder.put("set_local_ip", "info=10.0.0.3\n");
        g_clock_ahead += st.ahead;
        const Sent s = send(host);
        EXPECT_EQ(s.result, st.used ? 66 : 1);
        const bool said = s.out.find(refusal) != std::string::npos;
        EXPECT_EQ(said, std::string(st.what) == "spoilt, at its next check") << s.out;
        if (!st.used) {
            ASSERT_EQ(unlink(folder.path("set_local_ip").c_str()), 0);
        }
    }
}

// ---- A host killed at any step ----------------------------------------------------------------

struct Killed {
    bool killed = false;
    bool sent = false;               // the child's call sent a configuration command
    std::vector<std::string> steps;  // "name path", up to and including the last one made
};

// One call in a child of device code `device`, ended by SIGKILL right after its step number k.
Killed call_killed_after(int k, int device) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        HostRecords host = polling_host(device);
        files::sweep_on_next_call();  // as a host's first call
        g_step_log = pipe_ends[1];
        g_steps = 0;
        g_kill_after = k;
        const int result = host.send();
        _exit(result == 66 ? 66 : 0);
    }
    close(pipe_ends[1]);
    Killed out;
    std::string log;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) log.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    out.sent = WIFEXITED(status) && WEXITSTATUS(status) == 66;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        out.steps.push_back(log.substr(at, end - at));
    return out;
}

// A host killed right after any one of its steps, with RENAME_NOREPLACE working and refused,
// leaves nothing that sticks: the next host sends the request once within two calls, or it is
// gone because its claim had been removed (a request is consumed when its claimed file goes, and
// sent after that). A way back cut short between its link and its removal (two links) is mended.
// The claims the killed host made are read back by the next host's sweep.
TEST(RequestClaims, AHostKilledAtAnyStepLeavesARequestSentOnceOrConsumed) {
    struct Scenario {
        const char* what;
        int device;       // of the killed host: own index 1 sends, 2 leaves the request
        bool left_claim;  // a claim of an ended process waits in the claims folder
    } scenarios[] = {
        {"claimed and consumed", 101, false},
        {"a left claim put back by the sweep", 201, true},
    };
    for (const int error : {0, EINVAL}) {
        for (const Scenario& sc : scenarios) {
            bool ran_through = false;
            for (int k = 1; k < 20 && !ran_through; ++k) {
                SCOPED_TRACE(testing::Message() << sc.what << ", renameat2 error " << error << ", killed after step " << k);
                RequestFolder folder;
                if (sc.left_claim) {
                    put_claim(folder, claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
                } else {
                    folder.put("set_local_ip", "info=10.0.0.3\n");
                }
                g_noreplace_error = error;
                const Killed killed = call_killed_after(k, sc.device);
                g_noreplace_error = 0;
                ran_through = !killed.killed;
                bool consumed = false;  // the claim was removed before the kill
                for (const std::string& st : killed.steps) {
                    if (st.rfind("unlink ", 0) == 0 && st.find("/" + claims_folder() + "/") != std::string::npos && !sc.left_claim) {
                        consumed = true;
                    }
                }
                HostRecords next = polling_host();
                files::sweep_on_next_call();
                int sent = killed.sent ? 1 : 0;
                for (int call = 0; call < 2; ++call) {
                    const Sent s = send(next);
                    if (s.result == 66) {
                        EXPECT_EQ(s.info, "800A000003");
                        ++sent;
                    }
                }
                EXPECT_EQ(sent, consumed && killed.killed ? 0 : 1) << testing::PrintToString(killed.steps);
                EXPECT_TRUE(folder.names().empty()) << testing::PrintToString(folder.names());
            }
            EXPECT_TRUE(ran_through) << sc.what << ": more steps than expected";
        }
    }
}

// The claim a host makes is read back by the sweeps of other hosts as its own process's: left
// alone while the host runs (here: stopped right after its claim), taken once it has ended.
// The claim's name tells its maker as a claim of that host names it (user, boot, pid, start time, a
// tag of 16 hex digits), also when the kernel's files come in pieces, after a signal, or on
// descriptor 0.
TEST(RequestClaims, AClaimAHostMadeIsLeftWhileItRunsAndTakenWhenItEnds) {
    RequestFolder folder;
    folder.put("set_local_ip", "info=10.0.0.3\n");
    std::fflush(nullptr);
    const pid_t host_pid = fork();
    if (host_pid == 0) {
        // The host's identity read byte by byte, its first read interrupted by a signal, on
        // descriptor 0, which it gives back.
        g_proc_pieces = 1;
        const std::string own_stat = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/stat";
        if (stat(own_stat.c_str(), &g_interrupted) != 0) _exit(6);
        close(STDIN_FILENO);
        (void)files::own_identity();
        if (fcntl(STDIN_FILENO, F_GETFD) != -1) _exit(7);
        g_proc_pieces = 0;
        HostRecords host = polling_host();
        g_steps = 0;
        g_signal_after = SIGSTOP;
        g_kill_after = 2;  // the claims folder made, the file claimed
        host.send();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(host_pid, &status, WUNTRACED), host_pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_EQ(claims_in(folder).size(), 1u);
    const Claimant maker = running(host_pid);
    ASSERT_EQ(maker.boot.size(), 8u);
    ASSERT_NE(maker.start, 0u);
    const std::string made = *claims_in(folder).begin();
    const std::string head = ".drv0960-" + std::to_string(geteuid()) + "-" + maker.boot + "-" + std::to_string(host_pid) + "-" +
                             std::to_string(maker.start) + "-";
    EXPECT_EQ(made.substr(0, head.size()), head);
    const std::string tag = made.substr(std::min(head.size(), made.size()), 16);
    EXPECT_EQ(tag.size(), 16u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << made;
    EXPECT_EQ(made.substr(std::min(head.size() + 16, made.size())), "-set_local_ip");
    HostRecords other = polling_host();
    files::sweep_on_next_call();
    EXPECT_EQ(send(other).result, 1);
    EXPECT_EQ(claims_in(folder).size(), 1u) << "a running host's claim was taken";
    kill(host_pid, SIGKILL);
    waitpid(host_pid, nullptr, 0);
    files::sweep_on_next_call();
    EXPECT_EQ(send(other).info, "800A000003");
    EXPECT_EQ(send(other).result, 1);
    EXPECT_TRUE(folder.names().empty());
}

// A host in a process started afresh (its identity read for the first time), whose boot id and
// own stat file read as the test's settings say: it makes one call and stops right after its first
// claim of a request file.
[[noreturn]] void host_until_claim(const char* boot_id, const char* own_stat) {
    const std::string own = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/stat";
    g_proc_text = [=](const std::string& path) -> std::optional<std::string> {
        if (boot_id != nullptr && path == "/proc/sys/kernel/random/boot_id") return boot_id;
        if (own_stat != nullptr && path == own) return own_stat;
        return std::nullopt;
    };
    g_stop_at_claim = true;
    g_signal_after = SIGSTOP;
    HostRecords host = polling_host();
    host.send();
    _exit(3);
}

[[maybe_unused]] const bool g_fresh_host = [] {
    if (std::getenv("REQUEST_CLAIMS_TEST_FRESH_HOST") == nullptr) return false;
    host_until_claim(std::getenv("REQUEST_CLAIMS_TEST_BOOT_ID"), std::getenv("REQUEST_CLAIMS_TEST_OWN_STAT"));
}();

// Starts such a host (or, not afresh, a forked child of this process as one); its pid, stopped at
// its claim (-1 when it did not stop there).
pid_t start_fresh_host(const char* boot_id, const char* own_stat, bool afresh = true) {
    // This program, through the emulator it runs under when built for another machine.
    std::vector<std::string> words;
    std::istringstream emulator(DRV0960_TEST_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    words.emplace_back(self);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!afresh) host_until_claim(boot_id, own_stat);
        setenv("REQUEST_CLAIMS_TEST_FRESH_HOST", "1", 1);
        if (boot_id != nullptr) setenv("REQUEST_CLAIMS_TEST_BOOT_ID", boot_id, 1);
        if (own_stat != nullptr) setenv("REQUEST_CLAIMS_TEST_OWN_STAT", own_stat, 1);
        execvp(argv[0], argv.data());
        _exit(4);
    }
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) return pid;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A host reads its identity when it starts and writes it in its claims' names: the boot id's hex
// digits as they stand, and a boot or start time it cannot read as 0 (unknown), which no other
// host compares. Without its own boot or start time, a host cannot tell that a running host's
// claim is of another boot or start, and leaves it.
TEST(RequestClaims, AFreshHostsClaimsCarryItsIdentityAsTheKernelGivesIt) {
    const Claimant parent = running(getpid());
    const Claimant parent_before_reboot = {"ffffffff", parent.pid, parent.start};
    const Claimant parent_started_later = {parent.boot, parent.pid, parent.start + 1};
    struct Case {
        const char* what;
        const char* boot_id;   // what the boot id reads as; nullptr: the kernel's
        const char* own_stat;  // what the host's own stat file reads as; nullptr: the kernel's
        std::string boot;      // in its claim's name
        bool start_known;
        Claimant other;  // a claim of this (running) process in the folder beforehand
        bool other_taken;
        bool afresh = true;  // false: a forked child of this process, which knows its identity
    } cases[] = {
        {"a boot id with each edge digit", "9abcdef0-1234-5678-9abc-def012345678\n", nullptr, "9abcdef0", true, parent_before_reboot, true},
        {"a boot id that is no hex", "9abcdeg0-1234-5678-9abc-def012345678\n", nullptr, "00000000", true, parent_before_reboot, false},
        {"a boot id that reads empty", "", nullptr, "00000000", true, parent_before_reboot, false},
        {"an own stat file that reads empty", nullptr, "", this_boot(), false, parent_started_later, false},
        {"a forked child, its own stat file empty", nullptr, "", this_boot(), false, parent_started_later, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        folder.put("set_local_ip", "info=10.0.0.3\n");
        const std::string other = claim_name(c.other, "set_local_mask");
        put_claim(folder, other, "info=255.255.0.0\n");
        const pid_t host = start_fresh_host(c.boot_id, c.own_stat, c.afresh);
        ASSERT_GT(host, 0) << "the fresh host did not stop at a claim";
        const std::string head = ".drv0960-" + std::to_string(geteuid()) + "-" + c.boot + "-" + std::to_string(host) + "-" +
                                 std::to_string(c.start_known ? start_of(host) : 0) + "-";
        const std::set<std::string> claims = claims_in(folder);
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
        EXPECT_EQ(std::count_if(claims.begin(), claims.end(), [&](const std::string& claim) { return claim.rfind(head, 0) == 0; }), 1)
            << testing::PrintToString(claims) << " holds no " << head;
        EXPECT_EQ(claims.count(other), c.other_taken ? 0u : 1u);
    }
}

// A host reads the kernel's files for its identity once, on descriptors no program it starts
// inherits: none on the claims after its first, and a forked child reads its own start time but
// no boot id (it shares its parent's boot).
TEST(RequestClaims, AHostReadsItsIdentityOnceAndAForkedChildItsStartTimeAlone) {
    RequestFolder folder;
    HostRecords host = polling_host();
    g_proc_reads = 0;
    for (const char* name : {"set_local_ip", "set_local_mask"}) {
        folder.put(name, "info=255.0.0.0\n");
        EXPECT_EQ(send(host).result, 66);
    }
    EXPECT_EQ(g_proc_reads, 0);
    folder.put("set_fsu_mask", "info=255.255.255.0\n");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        g_proc_reads = g_boot_id_reads = g_inheritable_proc_reads = 0;
        const int sent = host.send();
        _exit((sent == 66 ? 0 : 1) | (g_proc_reads == 0 ? 2 : 0) | (g_boot_id_reads != 0 ? 4 : 0) |
              (g_inheritable_proc_reads != 0 ? 8 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int faults = WEXITSTATUS(status);
    EXPECT_EQ(faults & 1, 0) << "the child sent nothing";
    EXPECT_EQ(faults & 2, 0) << "the child did not read its own start time";
    EXPECT_EQ(faults & 4, 0) << "the child read the boot id again";
    EXPECT_EQ(faults & 8, 0) << "a kernel file was read on a descriptor a started program would inherit";
}

// A claim's tag comes from the kernel's pool, not from the clocks: two hosts whose clocks read
// alike (here: stand still) still tag their claims apart, and nobody can make a name first.
TEST(RequestClaims, HostsWhoseClocksReadAlikeTagTheirClaimsApart) {
    const std::string after_tag = "-set_local_ip";
    std::vector<std::string> tags;
    for (int hosts = 0; hosts < 2; ++hosts) {
        RequestFolder folder;
        folder.put("set_local_ip", "info=10.0.0.3\n");
        g_clocks_stand_still = true;
        const pid_t host = start_fresh_host(nullptr, nullptr, false);
        g_clocks_stand_still = false;
        ASSERT_GT(host, 0) << "the host did not stop at a claim";
        const std::set<std::string> claims = claims_in(folder);
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
        ASSERT_EQ(claims.size(), 1u);
        const std::string& claim = *claims.begin();
        ASSERT_GT(claim.size(), after_tag.size() + 16);
        tags.push_back(claim.substr(claim.size() - after_tag.size() - 16, 16));
    }
    EXPECT_NE(tags[0], tags[1]);
}

// Names in the claims folder shaped almost as the host's claims are, but not quite, are no
// claims: left alone, never put back or sent, and the sweep goes on past them.
TEST(RequestClaims, MalformedClaimNamesAreLeftAlone) {
    const Claimant gone = ended_process();
    const std::string user = std::to_string(geteuid());
    const std::string pid = std::to_string(gone.pid);
    const std::string boot = gone.boot;
    std::string upper = boot;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string tag = "0123456789abcdef";
    const std::set<std::string> malformed = {
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-" + tag + "-",                         // no request name
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-" + tag + "-" + std::string(32, 's'),  // name too long
        ".drv0960-" + user + "-" + upper + "-" + pid + "-4242-" + tag + "-set_local_ip",            // upper-case boot
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-0123456789ABCDEF-set_local_ip",        // upper-case tag
        ".drv0960-" + user + "-" + boot + pid + "-4242-" + tag + "-set_local_ip",                   // a "-" missing
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-" + tag + "set_local_ip",              // the last "-" missing
        ".drv0960--" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                         // no user
        ".drv0960-" + user + "--" + pid + "-4242-" + tag + "-set_local_ip",                         // no boot
        ".drv0960-" + user + "-" + boot + "-0-4242-" + tag + "-set_local_ip",                       // pid 0
        ".drv0960-" + user + "-" + boot + "-12345678901-4242-" + tag + "-set_local_ip",             // pid of 11 digits
        ".drv0960-" + user + "-" + boot + "-" + std::string(11 - pid.size(), '0') + pid + "-4242-" + tag +
            "-set_local_ip",                                                                              // ... that reads as its pid
        ".drv0960-" + user + "-" + boot + "-" + pid + "--" + tag + "-set_local_ip",                       // no start
        ".drv0960-" + user + "-" + boot + "-" + pid + "-123456789012345678901-" + tag + "-set_local_ip",  // start of 21 digits
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-" + tag.substr(1) + "-set_local_ip",         // tag of 15 digits
        ".drv0960-" + user + "1-" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                  // another user
        ".drv0960-12345678901-" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                    // user of 11 digits
        ".drv0960-00000000000-" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                    // ... that reads as 0
        ".drv0960-4294967296-" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                     // user 2^32, 0 in 32 bits
        ".drv0960-" + user + "-" + boot + "-2147483648-4242-" + tag + "-set_local_ip",                    // pid 2^31
        ".drv0960-1234567890" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                      // user run into the boot
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242abcdef0123456789-set_local_ip",               // start run into the tag
        ".drv0960-" + user + "-" + boot + "-" + pid + "-4242-0123456789abcdeg-set_local_ip",              // a tag letter past f
        ".drv0961-" + user + "-" + boot + "-" + pid + "-4242-" + tag + "-set_local_ip",                   // another prefix
    };
    RequestFolder folder;
    for (const std::string& name : malformed) put_claim(folder, name, "info=10.0.0.3\n");
    put_claim(folder, claim_name(gone, "set_local_mask"), "info=255.255.0.0\n");  // a real one among them
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    EXPECT_EQ(send(host).info, "81FFFF0000");
    for (int call = 0; call < 3; ++call) EXPECT_EQ(send(host).result, 1);
    EXPECT_EQ(claims_in(folder), malformed);
    EXPECT_EQ(folder.names(), std::set<std::string>{claims_folder()});
}

// Several claims kept at once (each one's name taken by a FIFO) go out one a call, once each; a
// forked child keeps none of its parent's, and sends none of them.
TEST(RequestClaims, SeveralKeptClaimsGoOutOnceEachAndNotFromAForkedChild) {
    RequestFolder folder;
    // Two of the names of one length: each kept claim is found by its whole name.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"set_local_ip", "info=10.0.0.3\n"}, {"set_local_mask", "info=255.255.0.0\n"}, {"set_fsu_mask", "info=255.255.255.0\n"}};
    for (const auto& [name, content] : requests) {
        put_claim(folder, claim_name(ended_process(), name), content);
        ASSERT_EQ(mkfifo(folder.path(name).c_str(), 0666), 0);
        ASSERT_TRUE(given_away(folder.path(name)));
    }
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    // The sweep takes both over; the first call sends one of them.
    const Sent first = send(host);
    ASSERT_EQ(first.result, 66);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        HostRecords child_host = polling_host();
        int sent = 0;
        for (int call = 0; call < 3; ++call) sent += child_host.send() == 66 ? 1 : 0;
        _exit(sent);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a forked child sent its parent's kept claims";
    const Sent second = send(host);
    const Sent third = send(host);
    EXPECT_EQ(second.result, 66);
    EXPECT_EQ(third.result, 66);
    EXPECT_EQ(std::multiset<std::string>({first.info, second.info, third.info}),
              std::multiset<std::string>({"800A000003", "81FFFF0000", "81FFFFFF00"}));
    EXPECT_EQ(send(host).result, 1);
    EXPECT_TRUE(claims_in(folder).empty());
}

// A claim this process keeps (here: its name taken by a FIFO, and its removal failed once) hides
// none of the process's other claims from its sweep, also one whose name is as long; a forked
// child keeps none of its parent's, and keeps and sends its own.
TEST(RequestClaims, AKeptClaimHidesNoOtherAndStaysWithItsProcess) {
    RequestFolder folder;
    put_claim(folder, claim_name(ended_process(), "set_local_ip"), "info=10.0.0.3\n");
    for (const char* name : {"set_local_ip", "set_local_mask"}) {
        ASSERT_EQ(mkfifo(folder.path(name).c_str(), 0666), 0);
        ASSERT_TRUE(given_away(folder.path(name)));
    }
    HostRecords host = polling_host();
    g_failing_unlink = "/" + claims_folder() + "/";
    files::sweep_on_next_call();
    EXPECT_NE(send(host).result, 66);  // taken over and kept, but not removed: not sent
    EXPECT_TRUE(g_failing_unlink.empty()) << "the failure was not injected";
    ASSERT_TRUE(files::claims_kept());

    // A child, with a claim of its own to keep: it sends that one, and never its parent's.
    put_claim(folder, claim_name(ended_process(), "set_local_mask"), "info=255.255.0.0\n");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        HostRecords child_host = polling_host();
        files::sweep_on_next_call();
        int code = 0;
        for (int call = 0; call < 3; ++call) {
            const Sent s = send(child_host);
            if (s.info == "800A000003") code |= 1;
            if (s.info == "81FFFF0000" && call == 0) code |= 2;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the child sent its parent's kept claim";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 2) << "the child did not send its own kept claim on its first call";

    // A claim of this process's own, left outside a call, of a name as long as the kept one's.
    put_claim(folder, claim_name(running(getpid()), "set_fsu_mask"), "info=255.255.255.0\n");
    g_clock_ahead += files::kSweepInterval;
    std::multiset<std::string> sent;
    for (int call = 0; call < 3; ++call) {
        const Sent s = send(host);
        if (s.result == 66) sent.insert(s.info);
    }
    EXPECT_EQ(sent, std::multiset<std::string>({"800A000003", "81FFFFFF00"}));
    EXPECT_TRUE(claims_in(folder).empty());
}

// A left claim of a name that no request has, as long as a claim's name may give, goes back under
// that name, and nothing is sent; with the name taken by a FIFO it is taken over and kept, and
// still nothing is sent. (The host is a child: nothing it keeps stays for the next tests.)
TEST(RequestClaims, ALeftClaimOfTheLongestNameGoesBackOrIsKeptUnsent) {
    const std::string longest(files::kMaxFileNameLength, 'n');
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO at the name" : "the name free");
        RequestFolder folder;
        put_claim(folder, claim_name(ended_process(), longest), "info=10.0.0.3\n");
        if (fifo) {
            ASSERT_EQ(mkfifo(folder.path(longest).c_str(), 0666), 0);
        }
        std::fflush(nullptr);
        const pid_t host_pid = fork();
        if (host_pid == 0) {
            HostRecords host = polling_host();
            files::sweep_on_next_call();
            int sent = 0;
            for (int call = 0; call < 2; ++call) sent += host.send() == 1 ? 0 : 1;
            _exit(sent);
        }
        int status = 0;
        ASSERT_EQ(waitpid(host_pid, &status, 0), host_pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "something was sent, or the host crashed";
        const std::set<std::string> left = claims_in(folder);
        if (fifo) {
            const std::string maker = ".drv0960-" + std::to_string(geteuid()) + "-" + this_boot() + "-" + std::to_string(host_pid) + "-";
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left.begin()->substr(0, maker.size()), maker) << "not taken over by the host";
            EXPECT_EQ(left.begin()->substr(left.begin()->size() - longest.size()), longest);
        } else {
            EXPECT_TRUE(left.empty());
            EXPECT_EQ(folder.content(longest), "info=10.0.0.3\n");
        }
    }
}

// No more claims are kept than the host has room for: of seventeen claims of its own whose names
// FIFOs hold, sixteen are kept and the seventeenth waits where it lies, so that a later sweep
// tries that one alone again; nothing is sent. (The host is a child: nothing it keeps stays for
// the next tests.)
TEST(RequestClaims, ClaimsBeyondTheRoomToKeepThemWaitWhereTheyLie) {
    RequestFolder folder;
    std::fflush(nullptr);
    const pid_t host_pid = fork();
    if (host_pid == 0) {
        for (std::size_t i = 0; i <= files::kMaxKeptClaims; ++i) {
            const std::string name = "kept_" + std::to_string(100 + i);
            put_claim(folder, claim_name(running(getpid()), name), "info=10.0.0.3\n");
            if (mkfifo(folder.path(name).c_str(), 0666) != 0) _exit(100);
        }
        HostRecords host = polling_host();
        files::sweep_on_next_call();
        if (host.send() == 66) _exit(101);
        g_clock_ahead += files::kSweepInterval;
        g_in_call = true;
        g_noreplace_calls = 0;
        if (host.send() == 66) _exit(101);
        g_in_call = false;
        _exit(kExitedWith + g_noreplace_calls);  // clear of a sanitizer's exit status
    }
    int status = 0;
    ASSERT_EQ(waitpid(host_pid, &status, 0), host_pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the host crashed";
    EXPECT_EQ(WEXITSTATUS(status), kExitedWith + 1)
        << "moves tried by the later sweep, past " << kExitedWith << " (101: something was sent)";
    EXPECT_EQ(claims_in(folder).size(), files::kMaxKeptClaims + 1);
}

// A claimed file that cannot be removed is not sent on that call (it would go out again on the
// next): it is kept, and goes out once, when its removal succeeds, whether it can go back under
// its name meanwhile or not (the move refused).
TEST(RequestClaims, AClaimThatCannotBeRemovedIsSentOnlyOnceItIs) {
    for (const int way_back_error : {0, EACCES}) {
        SCOPED_TRACE(testing::Message() << "way back error " << way_back_error);
        RequestFolder folder;
        folder.put("set_local_ip", "info=10.0.0.3\n");
        HostRecords host = polling_host();
        g_failing_unlink = "/" + claims_folder() + "/";
        const Sent first = send(host);
        EXPECT_TRUE(g_failing_unlink.empty()) << "the failure was not injected";
        EXPECT_NE(first.result, 66);
        g_noreplace_error = way_back_error;
        const Sent second = send(host);
        g_noreplace_error = 0;
        EXPECT_EQ(second.info, "800A000003");
        EXPECT_EQ(send(host).result, 1);
        EXPECT_TRUE(folder.names().empty());
    }
}

// A claimed file that another process of this user removes before it is put back (here: its
// value refused after the claim, as a writer's update after the read can make it) is forgotten:
// a newer file at its name goes out on the next call.
TEST(RequestClaims, AClaimedFileRemovedBeforeItsPutBackIsForgotten) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.1\n");
        after_reading(folder.path("set_local_ip"), [&] {
            replace(folder, "set_local_ip", "info=300.0.0.1\n");
            after_reading(folder.path("set_local_ip"), [&] {
                for (const std::string& claim : claims_in(folder)) unlink(folder.path(claims_folder() + "/" + claim).c_str());
            });
        });
        EXPECT_EQ(send(host).result, 1);
        EXPECT_FALSE(g_after_read) << "the claimed file was not read";
        g_after_read = nullptr;
        folder.put("set_local_ip", "info=10.0.0.2\n");
        EXPECT_EQ(send(host).info, "800A000002");
        EXPECT_TRUE(folder.names().empty());
    });
}

// A host whose user id has ten digits, the most a claim's name may give, finds the claims it left:
// here in a request folder at the longest setting, behind more claims of a running host than a
// call looks at, so that the sweep is cut short and goes on.
TEST(RequestClaims, AHostOfATenDigitUserFindsTheClaimsItLeft) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user of ten digits";
    constexpr uid_t kUser = 4000000000u;
    RequestFolder base(0755);
    const std::string dir = base.path(std::string(files::kMaxFolderLength - base.dir().size() - 1, 'd'));
    ASSERT_EQ(dir.size(), files::kMaxFolderLength);
    const std::string claims = dir + "/.drv0960-" + std::to_string(kUser);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(claims.c_str(), 0700), 0);
    const auto plant = [&](const std::string& claim, const std::string& content) {
        ASSERT_TRUE(write_file(claims + "/" + claim, content));
        ASSERT_EQ(chown((claims + "/" + claim).c_str(), kUser, kUser), 0);
    };
    for (int i = 0; i < files::kSweepLooksPerCall + 8; ++i) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%016x", i);
        plant(claim_name(running(getpid()), "set_local_ip", kUser, tag), "info=10.0.0.3\n");
    }
    plant(claim_name(ended_process(), "set_local_mask", kUser), "info=255.255.0.0\n");
    ASSERT_EQ(chown(claims.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(100);
        setenv("DRV0960_REQUEST_DIR", dir.c_str(), 1);
        HostRecords host = polling_host();
        files::sweep_on_next_call();
        int sent = 0;
        for (int call = 0; call < 4; ++call) sent += host.send() == 66 ? 1 : 0;
        _exit(kExitedWith + sent);  // clear of a sanitizer's exit status
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), kExitedWith + 1)
        << "sends of the left claim, past " << kExitedWith << " (100: the child could not become the user)";
    EXPECT_EQ(claims_in_folder(claims).size(), static_cast<std::size_t>(files::kSweepLooksPerCall + 8)) << "the running host's claims";
}

// The name a claim draws may be taken already (by chance alone; here its tag is made to repeat
// that of an entry this process has there): the entry is neither read nor removed, and the claim
// is made again under a new name, with RENAME_NOREPLACE working or missing.
TEST(RequestClaims, AClaimsNameTakenAlreadyIsDrawnAgain) {
    with_each_noreplace_support([] {
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", "info=10.0.0.4\n");
        const std::string taken = claim_name(running(getpid()), "set_local_ip", geteuid(), "00000000000000ab");
        // After the sweep and the reading in place, just before the claim.
        after_reading(folder.path("set_local_ip"), [&] {
            put_claim(folder, taken, "info=10.9.9.9\n");
            g_next_tag = 0xab;
        });
        EXPECT_EQ(send(host).info, "800A000004");
        EXPECT_EQ(g_next_tag, 0u) << "no tag was drawn";
        g_next_tag = 0;
        EXPECT_FALSE(folder.has("set_local_ip"));
        EXPECT_EQ(claims_in(folder), std::set<std::string>{taken});
        EXPECT_EQ(folder.content(claims_folder() + "/" + taken), "info=10.9.9.9\n");
    });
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

// At most 256 bytes are a request: a file of more holds no value and is removed, also one that
// grew past them after its status was taken (the read takes one byte more to see it); a file of
// 256 bytes, or grown to 256, goes out. A file read in pieces counts the same.
TEST(RequestBounds, AnOwnFileTooLargeHoldsNoValueAndIsRemoved) {
    const std::string value = "info=10.0.0.1\n";
    struct Case {
        const char* what;
        std::size_t bytes;         // the file's size when the plug-in takes its status
        std::size_t grown_to = 0;  // its size once the plug-in reads it (0: unchanged)
        bool sent;
        std::size_t pieces = 0;   // each read gives at most this many bytes (0: as many as asked)
        bool value_last = false;  // the value in the file's last bytes, without a line end
    } cases[] = {
        {"256 bytes, the value in its last bytes, read 85 at a time", 256, 0, true, 85, true},
        {"256 bytes, the value in its last bytes", 256, 0, true, 0, true},
        {"256 bytes", 256, 0, true},
        {"257 bytes", 257, 0, false},
        {"314 bytes", 314, 0, false},
        {"grown to 256 bytes after its status", 100, 256, true},
        {"grown to 257 bytes after its status", 100, 257, false},
        {"grown to 600 bytes after its status", 256, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        HostRecords host = polling_host();
        const std::string filler(c.bytes - value.size() + (c.value_last ? 1 : 0), '#');
        folder.put("set_local_ip", c.value_last ? filler + value.substr(0, value.size() - 1) : value + filler);
        if (c.grown_to != 0) {
            g_before_read_inode = inode_of(folder.path("set_local_ip"));
            g_before_read = [&] { std::ofstream(folder.path("set_local_ip"), std::ios::app) << std::string(c.grown_to - c.bytes, '#'); };
        }
        g_pieces_inode = c.pieces != 0 ? inode_of(folder.path("set_local_ip")) : 0;
        g_piece_bytes = c.pieces;
        const Sent s = send(host);
        g_pieces_inode = 0;
        EXPECT_FALSE(g_before_read) << "the file was not read";
        g_before_read = nullptr;
        EXPECT_EQ(s.result, c.sent ? 66 : 1);
        if (c.sent) {
            EXPECT_EQ(s.info, "800A000001");
        }
        EXPECT_TRUE(folder.names().empty());
    }
    // The key too.
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put(testkit::kKeyFile, "AKEY01=123456\n" + std::string(300, '#'));
    EXPECT_EQ(send(host).result, 1);
    EXPECT_TRUE(folder.names().empty());
}

// The read itself, in whatever pieces the file system gives: up to 256 bytes are read to the
// last, and a file that grew past them after its status holds no value; no read goes further than
// the byte past the bound (or the file's end).
TEST(RequestBounds, AFileIsReadToItsBoundInAnyPieces) {
    const std::string value = "info=10.0.0.1";
    struct Case {
        const char* what;
        std::size_t bytes, grown_to;  // the size at its status; once read (0: unchanged)
        bool has_value;
    } cases[] = {
        {"256 bytes, the value in its last", 256, 0, true},
        {"grown to 256 bytes", 100, 256, true},
        {"grown to 257 bytes", 100, 257, false},
        {"grown to 600 bytes", 100, 600, false},
    };
    for (const std::size_t pieces : {0, 1, 85, 128, 200}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(pieces) + " at a time");
            RequestFolder folder;
            folder.put("request", c.grown_to == 0 ? std::string(c.bytes - value.size(), '#') + value
                                                  : value + "\n" + std::string(c.bytes - value.size() - 1, '#'));
            const std::string path = folder.path("request");
            if (c.grown_to != 0) {
                g_before_read_inode = inode_of(path);
                g_before_read = [&] { std::ofstream(path, std::ios::app) << std::string(c.grown_to - c.bytes, '#'); };
            }
            g_pieces_inode = pieces != 0 ? inode_of(path) : 0;
            g_piece_bytes = pieces;
            g_counted_inode = inode_of(path);
            g_counted_reads = 0;
            const char* got = files::ReadPar(path.c_str(), "info");
            g_pieces_inode = 0;
            g_counted_inode = 0;
            const std::size_t size = c.grown_to != 0 ? c.grown_to : c.bytes;
            const std::size_t piece = pieces != 0 ? pieces : files::kMaxRequestBytes + 1;
            const std::size_t taken = std::min(size, files::kMaxRequestBytes + 1);
            EXPECT_EQ(g_counted_reads, static_cast<int>((taken + piece - 1) / piece + (size <= files::kMaxRequestBytes ? 1 : 0)))
                << "reads, the last one that finds the end included";
            EXPECT_FALSE(g_before_read) << "the file was not read";
            g_before_read = nullptr;
            EXPECT_EQ(got != nullptr ? std::optional<std::string>(got) : std::nullopt,
                      c.has_value ? std::optional<std::string>("10.0.0.1") : std::nullopt);
        }
    }
}

}  // namespace
