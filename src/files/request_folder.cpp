#include "files/request_folder.h"

#include <unistd.h>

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
    std::memcpy(text_, folder, length);
    text_[length] = '/';
    std::memcpy(second_, text_, length + 1);
    prefix_ = length + 1;
    state_ = State::Usable;
    sweep_stale_claims_when_due(*this);
}

bool RequestFolder::usable() {
    if (state_ == State::Unread) read_setting();
    return state_ == State::Usable;
}

const char* RequestFolder::compose(char* buffer, const char* name, std::size_t length, std::size_t limit) {
    if (!usable() || length > limit) return nullptr;
    std::memcpy(buffer + prefix_, name, length);
    buffer[prefix_ + length] = '\0';
    return buffer;
}

const char* RequestFolder::path(const char* name) { return path(name, strnlen(name, kMaxFileNameLength + 1)); }

const char* RequestFolder::path(const char* name, std::size_t length) {
    return compose(text_, name, length, kMaxFileNameLength);
}

const char* RequestFolder::entry_path(const char* entry, std::size_t length) {
    return compose(second_, entry, length, kMaxClaimNameLength);
}

const char* RequestFolder::claim_path(const char* name, std::size_t length) {
    if (length > kMaxFileNameLength) return nullptr;
    char claim[kMaxClaimNameLength + 1];
    std::size_t n = sizeof kClaimPrefix - 1;
    std::memcpy(claim, kClaimPrefix, n);
    char digits[kMaxPidDigits];
    std::size_t d = 0;
    for (auto pid = static_cast<unsigned long>(getpid()); d == 0 || pid != 0; pid /= 10) {
        digits[d++] = static_cast<char>('0' + pid % 10);
    }
    while (d != 0) claim[n++] = digits[--d];
    claim[n++] = '-';
    std::memcpy(claim + n, name, length);
    return entry_path(claim, n + length);
}

}  // namespace files
