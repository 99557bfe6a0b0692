// Where the request files live: the folder named by DRV0960_REQUEST_DIR, /tmp when that is unset
// or empty. The setting is read once per CMDSend_0960 call, on the first path asked for.
//
// A setting longer than kMaxFolderLength is unusable: no path is built from it (path() answers an
// invalid path), so no request file is tested, read, created or removed until the setting is fixed.
// The folder is not silently replaced by /tmp: whoever moved the files away from the shared
// folder does not want the plug-in to act on what others leave there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

inline constexpr char kRequestFolderVariable[] = "DRV0960_REQUEST_DIR";
inline constexpr char kDefaultRequestFolder[] = "/tmp";
inline constexpr std::size_t kMaxFolderLength = 255;
inline constexpr std::size_t kMaxFileNameLength = 31;

// A request file's path, folder + "/" + name, in a buffer of its own (no allocation). Invalid when
// the folder's setting is unusable or the name is longer than kMaxFileNameLength.
class RequestPath {
public:
    RequestPath() { text_[0] = '\0'; }  // the rest is written only when the path is built
    bool valid() const { return length_ != 0; }
    explicit operator bool() const { return valid(); }
    const char* c_str() const { return text_; }  // "" when invalid

private:
    friend class RequestFolder;
    std::size_t length_ = 0;
    char text_[kMaxFolderLength + 1 + kMaxFileNameLength + 1];
};

class RequestFolder {
public:
    RequestPath path(const char* name);
    // The same for a name whose length is known beforehand (the names of the constant tables).
    RequestPath path(const char* name, std::size_t length);

    bool usable();

private:
    void read_setting();

    enum class State : std::uint8_t { Unread, Usable, Unusable };
    State state_ = State::Unread;
    std::size_t prefix_ = 0;  // length of the folder and its "/"
    char folder_[kMaxFolderLength + 1];
};

}  // namespace files
