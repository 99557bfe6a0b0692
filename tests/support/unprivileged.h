// A piece of a test run as a user without privileges, so that permissions stop it as they stop
// any user but root (the tests run as root in CI).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace support {

// The user and group the unprivileged child takes; no account is needed.
inline constexpr std::uint32_t kUnprivilegedId = 65534;
// Another local user, for the files a test gives away (as root): the same id, no account needed.
inline constexpr std::uint32_t kStranger = kUnprivilegedId;

struct UnprivilegedRun {
    bool ran = false;
    std::string why_not;  // when it did not run; "cannot give up root ..." when the system refuses
    std::string answer;   // what fn answered
    bool refused() const { return !ran && why_not.rfind("cannot give up root", 0) == 0; }
};

// Runs fn with standard output on /dev/null: as root in a forked child that has given up root
// for uid and gid kUnprivilegedId (no supplementary groups) and sends fn's answer back through a
// pipe; as any other user right here. The child runs no test assertions: fn answers what it saw.
// Files fn uses must be reachable by that user (ScratchFolder with a mode that lets others in).
UnprivilegedRun as_unprivileged(const std::function<std::string()>& fn);

}  // namespace support
