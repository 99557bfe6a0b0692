// The plug-in's diagnostic lines: every line it prints for a person reading the console goes
// through diag, so that where they go is decided in one place. They are never part of a result.
#pragma once

namespace host {

__attribute__((format(printf, 1, 2))) void diag(const char* format, ...);

// A failed call as perror reports it: what, a colon and the reason of errno.
void diag_error(const char* what);

// Writes out what diag holds back, before a child process writes to the same output.
void diag_flush();

}  // namespace host
