// Which process made a claim, told apart from any later process that is given the same pid: the
// pid, the process's start time (clock ticks after boot, from /proc/<pid>/task/<pid>/stat) and a short boot
// identity (the first 32 bits of the kernel's boot id), so that a claim left before a reboot is
// never taken for one of a process that runs now.
#pragma once

#include <cstdint>

namespace files {

struct ProcessIdentity {
    std::uint32_t boot;  // 0: unknown (no /proc)
    std::uint32_t pid;
    std::uint64_t start;  // 0: unknown
};

// This process; read from /proc once per process (a forked child reads its own).
const ProcessIdentity& own_identity();

// True when the process a claim names has ended: another boot, no such pid, or the pid now
// belongs to a process that started at another time. A process that cannot be told apart is
// taken to run (its claim is left to it).
bool has_ended(const ProcessIdentity& claimant, const ProcessIdentity& self);

// 64 bits nobody can guess beforehand, for names that nobody can take in advance.
std::uint64_t unpredictable_bits();

}  // namespace files
