// A file the plug-in writes on its own behalf (the diagnostic log), reached only through folders
// that nobody but root and the process's effective user can change, so that another local user
// can neither steer the writes elsewhere nor hand the plug-in a file of theirs.
#pragma once

namespace platform {

// Opens path for appending, creating it with mode when missing, and answers the descriptor, or -1
// with the file left alone. The path is walked one folder at a time from "/" (or from the working
// folder for a relative path):
//  - no component is followed when it is a symbolic link, wherever it stands;
//  - every folder, the first one included, belongs to root or to the effective user and is
//    writable by nobody else, unless it is sticky (as /tmp is), where only an entry's owner may
//    remove or replace the entry;
//  - the file is a regular file with one link that belongs to root or to the effective user, on a
//    file system that holds data: never procfs, sysfs or another of the kernel's pseudo file
//    systems, whose root-owned files in root-owned folders rename a process or change a kernel
//    setting when written (platform::on_pseudo_file_system).
// The descriptor is close-on-exec, never blocks and never becomes a controlling terminal.
int open_private_file(const char* path, unsigned mode);

// A descriptor (O_PATH, close-on-exec) of the folder at path, walked and checked as above, the
// folder itself included; -1 when any step fails.
int open_private_folder(const char* path);

}  // namespace platform
