// Linked into every test program: the build's stand-in `date` goes first on PATH before any test
// runs, so a program started by hand (not through CTest, which sets the same PATH) can never set
// the machine's clock when a decoded clock reply runs `date -s`. Tests that check what `date` was
// asked still put their own stand-in in front of this one.
#include <cstdlib>
#include <string>

#include "clock_guard_folder.h"

namespace {

const bool guarded = [] {
    const char* path = std::getenv("PATH");
    std::string guarded_path = DRV0960_CLOCK_GUARD;
    if (path != nullptr && *path != '\0') guarded_path += std::string(":") + path;
    return setenv("PATH", guarded_path.c_str(), 1) == 0;
}();

}  // namespace
