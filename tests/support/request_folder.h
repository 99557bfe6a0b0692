// A private request folder for one test, and the time zone it runs in.
//
// RequestFolder is a scratch folder (scratch_folder.h) that DRV0960_REQUEST_DIR points at for as
// long as it lives. The real /tmp request files are never touched.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/scratch_folder.h"
#include "testkit/environment.h"

namespace support {

class RequestFolder : public ScratchFolder {
public:
    explicit RequestFolder(mode_t mode = 0700);
    ~RequestFolder();

private:
    std::string previous_;  // the setting before, restored afterwards
    bool had_previous_;
};

// Sets TZ (setenv + tzset) and restores the previous setting when it goes.
using testkit::kEightHoursAhead;
using testkit::kUtc;
using testkit::TimeZone;

// The first 8 hex digits of the kernel's boot id, as the plug-in's claim names carry them ("" when
// it cannot be read).
std::string this_boot();

// Points DRV0960_REQUEST_DIR at a folder that does not exist unless a test has set it: a test that
// builds host records never reaches the real request files, however it is started.
void keep_off_shared_request_files();

}  // namespace support
