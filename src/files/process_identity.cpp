#include "files/process_identity.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace files {

namespace {

ProcessIdentity g_self{};
bool g_self_known = false;

// A whole small /proc file in buf (cut at size - 1), 0-terminated; its length, or -1 with errno.
long read_small(const char* path, char* buf, std::size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long got = 0;
    for (;;) {
        const ssize_t n = read(fd, buf + got, size - 1 - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
        if (static_cast<std::size_t>(got) == size - 1) break;
    }
    close(fd);
    buf[got] = '\0';
    return got;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::uint32_t read_boot() {
    char text[40];
    if (read_small("/proc/sys/kernel/random/boot_id", text, sizeof text) < 8) return 0;
    std::uint32_t boot = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return 0;
        boot = boot << 4 | static_cast<std::uint32_t>(d);
    }
    return boot;
}

// The decimal digits of pid at out; their count.
std::size_t put_pid(std::uint32_t pid, char* out) {
    char digits[10];
    std::size_t d = 0;
    for (; d == 0 || pid != 0; pid /= 10) digits[d++] = static_cast<char>('0' + pid % 10);
    std::size_t n = 0;
    while (d != 0) out[n++] = digits[--d];
    return n;
}

// "/proc/<pid>/task/<pid>/stat" into path: the main thread's, which holds the process's start
// time. An emulator that runs the process (qemu-arm) answers "/proc/<pid>/stat" for the process
// itself with figures of its own; this form it answers as the kernel does, for every reader.
void stat_path(std::uint32_t pid, char* path) {
    std::size_t n = 0;
    const auto put = [&](const char* text) {
        for (; *text != '\0'; ++text) path[n++] = *text;
    };
    put("/proc/");
    n += put_pid(pid, path + n);
    put("/task/");
    n += put_pid(pid, path + n);
    put("/stat");
    path[n] = '\0';
}

enum class Start : std::uint8_t { Known, NoProcess, Unknown };

// The start time of pid: the 22nd field of its stat file, the 20th after the command name
// (which may hold spaces and parentheses: it ends at the last ')').
Start start_time_of(std::uint32_t pid, std::uint64_t* start) {
    char path[6 + 10 + 6 + 10 + 6];
    stat_path(pid, path);
    char text[512];
    const long got = read_small(path, text, sizeof text);
    if (got < 0) return errno == ENOENT || errno == ESRCH ? Start::NoProcess : Start::Unknown;
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return Start::Unknown;
    for (int field = 2; field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
        if (p == nullptr) return Start::Unknown;
    }
    std::uint64_t value = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (*p != ' ' && *p != '\n' && *p != '\0') return Start::Unknown;
    *start = value;
    return Start::Known;
}

}  // namespace

const ProcessIdentity& own_identity() {
    const auto pid = static_cast<std::uint32_t>(getpid());
    if (g_self_known && g_self.pid == pid) return g_self;
    if (!g_self_known) g_self.boot = read_boot();  // a forked child shares its parent's boot
    g_self.pid = pid;
    g_self.start = 0;
    std::uint64_t start = 0;
    if (start_time_of(pid, &start) == Start::Known) g_self.start = start;
    g_self_known = true;
    return g_self;
}

bool has_ended(const ProcessIdentity& claimant, const ProcessIdentity& self) {
    if (claimant.boot != 0 && self.boot != 0 && claimant.boot != self.boot) return true;
    if (claimant.start != 0 && self.start != 0) {
        std::uint64_t start = 0;
        switch (start_time_of(claimant.pid, &start)) {
            case Start::Known: return start != claimant.start;
            case Start::NoProcess: return true;
            case Start::Unknown: break;
        }
    }
    // Without start times, only a pid that names no process at all.
    return kill(static_cast<pid_t>(claimant.pid), 0) != 0 && errno == ESRCH;
}

std::uint64_t unpredictable_bits() {
    std::uint64_t bits = 0;
    if (syscall(SYS_getrandom, &bits, sizeof bits, GRND_NONBLOCK) == static_cast<long>(sizeof bits)) return bits;
    // Early in a boot the kernel's pool may not be ready: the nanoseconds of two clocks and a count.
    static std::uint64_t count = 0;
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    clock_gettime(CLOCK_REALTIME, &b);
    bits = static_cast<std::uint64_t>(a.tv_nsec) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(b.tv_sec) << 32 ^
           static_cast<std::uint64_t>(b.tv_nsec) ^ ++count * 0xBF58476D1CE4E5B9ULL;
    return bits;
}

}  // namespace files
