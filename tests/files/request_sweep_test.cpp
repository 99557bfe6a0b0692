// What a call costs in system calls: idle, and when it sweeps a folder full of entries that are
// not its to act on. The plug-in is linked in statically, so its calls into the C library come
// here first; each one that makes a system call is counted, then passed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/request_claim.h"
#include "support/host_records.h"
#include "support/request_folder.h"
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

// Passes on six arguments whatever the call takes (the unused ones are never looked at by the
// kernel); reading past those given is outside the sanitizer's view on purpose.
extern "C" __attribute__((no_sanitize_address)) long syscall(long number, ...) {
    static const auto real = next<long (*)(long, ...)>("syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    counted(number == SYS_getdents64 ? "getdents64" : "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace {

using support::HostRecords;
using support::RequestFolder;

constexpr std::uint32_t kStranger = 65534;

struct Call {
    int result = 0;
    std::map<std::string, long> calls;
    std::vector<std::string> tested;  // the names access() was asked about, folder left off
    long total = 0;
    double seconds = 0;
};

Call counted_call(HostRecords& host) {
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

HostRecords polling_host() {
    HostRecords host(101);
    host.block()->fullPoll = 1;
    return host;
}

std::string this_boot() {
    char text[40] = {};
    if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
        if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
        (void)std::fclose(f);  // only read
    }
    return std::string(text, 8);
}

// n entries shaped as claims of this user's processes of another boot (so each one is looked at
// closer), none of them one the plug-in acts on: hard links to one file, another user's when the
// tests run as root.
void plant_foreign_claims(const RequestFolder& folder, int n) {
    if (n == 0) return;
    const std::string boot = this_boot() == "ffffffff" ? "fffffffe" : "ffffffff";
    const std::string prefix = ".drv0960-" + std::to_string(geteuid()) + "-" + boot + "-4242-1-";
    constexpr int kLinksPerFile = 30000;  // well below any file system's limit
    char tag[17];
    for (int i = 0; i < n; ++i) {
        const std::string original = folder.path("original" + std::to_string(i / kLinksPerFile));
        if (i % kLinksPerFile == 0) {
            const int fd = open(original.c_str(), O_WRONLY | O_CREAT, 0600);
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
    EXPECT_EQ(sweeping.calls.count("getdents64"), 1u) << "the first call sweeps";
    const Call idle = counted_call(host);
    EXPECT_EQ(idle.result, 1);
    std::vector<std::string> known = testkit::request_file_names();
    EXPECT_EQ(idle.calls, (std::map<std::string, long>{{"access", static_cast<long>(known.size())}}));
    EXPECT_EQ(idle.tested, known);

    host.request_set(2, 0);
    const Call waiting = counted_call(host);
    EXPECT_EQ(waiting.result, 1);
    known.insert(known.begin(), testkit::kGivenTimeFile);
    EXPECT_EQ(waiting.tested, known);
    EXPECT_TRUE(folder.names().empty());
}

// The sweeping call's cost does not grow with what it does not act on; printed for 0, 1,000 and
// 100,000 entries (the time is for reading, not checked).
TEST(RequestSweepCost, EntriesThatAreNoClaimOfThisUserAddAtMostAFewHundredCalls) {
    constexpr int kEntries[] = {0, 1000, 100000};
    Call calls[3];
    for (int i = 0; i < 3; ++i) {
        const int n = kEntries[i];
        RequestFolder folder;
        plant_foreign_claims(folder, n);
        HostRecords host = polling_host();
        files::sweep_on_next_call();
        calls[i] = counted_call(host);
        const Call& c = calls[i];
        EXPECT_EQ(c.result, 1);
        std::printf("sweeping call with %6d foreign claim-shaped entries: %4ld system calls (%ld getdents64, %ld statx), %.3f ms\n", n,
                    c.total, c.calls.count("getdents64") ? c.calls.at("getdents64") : 0, c.calls.count("statx") ? c.calls.at("statx") : 0,
                    c.seconds * 1e3);
    }
    EXPECT_LE(calls[1].total, calls[0].total + 300);
    EXPECT_LE(calls[2].total, calls[0].total + 300);
}

// A sweep cut short by its bound goes on where it stopped on the next calls, until the folder has
// been read through: a left claim behind many entries is found, and sent once.
TEST(RequestSweepCost, ASweepCutShortGoesOnWhereItStopped) {
    RequestFolder folder;
    constexpr int kForeign = 1000;
    plant_foreign_claims(folder, kForeign);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    char start[32];
    std::snprintf(start, sizeof start, "-%d-1-0000000000000001-", child);
    const int fd = open(folder.path(".drv0960-" + std::to_string(geteuid()) + "-" + this_boot() + start + "set_local_mask").c_str(),
                        O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "info=255.255.0.0\n", 17), 17);
    close(fd);
    HostRecords host = polling_host();
    files::sweep_on_next_call();
    int sent = 0;
    int sweeping_calls = 0;
    for (int call = 0; call < kForeign / files::kSweepLooksPerCall + 3; ++call) {
        const Call c = counted_call(host);
        if (c.result == 66) ++sent;
        if (c.calls.count("getdents64") != 0) ++sweeping_calls;
    }
    EXPECT_EQ(sent, 1);
    EXPECT_GE(sweeping_calls, kForeign / files::kSweepLooksPerCall);      // the bound held
    EXPECT_LE(sweeping_calls, kForeign / files::kSweepLooksPerCall + 2);  // and the sweep ended
}

}  // namespace
