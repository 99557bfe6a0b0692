// The surroundings every fuzz target and replay test runs in, prepared once per process:
//   - a private, empty request folder, named to the plug-in through DRV0960_REQUEST_DIR, so that
//     nothing reads or writes the real request files;
//   - a stand-in "date" first on PATH, so that a decoded clock reply never sets the real clock;
//   - TZ=UTC.
#pragma once

#include <string>

namespace fuzzing {

// Idempotent. Answers the request folder.
const std::string& prepare_sandbox();

// True when the request folder holds no entry.
bool request_folder_empty();

// Number of times the stand-in "date" has been run since the sandbox was prepared.
int date_runs();

}  // namespace fuzzing
