#include "files/request_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "diagnostics/diagnostics.h"
#include "files/process_identity.h"

namespace files {

namespace {

// ---- Claim names ---------------------------------------------------------------------------------

std::size_t put_decimal(char* out, std::uint64_t value) {
    char digits[kMaxDecimalDigits];
    std::size_t d = 0;
    for (; d == 0 || value != 0; value /= 10) digits[d++] = static_cast<char>('0' + value % 10);
    std::size_t n = 0;
    while (d != 0) out[n++] = digits[--d];
    return n;
}

std::size_t put_hex(char* out, std::uint64_t value, std::size_t digits) {
    for (std::size_t i = digits; i != 0; --i, value >>= 4) out[i - 1] = "0123456789abcdef"[value & 0xF];
    return digits;
}

// The claim's name for a request file name, made by this process with a fresh tag; its length.
std::size_t claim_name(char* out, const char* name, std::size_t length) {
    const ProcessIdentity& self = own_identity();
    std::size_t n = sizeof kClaimPrefix - 1;
    std::memcpy(out, kClaimPrefix, n);
    n += put_decimal(out + n, geteuid());
    out[n++] = '-';
    n += put_hex(out + n, self.boot, kBootDigits);
    out[n++] = '-';
    n += put_decimal(out + n, self.pid);
    out[n++] = '-';
    n += put_decimal(out + n, self.start);
    out[n++] = '-';
    n += put_hex(out + n, unpredictable_bits(), kTagDigits);
    out[n++] = '-';
    std::memcpy(out + n, name, length);
    n += length;
    out[n] = '\0';
    return n;
}

// ".drv0960-<uid>", this user's claims folder in the request folder; its length.
std::size_t claims_folder_name(char* out) {
    std::size_t n = sizeof kClaimPrefix - 1;
    std::memcpy(out, kClaimPrefix, n);
    return n + put_decimal(out + n, geteuid());
}

RequestPath claims_folder_path(RequestFolder& folder) {
    char name[kMaxClaimFolderLength + 1];
    return folder.entry_path(name, claims_folder_name(name));
}

// A claim's path: in this user's claims folder.
RequestPath claim_path(RequestFolder& folder, const char* claim, std::size_t length) {
    char sub[kMaxClaimFolderLength + 1 + kMaxClaimNameLength + 1];
    std::size_t n = claims_folder_name(sub);
    sub[n++] = '/';
    if (length > kMaxClaimNameLength) return RequestPath();
    std::memcpy(sub + n, claim, length);
    return folder.entry_path(sub, n + length);
}

// The claims folder whose refusal was said last (a 64-bit FNV-1a fingerprint of its path, 0: none).
std::uint64_t g_refusal_said = 0;

std::uint64_t fingerprint(const char* text) {
    std::uint64_t h = 14695981039346656037ull;
    for (; *text != '\0'; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    return h;
}

// A folder of this user that nobody else may enter.
bool own_private_folder(const FileStatus& status) {
    return S_ISDIR(status.mode) && status.owner == geteuid() && (status.mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool own_private_folder(int fd) {
    FileStatus status{};
    return platform::status_of_fd(fd, &status) && own_private_folder(status);
}

// This user's claims folder, made when missing: true once it is there as a folder of this user
// that nobody else may enter. Another user's entry at its name (only possible where the request
// folder is sticky) stops every claim, and is said once for that folder.
bool ensure_claims_folder(const char* path) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    FileStatus status{};
    const bool own = status_at(AT_FDCWD, path, &status) && own_private_folder(status);
    if (own) {
        g_refusal_said = 0;
    } else if (const std::uint64_t print = fingerprint(path); print != g_refusal_said) {
        g_refusal_said = print;
        diagnostics::diag("\r\n%s: not a folder of this user's own; no request file can be claimed\r\n", path);
    }
    return own;
}

// Removes the claims folder once no claim is left in it (it stays while any process has one).
void drop_claims_folder_when_empty(RequestFolder& folder) {
    if (const RequestPath path = claims_folder_path(folder)) rmdir(path.c_str());
}

struct ClaimName {
    std::uint32_t user;
    ProcessIdentity claimant;
    const char* name;  // the request file's name, within the entry's name
};

// A decimal field of at most `most` digits and its '-' at *p; false for anything else.
bool take_decimal(const char** p, std::size_t most, std::uint64_t* value) {
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; **p >= '0' && **p <= '9'; ++*p, ++digits) {
        if (digits == most) return false;
        v = v * 10 + static_cast<std::uint64_t>(**p - '0');
    }
    if (digits == 0 || **p != '-') return false;
    ++*p;
    *value = v;
    return true;
}

bool take_hex(const char** p, std::size_t digits, std::uint64_t* value) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < digits; ++i, ++*p) {
        const char c = **p;
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    if (**p != '-') return false;
    ++*p;
    *value = v;
    return true;
}

// The parts of a claim's name; false for any other name. No system call.
bool parse_claim(const char* entry, ClaimName* out) {
    constexpr std::size_t prefix = sizeof kClaimPrefix - 1;
    if (std::strncmp(entry, kClaimPrefix, prefix) != 0) return false;
    const char* p = entry + prefix;
    std::uint64_t user = 0, boot = 0, pid = 0, start = 0, tag = 0;
    if (!take_decimal(&p, 10, &user) || user > 0xFFFFFFFFu) return false;
    if (!take_hex(&p, kBootDigits, &boot)) return false;
    if (!take_decimal(&p, 10, &pid) || pid == 0 || pid > 0x7FFFFFFFu) return false;
    if (!take_decimal(&p, kMaxDecimalDigits, &start)) return false;
    if (!take_hex(&p, kTagDigits, &tag)) return false;
    const std::size_t length = strnlen(p, kMaxFileNameLength + 1);
    if (length == 0 || length > kMaxFileNameLength) return false;
    out->user = static_cast<std::uint32_t>(user);
    out->claimant = {static_cast<std::uint32_t>(boot), static_cast<std::uint32_t>(pid), start};
    out->name = p;
    return true;
}

// ---- Moves -------------------------------------------------------------------------------------

// From one name to another that is free, never over an existing entry. Where the file system or
// the kernel lacks RENAME_NOREPLACE, a plain rename once the name is found free: only for names
// in this user's claims folder, where nobody else makes an entry.
bool move_to_private(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    FileStatus status{};
    if (status_at(AT_FDCWD, to, &status)) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

// The way back: never over another entry (EEXIST then). Without RENAME_NOREPLACE, link() gives
// the same no-replace effect, then the claim goes. A process that ends between the two leaves the
// file under both names (two links): the sweep recognises that and removes the claim.
bool move_back(const char* claimed, const char* name) {
    if (renameat2(AT_FDCWD, claimed, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(claimed, name) != 0) return false;
    unlink(claimed);
    return true;
}

// The device and inode of an entry, no link followed; false when there is none.
bool identity_of(const char* path, std::uint64_t* device, std::uint64_t* inode) {
    struct statx s {};
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_INO, &s) != 0) return false;
    *device = static_cast<std::uint64_t>(s.stx_dev_major) << 32 | s.stx_dev_minor;
    *inode = s.stx_ino;
    return true;
}

// A way back cut short between its link and its removal: the claimed file (two links) is also
// the file at its name. The claim is removed, which leaves the request under its name, whole.
bool mend_two_links(const char* claimed, const FileStatus& status, const char* name) {
    if (!S_ISREG(status.mode) || status.links != 2) return false;
    std::uint64_t device = 0, inode = 0, name_device = 0, name_inode = 0;
    if (!identity_of(claimed, &device, &inode) || !identity_of(name, &name_device, &name_inode)) return false;
    if (device != name_device || inode != name_inode) return false;
    return unlink(claimed) == 0 || errno == ENOENT;
}

enum class Return : std::uint8_t { Done, Kept };

// Puts a claimed file back under its name. Removed instead when a request file the plug-in acts
// on stands there (it is newer); kept under its claim when anything else does, or when the move
// failed. Done also when the claimed file is gone.
Return return_claimed(const char* claimed, const char* name, TrustedWriters& writers) {
    if (move_back(claimed, name)) return Return::Done;
    if (errno == ENOENT) return Return::Done;
    if (errno != EEXIST) return Return::Kept;
    FileStatus status{};
    if (!status_at(AT_FDCWD, name, &status) || !acceptable(status, writers)) return Return::Kept;
    return unlink(claimed) == 0 || errno == ENOENT ? Return::Done : Return::Kept;
}

// ---- Kept claims ---------------------------------------------------------------------------------

struct KeptClaim {
    std::size_t name_length;
    char name[kMaxFileNameLength + 1];
    std::size_t claim_length;
    char claim[kMaxClaimNameLength + 1];
};

KeptClaim g_kept[kMaxKeptClaims];
std::size_t g_kept_count = 0;
pid_t g_kept_by = 0;  // a forked child keeps nothing of its parent's

// The claim kept for a request file name; asks for the pid only when there is one.
KeptClaim* kept_for(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < g_kept_count; ++i) {
        if (g_kept[i].name_length != length || std::memcmp(g_kept[i].name, name, length) != 0) continue;
        if (g_kept_by == getpid()) return &g_kept[i];
        g_kept_count = 0;
        return nullptr;
    }
    return nullptr;
}

bool is_kept_claim(const char* claim, std::size_t length) {
    for (std::size_t i = 0; i < g_kept_count; ++i) {
        if (g_kept[i].claim_length == length && std::memcmp(g_kept[i].claim, claim, length) == 0) return true;
    }
    return false;
}

void forget(const char* name, std::size_t length) {
    KeptClaim* kept = kept_for(name, length);
    if (kept != nullptr) *kept = g_kept[--g_kept_count];
}

// False when no room is left: the claim then stays where it is for the next sweep.
bool keep(const char* name, std::size_t length, const char* claim, std::size_t claim_length) {
    if (g_kept_count != 0 && g_kept_by != getpid()) g_kept_count = 0;  // a forked child's first
    KeptClaim* kept = kept_for(name, length);
    if (kept == nullptr) {
        if (g_kept_count == kMaxKeptClaims) return false;
        if (g_kept_count == 0) g_kept_by = getpid();
        kept = &g_kept[g_kept_count++];
    }
    kept->name_length = length;
    std::memcpy(kept->name, name, length);
    kept->name[length] = '\0';
    kept->claim_length = claim_length;
    std::memcpy(kept->claim, claim, claim_length + 1);
    return true;
}

}  // namespace

// ---- A request file ------------------------------------------------------------------------------

RequestFile::RequestFile(RequestFolder& folder, const char* name, std::size_t length, Lasting lasting)
    : folder_(folder), name_(name), length_(length), lasting_(lasting == Lasting::Yes) {
    claim_[0] = '\0';
}

RequestFile::RequestFile(RequestFolder& folder, const char* name, Lasting lasting)
    : RequestFile(folder, name, strnlen(name, kMaxFileNameLength + 1), lasting) {}

RequestPath RequestFile::current_path() { return claimed_ ? claim_path(folder_, claim_, claim_length_) : folder_.path(name_, length_); }

bool RequestFile::exists() {
    if (!claimed_ && g_kept_count != 0) {  // kept claims are rare: an idle call looks no further
        if (const KeptClaim* kept = kept_for(name_, length_)) {
            claim_length_ = kept->claim_length;
            std::memcpy(claim_, kept->claim, claim_length_ + 1);
            claimed_ = true;
            put_back();
            if (claimed_) return true;
        }
    }
    return folder_.has(name_, length_);
}

bool RequestFile::acceptable() {
    const RequestPath path = current_path();
    FileStatus status{};
    return path && status_at(AT_FDCWD, path.c_str(), &status) && files::acceptable(status, folder_.writers());
}

Found RequestFile::read(const char* key) {
    const RequestPath path = current_path();
    if (!path) return Found::Nothing;
    return read_request(path.c_str(), key, folder_.writers());
}

const char* RequestFile::value() const { return result_buffer(); }

bool RequestFile::claim() {
    if (claimed_) return true;
    if (!acceptable()) return false;  // nobody else's file is ever moved
    const RequestPath name = folder_.path(name_, length_);
    const RequestPath claims = claims_folder_path(folder_);
    if (!name || !claims) return false;
    // A name already taken (only by chance), or the claims folder removed by another process
    // just before the move, which makes it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!ensure_claims_folder(claims.c_str())) return false;
        claim_length_ = claim_name(claim_, name_, length_);
        const RequestPath claimed = claim_path(folder_, claim_, claim_length_);
        if (!claimed) return false;
        if (move_to_private(name.c_str(), claimed.c_str())) {
            claimed_ = true;
            return true;
        }
        if (errno != EEXIST && errno != ENOENT) return false;
        FileStatus status{};
        if (errno == ENOENT && !status_at(AT_FDCWD, name.c_str(), &status)) return false;  // the file went
    }
    return false;
}

void RequestFile::release() {
    forget(name_, length_);
    claimed_ = false;
    if (g_kept_count == 0) drop_claims_folder_when_empty(folder_);
}

bool RequestFile::consume() {
    if (!claimed_) return false;
    const RequestPath claimed = claim_path(folder_, claim_, claim_length_);
    if (claimed && unlink(claimed.c_str()) == 0) {
        release();
        return true;
    }
    if (claimed && errno == ENOENT) {  // gone: another process's sweep took it
        release();
    } else {
        keep(name_, length_, claim_, claim_length_);
    }
    return false;
}

void RequestFile::put_back() {
    if (!claimed_) return;
    const RequestPath name = folder_.path(name_, length_);
    const RequestPath claimed = claim_path(folder_, claim_, claim_length_);
    if (name && claimed && return_claimed(claimed.c_str(), name.c_str(), folder_.writers()) == Return::Kept) {
        if (lasting_) {
            // A request that stays in its file goes out only from there, where its writer can
            // remove it: one that cannot go back is withdrawn.
            if (unlink(claimed.c_str()) == 0 || errno == ENOENT) {
                diagnostics::diag("\r\n%s: its name is taken by an entry that may not replace it; withdrawn\r\n", name_);
                release();
                return;
            }
        }
        if (keep(name_, length_, claim_, claim_length_)) return;  // still claimed: the request under this name
    }
    release();
}

// ---- The sweep ---------------------------------------------------------------------------------

namespace {

bool g_swept = false;
std::time_t g_last_sweep = 0;
// A sweep cut short: where it goes on, and in which claims folder.
std::int64_t g_resume_at = 0;
char g_resume_folder[kMaxFolderLength + 2 + kMaxClaimFolderLength + 1];

// One record of getdents64, as the kernel lays it out.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

struct SweepBudget {
    int reads = kSweepReadsPerCall;
    int looks = kSweepLooksPerCall;
};

// A claim left by one of this user's processes that ended (or by this process, and not kept):
// back under its name; when something that may not replace it stands there, taken over by this
// process and kept. A claim left between the link and the removal of a way back is mended.
void recover_if_stale(RequestFolder& folder, const char* entry, const ClaimName& claim, const ProcessIdentity& self) {
    const bool own = claim.claimant.pid == self.pid && claim.claimant.boot == self.boot && claim.claimant.start == self.start;
    const std::size_t entry_length = std::strlen(entry);
    if (own ? is_kept_claim(entry, entry_length) : !has_ended(claim.claimant, self)) return;
    const std::size_t length = std::strlen(claim.name);
    const RequestPath claimed = claim_path(folder, entry, entry_length);
    const RequestPath name = folder.path(claim.name, length);
    if (!claimed || !name) return;
    FileStatus status{};
    if (!status_at(AT_FDCWD, claimed.c_str(), &status)) return;
    if (mend_two_links(claimed.c_str(), status, name.c_str())) return;
    if (!acceptable(status, folder.writers())) return;
    if (return_claimed(claimed.c_str(), name.c_str(), folder.writers()) == Return::Done) return;
    if (own) {
        keep(claim.name, length, entry, entry_length);
        return;
    }
    if (kept_for(claim.name, length) != nullptr || g_kept_count == kMaxKeptClaims) return;  // the next sweep
    char taken[kMaxClaimNameLength + 1];
    const std::size_t taken_length = claim_name(taken, claim.name, length);
    const RequestPath taken_path = claim_path(folder, taken, taken_length);
    if (taken_path && move_to_private(claimed.c_str(), taken_path.c_str())) keep(claim.name, length, taken, taken_length);
}

// True when the folder was read to its end; false when the budget ran out first (g_resume_at
// says where to go on).
bool sweep_entries(RequestFolder& folder, int dir, SweepBudget& budget) {
    const std::uint32_t user = geteuid();
    const ProcessIdentity self = own_identity();
    alignas(8) char records[kSweepBufferBytes];
    std::int64_t position = g_resume_at;
    while (budget.reads-- > 0) {
        const long got = syscall(SYS_getdents64, dir, records, sizeof records);
        if (got <= 0) return true;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const DirectoryEntry*>(records + at);
            at += e->length;
            ClaimName claim{};
            if ((e->type == DT_REG || e->type == DT_UNKNOWN) && parse_claim(e->name, &claim) && claim.user == user) {
                if (budget.looks-- == 0) {
                    g_resume_at = position;
                    return false;
                }
                recover_if_stale(folder, e->name, claim, self);
            }
            position = e->offset;
        }
    }
    g_resume_at = position;
    return false;
}

}  // namespace

void sweep_stale_claims(RequestFolder& folder) {
    const RequestPath path = claims_folder_path(folder);
    if (!path) return;
    if (g_resume_at != 0 && std::strcmp(g_resume_folder, path.c_str()) != 0) g_resume_at = 0;
    const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // No claims folder (no claims), one that is not this user's own (another's, taken beforehand),
    // one that cannot be read, or one that cannot go on where the pass stopped (the position is
    // 64 bits on every board), ends the pass: the next one is due in kSweepInterval seconds.
    if (dir < 0 || !own_private_folder(dir) || (g_resume_at != 0 && lseek64(dir, g_resume_at, SEEK_SET) < 0)) {
        g_resume_at = 0;
        if (dir >= 0) close(dir);
        return;
    }
    SweepBudget budget;
    const bool ended = sweep_entries(folder, dir, budget);
    close(dir);
    if (ended) {
        g_resume_at = 0;
        if (g_kept_count == 0) drop_claims_folder_when_empty(folder);
    } else {
        std::memcpy(g_resume_folder, path.c_str(), std::strlen(path.c_str()) + 1);
    }
}

bool claims_kept() { return g_kept_count != 0; }

void sweep_stale_claims_when_due(RequestFolder& folder) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (g_resume_at == 0) {
        if (g_swept && now.tv_sec - g_last_sweep < kSweepInterval) return;
        g_swept = true;
        g_last_sweep = now.tv_sec;
    }
    sweep_stale_claims(folder);
}

void sweep_on_next_call() {
    g_swept = false;
    g_resume_at = 0;
    check_folder_on_next_call();
}

}  // namespace files
