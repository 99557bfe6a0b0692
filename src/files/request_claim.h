// Consuming a request file without losing an update or taking it twice.
//
// Writers replace a request file at any time by renaming a newer one into place, and more than
// one host process may share a folder. A request file that is going to be consumed is therefore
// first claimed: renamed, atomically, into the claims folder of this process's user, under a name
// private to this process (request_folder.h: it carries the process's identity and a part drawn
// afresh), read again there, and only then removed. What the claimed file holds is what its
// writer left last; a newer file renamed into place after the claim simply waits for the next
// call, and a second host process finds nothing to claim.
//
// A claimed file that is not consumed after all is put back under its name. When an entry stands
// there meanwhile, the claimed file gives way to it only when that entry is itself a request file
// the plug-in acts on (a newer one of a trusted writer). Anything else (a link, a FIFO, another
// user's file) cannot take a request's place: the claim is kept, its file counts as the request
// under that name from the next call on (read, sent and removed where it lies), and each call
// tries the way back again. So is a claim that could not be removed. A lasting request (the key,
// which stays in its file) is never kept: it would go out where its writer cannot end it, so it
// is removed instead.
//
// A claimed file left behind by a process that ended between claim and removal is found by a
// sweep of the claims folder, made on the first call of the process and then at most once every
// kSweepInterval seconds, and put back the same way (kept, as above, when an entry that may not
// replace it stands at its name), so that it is neither lost nor sent twice: a request is sent
// only after its claimed file is gone. A way back cut short between its link and its removal
// (where RENAME_NOREPLACE is missing) leaves the file under both names; the sweep removes the
// claim. Nobody but this user can add to the claims folder, so the sweep reads nothing planted by
// another; its work per call is bounded all the same: it reads at most kSweepReadsPerCall buffers
// of the folder and looks closer at most kSweepLooksPerCall claims, and a sweep cut short goes on
// where it stopped on the next call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/request_files.h"
#include "files/request_folder.h"

namespace files {

inline constexpr long kSweepInterval = 60;
inline constexpr std::size_t kSweepBufferBytes = 32768;  // one read of the folder, on the stack
inline constexpr int kSweepReadsPerCall = 16;            // at most 512 KiB of folder entries a call
inline constexpr int kSweepLooksPerCall = 32;            // claims of this user looked at closer a call
// Claims kept because something that may not replace them stands at their names.
inline constexpr std::size_t kMaxKeptClaims = 16;

// A request that stays in its file and goes out on every call while it is there (the key), as
// opposed to one consumed when it is sent.
enum class Lasting : std::uint8_t { No, Yes };

class RequestFile {
public:
    // name[length] ends the name.
    RequestFile(RequestFolder& folder, const char* name, std::size_t length, Lasting lasting = Lasting::No);
    explicit RequestFile(RequestFolder& folder, const char* name, Lasting lasting = Lasting::No);

    // The existence test by name, the only cost of an absent request file. A claim kept for the
    // name is tried back first; while it stays kept, it is the request (exists, and is claimed).
    bool exists();
    // The file (the claimed one once claimed) is one the plug-in acts on: a regular file with
    // one link of a trusted writer; its status by name, no link followed.
    bool acceptable();
    // read_request of the file, or of the claimed file once claimed.
    Found read(const char* key);
    const char* value() const;  // after Found::Value: the value (Resultbuf)

    // Renames the file to a name private to this process. False ("cannot claim": a folder the
    // plug-in may not write, another's file in a sticky folder, already claimed by another
    // process, gone): nothing was done and the request is not used.
    bool claim();
    // Removes the claimed file; false when it stays (then it is kept and tried again).
    bool consume();
    // The claimed file back under its name; removed instead when a newer request file stands
    // there, kept when anything else does. A lasting request is never kept: it is removed
    // instead (withdrawn), since its writer could no longer find it to end it.
    void put_back();

private:
    RequestPath current_path();
    void release();  // no longer claimed

    RequestFolder& folder_;
    const char* name_;
    std::size_t length_;
    bool lasting_;
    bool claimed_ = false;
    std::size_t claim_length_ = 0;
    char claim_[kMaxClaimNameLength + 1];
};

// What a rung makes of a request file's content.
enum class Use : std::uint8_t {
    Leave,   // left where it is (foreign, unreadable, a refused value, not for this block)
    Remove,  // consumed without sending anything (no value, an invalid one)
    Send,    // consumed; its value goes out
};

// What a look at the file comes to: a file without a value is removed, one the plug-in cannot or
// may not judge (gone, foreign, unreadable) is left, and a value is judged by decide(value).
template <typename Decide>
Use judge(Found found, const char* value, Decide decide) {
    if (found == Found::NoValue) return Use::Remove;
    if (found != Found::Value) return Use::Leave;
    return decide(value);
}

// Claims the file, reads the claimed file and judges again: what its writer left last counts.
// Leave puts it back; Remove and Send remove it, and answer Leave when it cannot be removed.
// The value of Send is in Resultbuf.
template <typename Decide>
Use settle(RequestFile& file, const char* key, Decide decide) {
    if (!file.claim()) return Use::Leave;
    const Found found = file.read(key);
    const Use use = judge(found, file.value(), decide);
    if (use == Use::Leave) {
        file.put_back();
        return Use::Leave;
    }
    return file.consume() ? use : Use::Leave;
}

// A file that is consumed when used: read in place and judged first, so that a file that stays
// (refused, foreign, unreadable) is never moved; claimed and settled only when it goes.
template <typename Decide>
Use take(RequestFile& file, const char* key, Decide decide) {
    if (judge(file.read(key), file.value(), decide) == Use::Leave) return Use::Leave;
    return settle(file, key, decide);
}

// The sweep: claimed files of this user's processes that no longer run (and this process's own
// that it does not keep) put back. Made when due: on the first call, then every kSweepInterval
// seconds, and on every call while a sweep cut short goes on.
// True while a claim is kept: then a request file's name may stand for its kept claim, and an
// existence test by name is not the whole answer (RequestFile::exists is).
bool claims_kept();

void sweep_stale_claims_when_due(RequestFolder& folder);
void sweep_stale_claims(RequestFolder& folder);
// Makes the next call sweep, whatever the time.
void sweep_on_next_call();

}  // namespace files
