// A folder of one test's own, made fresh (mkdtemp) and removed with everything in it when it goes.
//
// Its mode is 0700 unless the test asks for another. A folder that lets others in is made under
// /tmp, which every user can reach (an unprivileged child, see unprivileged.h); so is one asked
// for there (Root::Tmp: its parents are root's, wherever the build folder lies); any other under
// $TMPDIR, else under the build folder.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>

#include "testkit/environment.h"

namespace support {

class ScratchFolder {
public:
    enum class Root { Usual, Tmp };
    explicit ScratchFolder(mode_t mode = 0700, Root root = Root::Usual);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const;

    void put(std::string_view name, std::string_view content) const;               // creates or replaces
    void put(std::string_view name, std::string_view content, mode_t mode) const;  // ... and sets its mode
    void set_mode(mode_t mode) const;                                              // the folder's own
    bool has(std::string_view name) const;                                         // lstat: links count too
    std::string content(std::string_view name) const;
    std::set<std::string> names() const;  // what the folder holds

private:
    std::string dir_;
};

// Creates or replaces the file at path with content (any bytes), for files outside a scratch
// folder's own names; false when it could not be written.
bool write_file(const std::string& path, std::string_view content);

// A fresh folder (mode 0700) for a test that removes it itself, with remove_tree.
std::string make_scratch_folder();
using testkit::remove_tree;

}  // namespace support
