// The folder in which the host stand-in leaves request files for the plug-in, in place of the
// unit's /tmp: a private temporary folder (removed with everything in it when done), or one the
// caller names (left in place). The plug-in learns it from DRV0960_REQUEST_DIR.
#pragma once

#include <string>

#include "testkit/configuration_files.h"

namespace hostsim {

// The request file that stays in place until its writer takes it back: a key to forward.
using testkit::kKeyFile;

class RequestFolder {
public:
    // A fresh private folder under $TMPDIR, else /tmp. Sets DRV0960_REQUEST_DIR for this
    // process, as use() does.
    static RequestFolder make_private();
    static RequestFolder use(const std::string& path);
    RequestFolder(RequestFolder&& other) noexcept;
    RequestFolder& operator=(RequestFolder&&) = delete;
    RequestFolder(const RequestFolder&) = delete;
    ~RequestFolder();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes the file whole, then renames it into place, so that the plug-in never reads it
    // half written. "SEND_AKEY" gets its key as "AKEY01=value", every other file "info=value";
    // a request without a value is an empty file.
    void drop(const std::string& name, const std::string& value, bool has_value = true) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name) const;

private:
    RequestFolder(std::string path, bool owned);
    std::string path_;
    bool owned_ = false;
};

// True when the first "date" on PATH is the system's own (in /bin, /usr/bin, /sbin, /usr/sbin,
// /usr/local/bin or /usr/local/sbin), or there is none. hostsim then puts the test side's
// stand-in first (testkit::StandInDate), which sets nothing.
bool path_date_is_system();

}  // namespace hostsim
