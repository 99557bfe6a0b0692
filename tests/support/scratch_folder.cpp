// 64-bit directory offsets: without them a 32-bit readdir gives up on a large file system
// (EOVERFLOW), as it does under emulation.
#define _FILE_OFFSET_BITS 64

#include "support/scratch_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testkit/environment.h"

namespace support {

namespace {

// Group or other bits in the mode send the folder to /tmp: 0755 & 0077 is 0055, while 0700 gives 0
// and goes on to TMPDIR. An empty TMPDIR counts as unset.
std::string root_for(mode_t mode, ScratchFolder::Root where = ScratchFolder::Root::Usual) {
    if ((mode & 0077) != 0 || where == ScratchFolder::Root::Tmp) return "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] != '\0') return tmp;
    std::string root = DRV0960_TEST_SCRATCH;
    // The result is ignored because the folder usually exists already; if it could not be made,
    // mkdtemp fails below and throws.
    mkdir(root.c_str(), 0700);
    return root;
}

std::string made_under(const std::string& root) {
    std::string pattern = root + "/drv0960-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminating 0.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return text.data();
}

}  // namespace

std::string make_scratch_folder() { return made_under(root_for(0700)); }

// mkdtemp makes the folder with mode 0700, so any other mode is set afterwards, where the umask
// has no say.
ScratchFolder::ScratchFolder(mode_t mode, Root root) : dir_(made_under(root_for(mode, root))) { set_mode(mode); }

ScratchFolder::~ScratchFolder() { testkit::remove_tree(dir_); }

std::string ScratchFolder::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

bool write_file(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Flushing first brings out errors of buffered bytes; a failed open also ends up as false
    // here.
    return static_cast<bool>(out.flush());
}

void ScratchFolder::put(std::string_view name, std::string_view content) const { write_file(path(name), content); }

// The mode comes after the content, so a new file can be given 0400 and still be filled.
void ScratchFolder::put(std::string_view name, std::string_view content, mode_t mode) const {
    put(name, content);
    chmod(path(name).c_str(), mode);
}

void ScratchFolder::set_mode(mode_t mode) const { chmod(dir_.c_str(), mode); }

bool ScratchFolder::has(std::string_view name) const {
    struct stat status {};
    return lstat(path(name).c_str(), &status) == 0;
}

// A file that cannot be read gives the same "" as an empty one; has() tells whether the name
// exists.
std::string ScratchFolder::content(std::string_view name) const { return testkit::read_text(path(name)).value_or(""); }

std::set<std::string> ScratchFolder::names() const {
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
