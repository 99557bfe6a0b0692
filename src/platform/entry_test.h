// The existence tests of request files, relative to the folder's descriptor: the faccessat
// system call with F_OK and nothing more, one call a name. The idle CMDSend_0960 makes one per
// request file, so on x86-64 the walk is a few instructions of its own around each system call
// (entry_test.cpp) rather than a call of the C library's generic syscall(), which shuffles six
// arguments and writes errno; elsewhere it goes through syscall(). Only "there or not" is
// answered: errno is left alone.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr std::size_t kEntryNameSize = 32;  // each name's row, zero-terminated in it

// The index of the first of count names (rows of kEntryNameSize characters) that has an entry
// in the folder, or count.
std::size_t first_existing_entry(int folder, const char (*names)[kEntryNameSize], std::size_t count);
// The same test of one name.
bool entry_exists(int folder, const char* name);

}  // namespace platform

#if defined(__x86_64__)
// Where the kernel returns to from the walk's system call: its one place, so that a test can
// tell the walk's existence tests from every other system call of the process.
extern "C" void drv0960_entry_test_return();  // a place in code, never called
#endif
