// Where the request files live: the folder named by DRV0960_REQUEST_DIR, /tmp when that is unset
// or empty. The setting is read once per CMDSend_0960 call (platform/settings.h), on the first path asked for; so is,
// when a file of another owner is met, the list of trusted writers (trusted_writers.h).
//
// The folder is checked as the diagnostic log's folders are (platform::open_private_folder): every
// folder on the way and the folder itself belong to root or the host's effective user, none is a
// symbolic link, and none is writable by others unless it is sticky (as /tmp is). A folder that
// fails is refused: nothing is tested, read, created or removed in it, and one diagnostic line
// says so (again only when the setting changes). The check is made when the setting changes and
// again every kFolderCheckInterval seconds, so that a folder mended (or spoilt) meanwhile counts
// as it is now; in between, the folder's descriptor and the paths' common part are kept, and
// nothing is built again.
//
// A setting longer than kMaxFolderLength is unusable too: no path is built from it (path() answers
// an invalid path). The folder is not silently replaced by /tmp: whoever moved the files away
// from the shared folder does not want the plug-in to act on what others leave there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/trusted_writers.h"
#include "platform/entry_test.h"
#include "platform/settings.h"

namespace files {

using platform::kRequestFolderVariable;  // its setting (platform/settings.h)
inline constexpr char kDefaultRequestFolder[] = "/tmp";
inline constexpr std::size_t kMaxFolderLength = 255;
inline constexpr std::size_t kMaxFileNameLength = platform::kEntryNameSize - 1;
inline constexpr long kFolderCheckInterval = 60;

// A request file claimed by a process is renamed into the claims folder of its effective user,
// ".drv0960-<uid>" in the request folder (a folder of that user's own, 0700, made with the first
// claim and removed again when its last claim goes), to
// ".drv0960-<uid>-<boot>-<pid>-<start>-<tag>-<name>": the claiming process's effective user, its
// identity (process_identity.h: boot in 8 hex digits, pid and start time in decimal) and 16 hex
// digits drawn afresh for each claim. Nobody else can add, remove or rename anything in a claims
// folder, so whatever else the request folder holds, its claims are all a sweep reads.
inline constexpr char kClaimPrefix[] = ".drv0960-";
inline constexpr std::size_t kMaxClaimFolderLength = sizeof kClaimPrefix - 1 + 10;
inline constexpr std::size_t kMaxDecimalDigits = 20;
inline constexpr std::size_t kBootDigits = 8;
inline constexpr std::size_t kTagDigits = 16;
inline constexpr std::size_t kMaxClaimNameLength =
    sizeof kClaimPrefix - 1 + 10 + 1 + kBootDigits + 1 + 10 + 1 + kMaxDecimalDigits + 1 + kTagDigits + 1 + kMaxFileNameLength;

// A path in the request folder, folder + "/" + name, in a buffer of its own (no allocation):
// any number of them may be held at once. Invalid when the folder's setting is unusable or the
// name is too long.
class RequestPath {
public:
    RequestPath() { text_[0] = '\0'; }  // the rest is written only when the path is built
    bool valid() const { return length_ != 0; }
    explicit operator bool() const { return valid(); }
    const char* c_str() const { return text_; }  // "" when invalid

private:
    friend class RequestFolder;
    std::size_t length_ = 0;
    char text_[kMaxFolderLength + 1 + kMaxClaimFolderLength + 1 + kMaxClaimNameLength + 1];
};

class RequestFolder {
public:
    // Made for every CMDSend_0960 call: its writers' list is not cleared (trusted_writers.h).
    RequestFolder() {}  // NOLINT(modernize-use-equals-default): "= default" would zero it whole
    // A request file's path; invalid when the folder is refused or unusable, or the name is
    // longer than kMaxFileNameLength.
    RequestPath path(const char* name);
    // The same for a name whose length is known beforehand (the names of the constant tables).
    RequestPath path(const char* name, std::size_t length);

    // Any entry of the folder, or below it: a claims folder, or a claim in one.
    RequestPath entry_path(const char* entry, std::size_t length);

    // The existence test of a request file by name (name[length] is its end), made relative to
    // the folder's descriptor: no path is built. False for a refused or unusable folder.
    bool has(const char* name, std::size_t length);
    // The existence tests of a constant table of count request file names (each zero-terminated
    // in its row), from index from on: the index of the first that has an entry, or count (also
    // for a refused or unusable folder). One system call a name and nothing else: the idle walk.
    std::size_t first_present(const char (*names)[kMaxFileNameLength + 1], std::size_t count, std::size_t from);

    bool usable();
    TrustedWriters& writers() { return writers_; }

private:
    void read_setting();
    RequestPath compose(const char* name, std::size_t length, std::size_t limit);

    enum class State : std::uint8_t { Unread, Usable, Unusable };
    State state_ = State::Unread;
    TrustedWriters writers_;
};

// Makes the next call check the folder again, whatever the time.
void check_folder_on_next_call();

}  // namespace files
