/*
 * Asks the kernel about a file, by descriptor or by folder and path, and reduces the answer to a
 * FileStatus or a yes or no. Both status calls share one field mask and one conversion, and write
 * the caller's record only on success.
 */
#include "platform/file_status.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdint>

namespace platform {
namespace {

// Has to cover each field from_statx copies, since statx need not fill what was not asked for.
constexpr unsigned kStatusMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_SIZE;

FileStatus from_statx(const struct statx& s) { return {s.stx_mode, s.stx_nlink, s.stx_uid, s.stx_size}; }

// Not in every kernel's <linux/magic.h>.
constexpr std::uint32_t kConfigfsMagic = 0x62656570;
constexpr std::uint32_t kFuseControlMagic = 0x65735543;
constexpr std::uint32_t kMqueueMagic = 0x19800202;

// The file systems whose files are the kernel's settings and views rather than data.
constexpr std::uint32_t kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,    DEBUGFS_MAGIC,     TRACEFS_MAGIC,  SECURITYFS_MAGIC,     CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC, kConfigfsMagic, BPF_FS_MAGIC,      PSTOREFS_MAGIC, EFIVARFS_MAGIC,       kFuseControlMagic,
    SELINUX_MAGIC,       SMACK_MAGIC,    BINFMTFS_MAGIC,    NSFS_MAGIC,     RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC,
    DEVPTS_SUPER_MAGIC,  kMqueueMagic,   XENFS_SUPER_MAGIC,
};

}  // namespace

bool status_of_fd(int fd, FileStatus* out) {
    struct statx s {};
    // With AT_EMPTY_PATH the empty path makes statx describe fd itself.
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatusMask, &s) != 0) return false;
    *out = from_statx(s);
    return true;
}

bool status_at(int folder, const char* path, FileStatus* out) {
    struct statx s {};
    if (statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatusMask, &s) != 0) return false;
    *out = from_statx(s);
    return true;
}

bool on_pseudo_file_system(int fd) {
    struct statfs s {};
    if (fstatfs(fd, &s) != 0) return true;
    // The type of f_type differs between platforms; as 32 unsigned bits, a magic with its top bit
    // set still compares equal.
    const auto type = static_cast<std::uint32_t>(s.f_type);
    for (const std::uint32_t pseudo : kPseudoFileSystems) {
        if (type == pseudo) return true;
    }
    return false;
}

bool is_regular_file(int fd) {
    FileStatus status{};
    return status_of_fd(fd, &status) && S_ISREG(status.mode);
}

}  // namespace platform
