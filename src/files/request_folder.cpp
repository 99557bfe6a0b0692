/*
 * Resolves the folder once into a stored prefix ending in a slash, which compose copies in front
 * of each name, within a length limit chosen by its caller.
 */
#include "files/request_folder.h"

#include <cstdlib>
#include <cstring>

#include "files/request_claim.h"

namespace files {

void RequestFolder::read_setting() {
    const char* folder = std::getenv(kRequestFolderVariable);
    if (folder == nullptr || folder[0] == '\0') folder = kDefaultRequestFolder;
    const std::size_t length = strnlen(folder, kMaxFolderLength + 1);
    if (length > kMaxFolderLength) {
        state_ = State::Unusable;
        return;
    }
    std::memcpy(folder_, folder, length);
    // No zero byte follows, so prefix_ alone bounds the text: "/tmp" gives 5, and 255 characters
    // put the slash in the last byte.
    folder_[length] = '/';
    prefix_ = length + 1;
    state_ = State::Usable;
    // Must follow the change of state_: while it is Unread, any path the sweep asks for would
    // enter read_setting again.
    sweep_stale_claims_when_due(*this);
}

bool RequestFolder::usable() {
    if (state_ == State::Unread) read_setting();
    return state_ == State::Usable;
}

RequestPath RequestFolder::compose(const char* name, std::size_t length, std::size_t limit) {
    RequestPath out;
    if (!usable() || length > limit) return out;
    std::memcpy(out.text_, folder_, prefix_);
    std::memcpy(out.text_ + prefix_, name, length);
    out.text_[prefix_ + length] = '\0';
    out.length_ = prefix_ + length;
    return out;
}

// Counting stops at 32, enough for compose to refuse the name.
RequestPath RequestFolder::path(const char* name) { return path(name, strnlen(name, kMaxFileNameLength + 1)); }

RequestPath RequestFolder::path(const char* name, std::size_t length) { return compose(name, length, kMaxFileNameLength); }

RequestPath RequestFolder::entry_path(const char* entry, std::size_t length) { return compose(entry, length, kMaxClaimNameLength); }

}  // namespace files
