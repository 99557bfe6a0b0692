// A private request folder for one test, and the time zone it runs in.
//
// RequestFolder makes a fresh folder with mkdtemp (under $TMPDIR, else under the build folder),
// points DRV0960_REQUEST_DIR at it for as long as it lives, and removes it with everything in it
// afterwards. The real /tmp request files are never touched.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "testkit/environment.h"

namespace support {

class RequestFolder {
public:
    RequestFolder();
    ~RequestFolder();
    RequestFolder(const RequestFolder&) = delete;
    RequestFolder& operator=(const RequestFolder&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const;

    void put(std::string_view name, std::string_view content) const;  // creates or replaces
    bool has(std::string_view name) const;                            // lstat: links count too
    std::string content(std::string_view name) const;
    std::set<std::string> names() const;  // what the folder holds

private:
    std::string dir_;
    std::string previous_;  // the setting before, restored afterwards
    bool had_previous_;
};

// Sets TZ (setenv + tzset) and restores the previous setting when it goes.
using testkit::kEightHoursAhead;
using testkit::kUtc;
using testkit::TimeZone;

// Points DRV0960_REQUEST_DIR at a folder that does not exist unless a test has set it: a test that
// builds host records never reaches the real request files, however it is started.
void keep_off_shared_request_files();

// Makes a scratch folder of its own (mkdtemp) for tests that need one; removed by the caller.
std::string make_scratch_folder();
using testkit::remove_tree;

}  // namespace support
