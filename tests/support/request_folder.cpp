// 64-bit directory offsets: without them a 32-bit readdir gives up on a large file system
// (EOVERFLOW), as it does under emulation.
#define _FILE_OFFSET_BITS 64

#include "support/request_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace support {

namespace {

std::string scratch_root() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] != '\0') return tmp;
    const std::string root = DRV0960_TEST_SCRATCH;
    mkdir(root.c_str(), 0700);
    return root;
}

}  // namespace

void keep_off_shared_request_files() { setenv("DRV0960_REQUEST_DIR", DRV0960_TEST_SCRATCH "/no-request-files", 0); }

std::string make_scratch_folder() {
    std::string pattern = scratch_root() + "/drv0960-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return text.data();
}

namespace {
constexpr char kSetting[] = "DRV0960_REQUEST_DIR";
}

RequestFolder::RequestFolder() : dir_(make_scratch_folder()) {
    const char* old = std::getenv(kSetting);
    had_previous_ = old != nullptr;
    if (had_previous_) previous_ = old;
    setenv(kSetting, dir_.c_str(), 1);
}

RequestFolder::~RequestFolder() {
    remove_tree(dir_);
    if (had_previous_) {
        setenv(kSetting, previous_.c_str(), 1);
    } else {
        unsetenv(kSetting);
    }
}

std::string RequestFolder::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

void RequestFolder::put(std::string_view name, std::string_view content) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool RequestFolder::has(std::string_view name) const {
    struct stat status {};
    return lstat(path(name).c_str(), &status) == 0;
}

std::string RequestFolder::content(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> RequestFolder::names() const {
    std::set<std::string> out;
    DIR* d = opendir(dir_.c_str());
    if (d == nullptr) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.insert(name);
    }
    closedir(d);
    return out;
}

}  // namespace support
