#include "files/request_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diagnostics/diagnostics.h"
#include "files/request_claim.h"
#include "platform/entry_test.h"
#include "platform/private_path.h"

namespace files {

namespace {

// The folder as last checked, kept from call to call: its setting, its descriptor (-1 when it was
// refused) and the common part of its paths, the folder and its "/".
struct CheckedFolder {
    bool known = false;
    bool check_now = false;
    std::size_t setting_length = 0;
    char setting[kMaxFolderLength + 1];
    int fd = -1;
    std::size_t prefix_length = 0;
    char prefix[kMaxFolderLength + 1];
    std::time_t checked_at = 0;
};

CheckedFolder g_folder;

// The refusal, said when a setting is refused first and when a folder that was used is refused.
// A folder that is not there is not said: nobody else controls it, and nothing is in it.
void say_refused(const char* setting) {
    FileStatus status{};
    if (!status_at(AT_FDCWD, setting, &status)) return;
    diagnostics::diag("\r\n%s=%s: not a folder that only root or this user can change; no request is taken from it\r\n",
                      kRequestFolderVariable, setting);
}

void check(const char* setting, std::size_t length, bool changed, std::time_t now) {
    const bool was_used = !changed && g_folder.fd >= 0;
    if (g_folder.fd >= 0) close(g_folder.fd);
    std::memcpy(g_folder.setting, setting, length);
    g_folder.setting[length] = '\0';
    g_folder.setting_length = length;
    std::memcpy(g_folder.prefix, setting, length);
    g_folder.prefix[length] = '/';
    g_folder.prefix_length = length + 1;
    g_folder.fd = platform::open_private_folder(g_folder.setting);
    g_folder.known = true;
    g_folder.check_now = false;
    g_folder.checked_at = now;
    if (g_folder.fd < 0 && (changed || was_used)) say_refused(g_folder.setting);
}

}  // namespace

void RequestFolder::read_setting() {
    const char* folder = platform::setting(platform::Setting::RequestFolder);
    if (folder == nullptr || folder[0] == '\0') folder = kDefaultRequestFolder;
    const std::size_t length = strnlen(folder, kMaxFolderLength + 1);
    if (length > kMaxFolderLength) {
        state_ = State::Unusable;
        return;
    }
    const bool same = g_folder.known && length == g_folder.setting_length && std::memcmp(folder, g_folder.setting, length) == 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!same || g_folder.check_now || now.tv_sec - g_folder.checked_at >= kFolderCheckInterval) check(folder, length, !same, now.tv_sec);
    if (g_folder.fd < 0) {
        state_ = State::Unusable;
        return;
    }
    state_ = State::Usable;
    sweep_stale_claims_when_due(*this);
}

bool RequestFolder::usable() {
    if (state_ == State::Unread) read_setting();
    return state_ == State::Usable;
}

bool RequestFolder::has(const char* name, std::size_t length) {
    if (!usable() || length > kMaxFileNameLength) return false;
    if (name[length] != '\0') return false;  // a name is always given whole
    return platform::entry_exists(g_folder.fd, name);
}

std::size_t RequestFolder::first_present(const char (*names)[kMaxFileNameLength + 1], std::size_t count, std::size_t from) {
    if (!usable() || from >= count) return count;
    return from + platform::first_existing_entry(g_folder.fd, names + from, count - from);
}

RequestPath RequestFolder::compose(const char* name, std::size_t length, std::size_t limit) {
    RequestPath out;
    if (!usable() || length > limit) return out;
    std::memcpy(out.text_, g_folder.prefix, g_folder.prefix_length);
    std::memcpy(out.text_ + g_folder.prefix_length, name, length);
    out.text_[g_folder.prefix_length + length] = '\0';
    out.length_ = g_folder.prefix_length + length;
    return out;
}

// Counting stops at 32, enough for compose to refuse the name.
RequestPath RequestFolder::path(const char* name) { return path(name, strnlen(name, kMaxFileNameLength + 1)); }

RequestPath RequestFolder::path(const char* name, std::size_t length) { return compose(name, length, kMaxFileNameLength); }

RequestPath RequestFolder::entry_path(const char* entry, std::size_t length) {
    return compose(entry, length, kMaxClaimFolderLength + 1 + kMaxClaimNameLength);
}

void check_folder_on_next_call() { g_folder.check_now = true; }

}  // namespace files
