// What a call costs in system calls: idle, and when it sweeps a folder full of entries that are
// not its to act on. The plug-in is linked in statically, so its calls into the C library come
// here first; each one that makes a system call is counted, then passed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/request_claim.h"
#include "support/entry_tests.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"
#include "testkit/configuration_files.h"

namespace {
bool g_counting = false;
std::map<std::string, long> g_calls;  // by the C library function's name
std::vector<std::string> g_tested;    // the paths given to access(), in order

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void counted(const char* name) {
    if (!g_counting) return;
    g_counting = false;  // the map's own allocations are not the plug-in's
    ++g_calls[name];
    g_counting = true;
}
}  // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): params and args are parameter and argument lists
#define PASS_ON(ret, name, params, args)                     \
    extern "C" ret name params {                             \
        static const auto real = next<ret(*) params>(#name); \
        counted(#name);                                      \
        return real args;                                    \
    }
// NOLINTEND(bugprone-macro-parentheses)

extern "C" int access(const char* path, int mode) {
    static const auto real = next<int (*)(const char*, int)>("access");
    if (g_counting) {
        g_counting = false;
        g_tested.emplace_back(path);
        g_counting = true;
    }
    counted("access");
    return real(path, mode);
}

PASS_ON(int, close, (int fd), (fd))
PASS_ON(int, link, (const char* a, const char* b), (a, b))
PASS_ON(int, mkdir, (const char* p, mode_t m), (p, m))
PASS_ON(int, rmdir, (const char* p), (p))
PASS_ON(uid_t, geteuid, (), ())
PASS_ON(pid_t, getpid, (), ())
PASS_ON(int, kill, (pid_t p, int s), (p, s))
PASS_ON(int, linkat, (int a, const char* b, int c, const char* d, int e), (a, b, c, d, e))
PASS_ON(off64_t, lseek64, (int fd, off64_t o, int w), (fd, o, w))
PASS_ON(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
PASS_ON(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
PASS_ON(int, rename, (const char* a, const char* b), (a, b))
PASS_ON(int, renameat2, (int a, const char* b, int c, const char* d, unsigned e), (a, b, c, d, e))
PASS_ON(int, statx, (int a, const char* b, int c, unsigned d, struct statx* e), (a, b, c, d, e))
PASS_ON(int, unlink, (const char* p), (p))
PASS_ON(int, unlinkat, (int a, const char* b, int c), (a, b, c))

extern "C" int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
    counted("open");
    return real(path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
    counted("openat");
    return real(folder, path, flags, mode);
}

// Passes on six arguments whatever the call takes (the unused ones are never looked at by the
// kernel); reading past those given is outside the sanitizer's view on purpose.
extern "C" __attribute__((no_sanitize_address)) long syscall(long number, ...) {
    static const auto real = next<long (*)(long, ...)>("syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    const long result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    if (number == SYS_faccessat) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a raw system-call word
        support::entry_test_made(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]), result);
    } else {
        counted(number == SYS_getdents64 ? "getdents64" : "syscall");
    }
    return result;
}

namespace {
// Every existence test, however the plug-in makes it (support/entry_tests.h).
void on_entry_test(int, const char* name, long) {
    if (!g_counting) return;
    g_counting = false;
    g_tested.emplace_back(name);
    g_counting = true;
    counted("faccessat");
}
const bool g_entry_tests_seen = support::observe_entry_tests(on_entry_test);
}  // namespace

namespace {

using support::HostRecords;
using support::RequestFolder;

using support::kStranger;

struct Call {
    int result = 0;
    std::map<std::string, long> calls;
    std::vector<std::string> tested;  // the names tested for existence, folder left off
    long total = 0;
    double seconds = 0;
};

Call counted_call(HostRecords& host) {
    EXPECT_TRUE(g_entry_tests_seen) << "the existence tests cannot be watched";
    Call c;
    g_calls.clear();
    g_tested.clear();
    std::fflush(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    g_counting = true;
    c.result = host.send();
    g_counting = false;
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    c.calls = g_calls;
    for (const std::string& path : g_tested) c.tested.push_back(path.substr(path.rfind('/') + 1));
    for (const auto& [name, n] : c.calls) c.total += n;
    return c;
}

using support::polling_host;

using support::this_boot;

// n entries shaped as claims of this user's processes of another boot, numbered from first, none
// of them one the plug-in acts on: hard links to a few files, another user's when the tests run
// as root.
void plant_foreign_claims(const RequestFolder& folder, int n, int first) {
    if (n == 0) return;
    const std::string boot = this_boot() == "ffffffff" ? "fffffffe" : "ffffffff";
    const std::string prefix = ".drv0960-" + std::to_string(geteuid()) + "-" + boot + "-4242-1-";
    constexpr int kLinksPerFile = 30000;  // well below any file system's limit
    char tag[17];
    for (int i = first; i < first + n; ++i) {
        const std::string original = folder.path("original" + std::to_string(i / kLinksPerFile));
        if (i % kLinksPerFile == 0 || i == first) {
            const int fd = open(original.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "info=10.9.9.9\n", 14), 14);
            close(fd);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(original.c_str(), kStranger, kStranger), 0);
            }
        }
        std::snprintf(tag, sizeof tag, "%016x", i);
        ASSERT_EQ(link(original.c_str(), folder.path(prefix + tag + "-set_local_ip").c_str()), 0);
    }
}

// The idle call: one existence test for each request file and nothing else, not even a sweep's
// preparations, once the process's first sweep has passed. The names it tests are the request
// files the test side knows, in its order, no more and no fewer: a file added to one side only
// shows here. Signal 2's set-request adds its file, the given time, before the others.
TEST(RequestSweepCost, AnIdleCallTestsEachRequestNameOnceAndDoesNothingElse) {
    RequestFolder folder;
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    const Call sweeping = counted_call(host);
    // The first call checks the folder and looks for this user's claims folder (there is none).
    for (const auto& [name, n] : sweeping.calls) std::printf("first call: %s %ld\n", name.c_str(), n);
    EXPECT_EQ(sweeping.calls.count("getdents64"), 0u);
    EXPECT_EQ(sweeping.calls.at("open"), 2) << "the walk's first folder, and the claims folder";
    const Call idle = counted_call(host);
    EXPECT_EQ(idle.result, 1);
    std::vector<std::string> known = testkit::request_file_names();
    EXPECT_EQ(idle.calls, (std::map<std::string, long>{{"faccessat", static_cast<long>(known.size())}}));
    EXPECT_EQ(idle.tested, known);

    host.request_set(2, 0);
    const Call waiting = counted_call(host);
    EXPECT_EQ(waiting.result, 1);
    known.insert(known.begin(), testkit::kGivenTimeFile);
    EXPECT_EQ(waiting.tested, known);
    EXPECT_TRUE(folder.names().empty());
}

// A request name held by an entry the plug-in cannot open costs its existence test and the open
// that fails: a symbolic link (never followed) nothing more; a file of this user's when no
// descriptor is left, its status by name (to tell whose it is), and nothing more.
TEST(RequestSweepCost, AnEntryThatCannotBeOpenedCostsOneOpen) {
    RequestFolder folder;
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    counted_call(host);  // the folder's check and the sweep, out of the way
    struct Case {
        const char* what;
        bool link;  // else: a file, with no descriptor left
        long statx;
    } cases[] = {{"a symbolic link", true, 0}, {"a file, no descriptor left", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link) {
            ASSERT_EQ(symlink("/etc/hostname", folder.path("set_local_ip").c_str()), 0);
        } else {
            ASSERT_EQ(unlink(folder.path("set_local_ip").c_str()), 0);
            folder.put("set_local_ip", "info=10.0.0.3\n");
        }
        rlimit limits{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
        const int lowest_free = dup(0);
        ASSERT_GE(lowest_free, 0);
        close(lowest_free);
        rlimit none_left = limits;
        none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
        if (!c.link) {
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
        }
        const Call call = counted_call(host);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
        EXPECT_EQ(call.result, 1);
        std::map<std::string, long> expected = {{"faccessat", static_cast<long>(call.tested.size())}, {"open", 1}};
        if (c.statx != 0) expected["statx"] = c.statx;
        EXPECT_EQ(call.calls, expected);
        EXPECT_TRUE(folder.has("set_local_ip"));
    }
}

// The system calls a call makes beyond its existence tests, at most: checking the folder (every
// minute), and a sweep reading the claims folder and looking at up to kSweepLooksPerCall claims.
// The same bound is in the host contract's request-file section.
constexpr long kFolderCheckCalls = 3 * 10 + 2;  // 3 a folder on the way, for a path 10 folders deep
constexpr long kSweepCalls = 6 + files::kSweepReadsPerCall;
constexpr long kCallsPerLook = 20;
constexpr long kMostBeyondTests = kFolderCheckCalls + kSweepCalls + kCallsPerLook * files::kSweepLooksPerCall;

// Another user floods a shared folder with entries named as this user's claims of ended
// processes, 100,000 before the host starts and 40,000 more a second while it runs; a host that
// ended left a real claim. The first call of the next host puts the claim back and sends it: the
// flood is never read, and no call costs more than its bound.
TEST(RequestSweepCost, AFloodOfForgedClaimsNeitherDelaysARealOneNorMakesACallDearer) {
    RequestFolder folder(01777);  // shared, as /tmp is
    plant_foreign_claims(folder, 100000, 0);
    const std::string claims = folder.path(".drv0960-" + std::to_string(geteuid()));
    ASSERT_EQ(mkdir(claims.c_str(), 0700), 0);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string real = claims + "/.drv0960-" + std::to_string(geteuid()) + "-" + this_boot() + "-" + std::to_string(ended) +
                             "-1-00000000000000aa-set_local_mask";
    const int fd = open(real.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "info=255.255.0.0\n", 17), 17);
    close(fd);

    std::fflush(nullptr);
    const pid_t flood = fork();
    if (flood == 0) {  // 40,000 entries a second, until it is ended
        const auto begin = std::chrono::steady_clock::now();
        for (int made = 0;;) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const int due = static_cast<int>(seconds * 40000) - made;
            if (due > 0) plant_foreign_claims(folder, due, 100000 + made);
            made += std::max(due, 0);
            usleep(1000);
        }
    }
    const auto flood_began = std::chrono::steady_clock::now();
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    int sent_at = 0;
    long dearest = 0;
    for (int call = 1; call <= 50; ++call) {
        files::sweep_on_next_call();  // every call sweeps, as if each were a host's first
        const Call c = counted_call(host);
        if (c.result == 66 && sent_at == 0) sent_at = call;
        EXPECT_TRUE(c.result == 1 || (c.result == 66 && call == sent_at)) << "call " << call;
        dearest = std::max(dearest, c.total - static_cast<long>(c.tested.size()));
        usleep(2000);
    }
    kill(flood, SIGKILL);
    waitpid(flood, nullptr, 0);
    const double flood_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_began).count();
    std::printf(
        "forged claim-shaped entries at the end: %ld (%.0f more a second); real claim sent on call %d; "
        "most system calls beyond the tests: %ld\n",
        static_cast<long>(folder.names().size()), static_cast<double>(folder.names().size() - 100000) / flood_seconds, sent_at, dearest);
    EXPECT_EQ(sent_at, 1);
    EXPECT_LE(dearest, kMostBeyondTests);
    EXPECT_GT(folder.names().size(), 100000u) << "the flood did not grow";
}

// n claims of this user's running parent process in the claims folder: each one is looked at,
// and left to it.
void plant_live_claims(const std::string& dir, int n) {
    const std::string claims = dir + "/.drv0960-" + std::to_string(geteuid());
    mkdir(claims.c_str(), 0700);
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(getppid()) + "/task/" + std::to_string(getppid()) + "/stat").c_str(), "r");
    ASSERT_NE(stat, nullptr);
    char text[512] = {};
    ASSERT_NE(std::fgets(text, sizeof text, stat), nullptr);
    ASSERT_EQ(std::fclose(stat), 0);
    std::string line = text;
    std::size_t at = line.rfind(')');
    for (int field = 2; field < 22; ++field) at = line.find(' ', at + 1);
    const std::string start = std::to_string(std::stoull(line.substr(at + 1)));
    for (int i = 0; i < n; ++i) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%016x", i);
        const std::string name = claims + "/.drv0960-" + std::to_string(geteuid()) + "-" + this_boot() + "-" + std::to_string(getppid()) +
                                 "-" + start + "-" + tag + "-set_local_ip";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
}

// A sweep cut short by its bound goes on where it stopped on the next calls, until the claims
// folder has been read through: a left claim behind many others is found, and sent once. A sweep
// cut short in another folder (here: one with a longer path, before the setting changed) counts
// for nothing there.
TEST(RequestSweepCost, ASweepCutShortGoesOnWhereItStopped) {
    RequestFolder folder;
    constexpr int kHeld = 1000;
    const std::string before = folder.path("a-folder-used-before-with-a-longer-path");
    ASSERT_EQ(mkdir(before.c_str(), 0700), 0);
    plant_live_claims(before, kHeld);
    setenv("DRV0960_REQUEST_DIR", before.c_str(), 1);
    {
        HostRecords host = polling_host();
        files::sweep_on_next_call();
        for (int call = 0; call < 3; ++call) EXPECT_EQ(counted_call(host).calls.count("getdents64"), 1u) << "not a sweep cut short";
    }
    setenv("DRV0960_REQUEST_DIR", folder.dir().c_str(), 1);
    plant_live_claims(folder.dir(), kHeld);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    char start[32];
    std::snprintf(start, sizeof start, "-%d-1-0000000000000001-", child);
    const std::string user = std::to_string(geteuid());
    const int fd = open(folder.path(".drv0960-" + user + "/.drv0960-" + user + "-" + this_boot() + start + "set_local_mask").c_str(),
                        O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "info=255.255.0.0\n", 17), 17);
    close(fd);
    HostRecords host = polling_host();
    int sent = 0;
    int sweeping_calls = 0;
    for (int call = 0; call < kHeld / files::kSweepLooksPerCall + 3; ++call) {
        const Call c = counted_call(host);
        if (c.result == 66) ++sent;
        // A pass seeks only to go on where it stopped: not on its first call.
        if (c.calls.count("getdents64") != 0) {
            EXPECT_EQ(c.calls.count("lseek64") != 0 ? c.calls.at("lseek64") : 0, sweeping_calls == 0 ? 0 : 1) << "call " << call;
            ++sweeping_calls;
        }
        EXPECT_LE(c.total - static_cast<long>(c.tested.size()), kMostBeyondTests);
    }
    EXPECT_EQ(sent, 1);
    EXPECT_GE(sweeping_calls, kHeld / files::kSweepLooksPerCall);      // the bound held
    EXPECT_LE(sweeping_calls, kHeld / files::kSweepLooksPerCall + 2);  // and the sweep ended
}

// A claim the host keeps (here: its name held by a FIFO and its value refused, so that it is
// neither sent nor put back) is tried back once a call, and costs the host's later sweeps no look
// of their own; a forked child keeps none of its parent's claims and, after its first call, pays
// nothing for them. The host is a child of the test, so that nothing it keeps stays.
TEST(RequestSweepCost, AKeptClaimCostsLaterSweepsNothingAndAForkedChildNothing) {
    RequestFolder folder;
    const std::string user = std::to_string(geteuid());
    ASSERT_EQ(mkdir(folder.path(".drv0960-" + user).c_str(), 0700), 0);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string claim = ".drv0960-" + user + "-" + this_boot() + "-" + std::to_string(ended) + "-1-00000000000000ab-set_local_ip";
    const int fd = open(folder.path(".drv0960-" + user + "/" + claim).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "info=300.0.0.1\n", 16), 16);
    close(fd);
    ASSERT_EQ(mkfifo(folder.path("set_local_ip").c_str(), 0666), 0);
    const auto count = [](const Call& c, const char* name) { return c.calls.count(name) != 0 ? c.calls.at(name) : 0L; };
    std::fflush(nullptr);
    const pid_t host_pid = fork();
    if (host_pid == 0) {
        HostRecords host = polling_host();
        files::sweep_on_next_call();
        counted_call(host);  // the claim taken over and kept
        if (!files::claims_kept()) _exit(10);
        files::sweep_on_next_call();
        const Call again = counted_call(host);
        if (count(again, "renameat2") + count(again, "link") != 1) _exit(11);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            HostRecords child_host = polling_host();
            const Call first = counted_call(child_host);
            const Call second = counted_call(child_host);
            _exit(count(second, "getpid") < count(first, "getpid") ? 0 : 12);
        }
        int status = 0;
        waitpid(child, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(host_pid, &status, 0), host_pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: nothing kept; 11: the later sweep looked at the kept claim again; 12: the child paid for its "
                                         "parent's kept claims after its first call; 13: the child crashed";
}

// A claims folder holding more entries than a call may read (16 reads of 32 KiB) is read on over
// the next calls until its end: the one claim among them is found wherever it lies, and sent once.
TEST(RequestSweepCost, AClaimsFolderLargerThanACallsReadsIsReadThroughOverCalls) {
    RequestFolder folder;
    const std::string user = std::to_string(geteuid());
    const std::string claims = folder.path(".drv0960-" + user);
    ASSERT_EQ(mkdir(claims.c_str(), 0700), 0);
    constexpr int kEntries = 6000;  // of about 224 bytes each in a read: some 1.3 MB
    for (int i = 0; i < kEntries; ++i) {
        const int fd = open((claims + "/" + std::to_string(i) + std::string(200, 'x')).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const int fd = open(
        (claims + "/.drv0960-" + user + "-" + this_boot() + "-" + std::to_string(ended) + "-1-0000000000000002-set_local_mask").c_str(),
        O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "info=255.255.0.0\n", 17), 17);
    close(fd);
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    int sent = 0, sweeping_calls = 0;
    for (int call = 0; call < 8; ++call) {
        const Call c = counted_call(host);
        if (c.result == 66) ++sent;
        if (c.calls.count("getdents64") != 0) ++sweeping_calls;
        const long reads = c.calls.count("getdents64") != 0 ? c.calls.at("getdents64") : 0;
        EXPECT_LE(reads, files::kSweepReadsPerCall);
        if (call == 0) {
            EXPECT_EQ(reads, files::kSweepReadsPerCall) << "a call reads as much as it may";
        }
    }
    EXPECT_EQ(sent, 1);
    const long bytes = kEntries * 224L;
    const long per_call = files::kSweepReadsPerCall * static_cast<long>(files::kSweepBufferBytes);
    EXPECT_GE(sweeping_calls, bytes / per_call);      // the bound held
    EXPECT_LE(sweeping_calls, bytes / per_call + 2);  // and the pass ended
}

// A claims folder that cannot be read (here: a symbolic link at its name) ends the sweep: the
// calls after it make their existence tests and nothing more until the next sweep is due.
TEST(RequestSweepCost, AClaimsFolderThatCannotBeOpenedIsTriedOnceASweep) {
    RequestFolder folder;
    ASSERT_EQ(symlink("/", folder.path(".drv0960-" + std::to_string(geteuid())).c_str()), 0);
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    const Call sweeping = counted_call(host);
    EXPECT_EQ(sweeping.calls.at("open"), 2) << "the walk's first folder, and the claims folder";
    for (int call = 0; call < 3; ++call) {
        const Call idle = counted_call(host);
        EXPECT_EQ(idle.calls, (std::map<std::string, long>{{"faccessat", static_cast<long>(idle.tested.size())}}));
    }
}

}  // namespace
