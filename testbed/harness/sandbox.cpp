/*
 * Builds the process-wide surroundings on first use and removes them at exit. A non-empty g_root
 * marks the work as done, and a step that fails aborts the run, so no case starts half prepared.
 */
#include "harness/sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testkit/environment.h"

namespace fuzzing {

namespace {

std::string g_root;
std::string g_requests;
testkit::StandInDate* g_date = nullptr;

void cleanup() {
    delete g_date;
    g_date = nullptr;
    testkit::remove_tree(g_root);
}

}  // namespace

const std::string& prepare_sandbox() {
    if (!g_root.empty()) return g_requests;
    g_root = testkit::make_folder("drv0960-sandbox");
    if (g_root.empty()) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_requests = g_root + "/requests";
    if (mkdir(g_requests.c_str(), 0700) != 0) std::abort();
    g_date = new testkit::StandInDate();
    if (!g_date->ready()) std::abort();
    setenv("DRV0960_REQUEST_DIR", g_requests.c_str(), 1);
    setenv("TZ", "UTC", 1);
    // Handlers run in reverse order of registration, so cleanup still finds the strings
    // constructed during static initialisation.
    if (std::atexit(cleanup) != 0) std::abort();  // the folders would outlive the run
    return g_requests;
}

bool request_folder_empty() {
    DIR* d = opendir(prepare_sandbox().c_str());
    // A folder that cannot be opened counts as not empty, so its loss shows up as a violation.
    if (d == nullptr) return false;
    bool empty = true;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(d);
    return empty;
}

int date_runs() {
    prepare_sandbox();
    return static_cast<int>(g_date->calls().size());
}

}  // namespace fuzzing
