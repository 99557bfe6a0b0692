/*
 * Points the request folder setting at a scratch folder while an object lives, then restores it
 * before the base class removes the folder.
 */
#include "support/request_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace support {

namespace {

constexpr char kSetting[] = "DRV0960_REQUEST_DIR";

}  // namespace

std::string this_boot() {
    char text[40] = {};
    if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
        if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
        std::fclose(f);
    }
    return std::string(text, std::strlen(text) < 8 ? std::strlen(text) : 8);
}

// The final 0 keeps a setting that is already there, even an empty one.
void keep_off_shared_request_files() { setenv(kSetting, DRV0960_TEST_SCRATCH "/no-request-files", 0); }

RequestFolder::RequestFolder(mode_t mode) : ScratchFolder(mode) {
    const char* old = std::getenv(kSetting);
    // Kept apart from the text because a setting that was empty must come back empty, not unset.
    had_previous_ = old != nullptr;
    if (had_previous_) previous_ = old;
    setenv(kSetting, dir().c_str(), 1);
}

RequestFolder::~RequestFolder() {
    if (had_previous_) {
        setenv(kSetting, previous_.c_str(), 1);
    } else {
        unsetenv(kSetting);
    }
}

}  // namespace support
