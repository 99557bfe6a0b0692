#include "hostsim/request_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostsim {

namespace {

void remove_tree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat st {};
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                remove_tree(full);
            } else {
                unlink(full.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

}  // namespace

RequestFolder::RequestFolder(std::string path, bool owned) : path_(std::move(path)), owned_(owned) {
    setenv("DRV0960_REQUEST_DIR", path_.c_str(), 1);
}

RequestFolder RequestFolder::make_private(const std::string& parent) {
    std::string base = parent;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/hostsim-requests.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    return RequestFolder(buf.data(), true);
}

RequestFolder RequestFolder::use(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("request folder " + path + " is not a folder");
    return RequestFolder(path, false);
}

RequestFolder::RequestFolder(RequestFolder&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) { other.owned_ = false; }

RequestFolder::~RequestFolder() {
    if (owned_) remove_tree(path_);
}

void RequestFolder::drop(const std::string& name, const std::string& value, bool has_value) const {
    if (name.empty() || name.find('/') != std::string::npos) throw std::runtime_error("a request file name has no folder in it: " + name);
    const std::string tmp = file("." + name + ".partial");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp);
        if (has_value) out << (name == kKeyFile ? "AKEY01=" : "info=") << value << "\n";
    }
    if (std::rename(tmp.c_str(), file(name).c_str()) != 0) throw std::runtime_error("rename " + tmp + ": " + std::strerror(errno));
}

bool RequestFolder::exists(const std::string& name) const { return access(file(name).c_str(), F_OK) == 0; }

void RequestFolder::remove(const std::string& name) const { unlink(file(name).c_str()); }

std::string write_date_stand_in(const std::string& folder) {
    const std::string path = folder + "/date";
    {
        std::ofstream out(path, std::ios::trunc);
        out << "#!/bin/sh\n"
               "# Stand-in for date: reports what it was asked and sets nothing.\n"
               "if [ -n \"$DATE_STAND_IN_LOG\" ]; then printf '%s\\n' \"$*\" >> \"$DATE_STAND_IN_LOG\"; fi\n"
               "echo \"date stand-in: asked to run: date $*\" >&2\n"
               "exit 0\n";
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    chmod(path.c_str(), 0755);
    return folder;
}

bool path_date_is_system() {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "";
    static const char* const kSystem[] = {"/bin", "/usr/bin", "/sbin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"};
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/date";
        if (access(candidate.c_str(), X_OK) == 0) {
            char real[4096];
            const std::string resolved_dir = realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir;
            for (const char* s : kSystem) {
                char rs[4096];
                const std::string sys = realpath(s, rs) != nullptr ? std::string(rs) : std::string(s);
                if (resolved_dir == sys || dir == s) return true;
            }
            return false;
        }
        start = end + 1;
    }
    return true;
}

void prepend_to_path(const std::string& folder) {
    const char* env = std::getenv("PATH");
    const std::string path = folder + (env != nullptr && *env != '\0' ? ":" + std::string(env) : "");
    setenv("PATH", path.c_str(), 1);
}

}  // namespace hostsim
