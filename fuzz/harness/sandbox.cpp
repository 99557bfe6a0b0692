#include "harness/sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {

namespace {

std::string g_root;
std::string g_requests;

void remove_tree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::string child = path + "/" + e->d_name;
            struct stat st {};
            // lstat does not follow links, so a symbolic link to a folder is itself unlinked and
            // the folder it points to stays untouched.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(child);
            else
                unlink(child.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

void cleanup() {
    if (!g_root.empty()) remove_tree(g_root);
}

}  // namespace

const std::string& prepare_sandbox() {
    if (!g_root.empty()) return g_requests;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/drv0960-sandbox-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = templ;
    g_requests = g_root + "/requests";
    const std::string bin = g_root + "/bin";
    if (mkdir(g_requests.c_str(), 0700) != 0 || mkdir(bin.c_str(), 0700) != 0) std::abort();

    // The stand-in only counts its runs.
    const std::string date = bin + "/date";
    if (FILE* f = std::fopen(date.c_str(), "w")) {
        std::fprintf(f, "#!/bin/sh\necho x >> '%s/date-runs'\nexit 0\n", g_root.c_str());
        std::fclose(f);
    }
    chmod(date.c_str(), 0700);
    const char* path = std::getenv("PATH");
    const std::string new_path = bin + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    setenv("PATH", new_path.c_str(), 1);
    setenv("DRV0960_REQUEST_DIR", g_requests.c_str(), 1);
    setenv("TZ", "UTC", 1);
    // Exit handlers run on exit() or a return from main; abort() skips them, so a run that ends in
    // abort() leaves its folder behind.
    std::atexit(cleanup);
    return g_requests;
}

bool request_folder_empty() {
    DIR* d = opendir(prepare_sandbox().c_str());
    if (d == nullptr) return false;
    bool empty = true;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(d);
    return empty;
}

int date_runs() {
    prepare_sandbox();
    int runs = 0;
    // The first run of the script creates the log; until then fopen fails and the count is 0.
    if (FILE* f = std::fopen((g_root + "/date-runs").c_str(), "r")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            if (ch == '\n') ++runs;
        std::fclose(f);
    }
    return runs;
}

}  // namespace fuzzing
