#include "files/request_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace files {

namespace {

// The claim: no existing name is ever replaced. Where the file system or the kernel lacks
// RENAME_NOREPLACE, a plain rename once the private name is found free (it is this process's
// own, and its claims never outlive a call).
bool move_to_claim(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    FileStatus status{};
    if (status_at(AT_FDCWD, to, &status)) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

// The way back: never over a newer file (EEXIST then). Without RENAME_NOREPLACE, link() gives the
// same no-replace effect, and the claimed name is private, so nobody meets the two names at once.
bool move_back(int folder, const char* claimed, const char* name) {
    if (renameat2(folder, claimed, folder, name, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (linkat(folder, claimed, folder, name, 0) != 0) return false;
    unlinkat(folder, claimed, 0);
    return true;
}

// Puts a claimed file back, or removes it when a newer one stands under its name.
void return_claimed(int folder, const char* claimed, const char* name) {
    if (move_back(folder, claimed, name)) return;
    if (errno == EEXIST) unlinkat(folder, claimed, 0);
}

}  // namespace

RequestFile::RequestFile(RequestFolder& folder, const char* name, std::size_t length) : folder_(folder), name_(name), length_(length) {}

RequestFile::RequestFile(RequestFolder& folder, const char* name) : RequestFile(folder, name, strnlen(name, kMaxFileNameLength + 1)) {}

bool RequestFile::exists() {
    const RequestPath path = folder_.path(name_, length_);
    return path && IsFileExist(path.c_str());
}

bool RequestFile::acceptable() {
    const RequestPath path = claimed_ ? folder_.claim_path(name_, length_) : folder_.path(name_, length_);
    FileStatus status{};
    return path && status_at(AT_FDCWD, path.c_str(), &status) && files::acceptable(status, folder_.writers());
}

Found RequestFile::read(const char* key) {
    const RequestPath path = claimed_ ? folder_.claim_path(name_, length_) : folder_.path(name_, length_);
    if (!path) return Found::Nothing;
    return read_request(path.c_str(), key, folder_.writers());
}

const char* RequestFile::value() const { return result_buffer(); }

bool RequestFile::claim() {
    if (claimed_) return true;
    if (!acceptable()) return false;  // nobody else's file is ever moved
    for (int attempt = 0; attempt < 2; ++attempt) {
        const RequestPath name = folder_.path(name_, length_);
        const RequestPath claimed = folder_.claim_path(name_, length_);
        if (!name || !claimed) return false;
        if (move_to_claim(name.c_str(), claimed.c_str())) {
            claimed_ = true;
            return true;
        }
        if (errno != EEXIST) return false;
        // A claimed file of an earlier process with this pid that no sweep has met yet: the file
        // under the name came later and wins.
        FileStatus status{};
        if (!status_at(AT_FDCWD, claimed.c_str(), &status) || !files::acceptable(status, folder_.writers())) return false;
        unlink(claimed.c_str());
    }
    return false;
}

bool RequestFile::consume() {
    if (!claimed_) return false;
    const RequestPath claimed = folder_.claim_path(name_, length_);
    if (!claimed || unlink(claimed.c_str()) != 0) return false;
    claimed_ = false;
    return true;
}

void RequestFile::put_back() {
    if (!claimed_) return;
    claimed_ = false;
    const RequestPath name = folder_.path(name_, length_);
    const RequestPath claimed = folder_.claim_path(name_, length_);
    if (name && claimed) return_claimed(AT_FDCWD, claimed.c_str(), name.c_str());
}

// ---- The sweep ---------------------------------------------------------------------------------

namespace {

bool g_swept = false;
std::time_t g_last_sweep = 0;

// One record of getdents64, as the kernel lays it out.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// The pid and the request file name of a claimed file's name; false for any other name.
bool parse_claim(const char* entry, long* pid, const char** name) {
    constexpr std::size_t prefix = sizeof kClaimPrefix - 1;
    if (std::strncmp(entry, kClaimPrefix, prefix) != 0) return false;
    const char* p = entry + prefix;
    long n = 0;
    std::size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == kMaxPidDigits || n > (LONG_MAX - 9) / 10) return false;
        n = n * 10 + (*p - '0');
    }
    if (digits == 0 || n <= 0 || n > INT_MAX || *p != '-') return false;
    const std::size_t length = strnlen(p + 1, kMaxFileNameLength + 1);
    if (length == 0 || length > kMaxFileNameLength) return false;
    *pid = n;
    *name = p + 1;
    return true;
}

bool gone(long pid) {
    if (pid == getpid()) return true;  // this process's claims never outlive a call
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void recover_if_stale(RequestFolder& folder, int dir, const char* entry) {
    long pid = 0;
    const char* name = nullptr;
    if (!parse_claim(entry, &pid, &name)) return;
    FileStatus status{};
    if (!status_at(dir, entry, &status) || !acceptable(status, folder.writers())) return;
    if (!gone(pid)) return;  // in the hands of a running process
    return_claimed(dir, entry, name);
}

}  // namespace

void sweep_stale_claims(RequestFolder& folder) {
    const RequestPath path = folder.path("", 0);  // the folder, with its "/"
    if (!path) return;
    const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char records[2048];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir, records, sizeof records);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const DirectoryEntry*>(records + at);
            at += e->length;
            recover_if_stale(folder, dir, e->name);
        }
    }
    close(dir);
}

void sweep_stale_claims_when_due(RequestFolder& folder) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (g_swept && now.tv_sec - g_last_sweep < kSweepInterval) return;
    g_swept = true;
    g_last_sweep = now.tv_sec;
    sweep_stale_claims(folder);
}

void sweep_on_next_call() { g_swept = false; }

}  // namespace files
