// The plug-in's diagnostic lines: every line it prints for a person reading the console goes
// through diag, so that where they go is decided in one place. They are never part of a result.
//
// Where they go is the environment variable DRV0960_LOG of the host process (platform/settings.h:
// decided on the first line of an exchange call for the whole call, on every line of any other):
//   unset or empty  standard output, through stdio's buffer (diag_error: standard error, as
//                   perror writes it);
//   "off"           nowhere;
//   anything else   appended to the file of that path, one write per call. The file is opened
//                   once per setting (platform::open_private_file): through folders that only
//                   root or the host's user can change (sticky ones such as /tmp aside), no
//                   symbolic link in any component, created 0600 when missing, and used only
//                   when it is a regular file with one link of root or the host's user that lies
//                   on no pseudo file system of the kernel (procfs, sysfs and the like). When it
//                   cannot be opened, the lines are dropped until the setting changes.
#pragma once

#include <cstddef>

namespace diagnostics {

inline constexpr char kLogOff[] = "off";
// A line sent to a file is cut to this many bytes; the longest line the plug-in prints (a copy
// of a result text) is well below it.
inline constexpr std::size_t kLogLineSize = 4096;

__attribute__((format(printf, 1, 2))) void diag(const char* format, ...);

// A failed call as perror reports it: what, a colon and the reason of errno.
void diag_error(const char* what);

// Writes out what diag holds back, before a child process writes to the same output.
void diag_flush();

}  // namespace diagnostics
