/*
 * Hands request files to the plug-in through a folder, and looks along PATH to see whose date
 * program would run. Both factories end in the private constructor, which announces the folder in
 * the environment, so drop() has somewhere to write as soon as an object exists. Ownership decides
 * the clean-up and moves along with the object.
 */
#include "hostsim/request_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/environment.h"

namespace hostsim {

RequestFolder::RequestFolder(std::string path, bool owned) : path_(std::move(path)), owned_(owned) {
    // The variable is process-wide and gets overwritten, so the folder constructed last is the one
    // announced.
    setenv("DRV0960_REQUEST_DIR", path_.c_str(), 1);
}

RequestFolder RequestFolder::make_private() {
    const std::string made = testkit::make_folder("hostsim-requests");
    if (made.empty()) throw std::runtime_error(std::string("no private request folder can be made: ") + std::strerror(errno));
    return RequestFolder(made, true);
}

RequestFolder RequestFolder::use(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("request folder " + path + " is not a folder");
    return RequestFolder(path, false);
}

// The source gives up ownership, or its destructor would remove the tree the new object still
// uses.
RequestFolder::RequestFolder(RequestFolder&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) { other.owned_ = false; }

RequestFolder::~RequestFolder() {
    if (owned_) testkit::remove_tree(path_);
}

void RequestFolder::drop(const std::string& name, const std::string& value, bool has_value) const {
    if (name.empty() || name.find('/') != std::string::npos) throw std::runtime_error("a request file name has no folder in it: " + name);
    // Kept in the same folder so that the rename stays within one file system: SEND_AKEY starts as
    // .SEND_AKEY.partial.
    const std::string tmp = file("." + name + ".partial");
    {
        // The inner scope closes the stream, flushing it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp);
        if (has_value) out << (name == kKeyFile ? "AKEY01=" : "info=") << value << "\n";
    }
    if (std::rename(tmp.c_str(), file(name).c_str()) != 0) throw std::runtime_error("rename " + tmp + ": " + std::strerror(errno));
}

bool RequestFolder::exists(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }

void RequestFolder::remove(const std::string& name) const { unlink(file(name).c_str()); }

bool path_date_is_system() {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "";
    static const char* const kSystem[] = {"/bin", "/usr/bin", "/sbin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"};
    std::size_t start = 0;
    // With <= an empty entry after a final colon still counts: for "/bin:" start reaches 5, the
    // length, and the current folder is searched.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end == start ? std::string(".") : path.substr(start, end - start);
        const std::string candidate = dir + "/date";
        if (access(candidate.c_str(), X_OK) == 0) {
            char real[4096];
            // Both sides are resolved, so a /bin that links to /usr/bin matches; a folder that
            // cannot be resolved is compared as written.
            const std::string resolved_dir = realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir;
            for (const char* s : kSystem) {
                char rs[4096];
                const std::string sys = realpath(s, rs) != nullptr ? std::string(rs) : std::string(s);
                if (resolved_dir == sys || dir == s) return true;
            }
            // The first date found settles it, as in a shell's own search.
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace hostsim
