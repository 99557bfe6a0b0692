// The folder in which the host stand-in leaves request files for the plug-in, in place of the
// unit's /tmp: a private temporary folder (removed with everything in it when done), or one the
// caller names (left in place). The plug-in learns it from DRV0960_REQUEST_DIR.
#pragma once

#include <string>

namespace hostsim {

// The request file that stays in place until its writer takes it back: a key to forward.
inline constexpr const char* kKeyFile = "SEND_AKEY";

class RequestFolder {
public:
    // parent: where the private folder is made (empty: $TMPDIR, else /tmp). Sets
    // DRV0960_REQUEST_DIR for this process.
    static RequestFolder make_private(const std::string& parent = "");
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

// A folder holding a stand-in "date" that sets nothing: it appends its arguments to
// $DATE_STAND_IN_LOG (when set) and reports them on standard error. Returns the folder.
std::string write_date_stand_in(const std::string& folder);

// True when the first "date" on PATH is the system's own (in /bin, /usr/bin, /sbin, /usr/sbin,
// /usr/local/bin or /usr/local/sbin), or there is none.
bool path_date_is_system();

// Prepends folder to PATH for this process and its children.
void prepend_to_path(const std::string& folder);

}  // namespace hostsim
