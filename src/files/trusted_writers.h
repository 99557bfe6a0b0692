// Who may leave request files for the plug-in: the host's own effective user, root, and the
// writers named by DRV0960_REQUEST_WRITERS (user names or numeric ids, separated by commas or
// white space). The setting is read once per CMDSend_0960 call, and only when a file of some
// other owner is met; names are looked up in /etc/passwd then, without the C library's name
// service (which allocates). A name that is not found admits nobody. The setting may be of any
// length; its first kMaxWriters entries count, and a setting with more is said once in the
// diagnostics (again only when the setting changes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

inline constexpr char kRequestWritersVariable[] = "DRV0960_REQUEST_WRITERS";
inline constexpr char kUserDatabase[] = "/etc/passwd";
inline constexpr std::size_t kMaxWriters = 256;
// The longest line of the user database that is read; a user whose line is longer is skipped
// whole, so that no part of it is taken for a line of its own: such a user is named by id.
inline constexpr std::size_t kUserLineSize = 256;

class TrustedWriters {
public:
    // Made for every CMDSend_0960 call: the list is not cleared, only its first count_ ids are
    // ever read, and they are written first.
    // cppcheck-suppress uninitMemberVar
    TrustedWriters() {}  // NOLINT(modernize-use-equals-default): "= default" would zero the list
    bool admits(std::uint32_t owner);

private:
    void read_setting();

    bool read_ = false;
    std::uint16_t count_ = 0;
    std::uint32_t ids_[kMaxWriters];
};

}  // namespace files
