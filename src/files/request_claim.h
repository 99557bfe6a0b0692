// Consuming a request file without losing an update or taking it twice.
//
// Writers replace a request file at any time by renaming a newer one into place, and more than
// one host process may share a folder. A request file that is going to be consumed is therefore
// first claimed: renamed, atomically, to a name private to this process in the same folder
// (".drv0960-<pid>-<name>"), read again there, and only then removed. What the claimed file
// holds is what its writer left last; a newer file renamed into place after the claim simply
// waits for the next call, and a second host process finds nothing to claim. A claimed file
// that is not consumed after all is put back under its name, unless a newer file stands there
// meanwhile: then the newer one wins and the claimed one is removed.
//
// A claim lives only within one CMDSend_0960 call. A claimed file left behind (the process died
// between claim and removal, or a put-back failed) is found by a sweep of the folder, made on
// the first call of the process and then at most once every kSweepInterval seconds, and put
// back the same way, so that it is neither lost nor sent twice: a request is sent only after its
// claimed file is gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/request_files.h"
#include "files/request_folder.h"

namespace files {

inline constexpr long kSweepInterval = 60;

class RequestFile {
public:
    RequestFile(RequestFolder& folder, const char* name, std::size_t length);
    RequestFile(RequestFolder& folder, const char* name);

    // The existence test by name, the only cost of an absent request file.
    bool exists();
    // The file (the claimed one once claimed) is one the plug-in acts on: a regular file with
    // one link of a trusted writer; its status by name, no link followed.
    bool acceptable();
    // read_request of the file, or of the claimed file once claimed.
    Found read(const char* key);
    const char* value() const;  // after Found::Value: the value (Resultbuf)

    // Renames the file to this process's private name. False ("cannot claim": a folder the
    // plug-in may not write, another's file in a sticky folder, already claimed by another
    // process, gone): nothing was done and the request is not used.
    bool claim();
    // Removes the claimed file; false when it stays (then it is put back by a later sweep).
    bool consume();
    // The claimed file back under its name; removed instead when a newer file stands there.
    void put_back();

private:
    RequestFolder& folder_;
    const char* name_;
    std::size_t length_;
    bool claimed_ = false;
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

// The sweep: claimed files of processes that no longer run (or of this process: its claims never
// outlive a call) put back. Made when due (first call, then every kSweepInterval seconds).
void sweep_stale_claims_when_due(RequestFolder& folder);
void sweep_stale_claims(RequestFolder& folder);
// Makes the next call sweep, whatever the time.
void sweep_on_next_call();

}  // namespace files
