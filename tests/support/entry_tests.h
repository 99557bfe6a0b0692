// Lets a test program see each existence test of a request file as the plug-in makes it (the
// faccessat system call, relative to the folder's descriptor), with its answer, before the
// plug-in sees the answer. On x86-64 the plug-in makes that system call itself, from one place
// (platform/entry_test.h): a seccomp filter traps the system call there, and only there, and
// the handler makes it on the plug-in's behalf and reports it. Elsewhere the plug-in calls the C
// library's syscall(), which a test program replaces; it reports through entry_test_made.
#pragma once

namespace support {

using EntryTestObserver = void (*)(int folder, const char* name, long result);

// For the rest of the process (a filter cannot be taken back; a later call changes only the
// observer). False when the trap could not be set up.
bool observe_entry_tests(EntryTestObserver observer);

// What a replaced syscall() calls for each faccessat it passed on.
void entry_test_made(int folder, const char* name, long result);

}  // namespace support
