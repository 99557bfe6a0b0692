// Request files: small text files that other processes of the unit leave for the plug-in, each
// holding a value after a key ("info=192.168.1.10"), and the small file routines around them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

inline constexpr std::size_t kResultSize = 100;  // a value is cut to its first 99 characters

// Every file the plug-in creates: read, write and execute for the owner only.
inline constexpr unsigned kOwnerOnly = 0700;

// The value that follows the first occurrence of key (and one separator character, whatever it
// is), up to a carriage return, a line feed, the end of the content or 99 characters. Answers the
// one static Resultbuf, valid until the next call, or nullptr when there is no value:
//  - the path is missing: it is created empty (0700) and nullptr is answered;
//  - the path is a symbolic link, not a regular file, empty, cannot be opened, allocated for
//    or read: nullptr, nothing is created;
//  - the key does not occur before the content's first zero byte: nullptr.
// The file is opened once and never through a symbolic link; ReadPar makes no existence test of
// its own, so the caller's test is the only one.
const char* ReadPar(const char* path, const char* key);

int IsFileExist(const char* path);           // 1 when the path exists, else 0
std::int64_t get_file_size(const char* path);  // size from the status record, or -1
int get_fd(const char* path);                // descriptor opened read-only, or -1

// 1: the path exists, nothing done; 0: created empty, 0700; -1: cannot be created. A symbolic
// link in the last component is never followed, so a dangling one is not turned into a file
// elsewhere.
int Create_File(const char* path);

// 0 when the path does not exist or was removed (unlink, never a shell), -1 when removal failed.
int Delete_File(const char* path);

// Removes a request file that the caller has just tested: unlink, no second existence test.
// True when it is gone. A request whose file cannot be removed (a folder the plug-in may not
// write, another user's file in a sticky folder, a directory) is not sent: it would go out again
// on every call and hold the poll cycle up for good.
bool remove_request(const char* path);

// True when the path holds something that this process may not read (permission refused): its
// content is unknown, so it is not removed as a file without a value.
bool unreadable(const char* path);

// A request file for which ReadPar found no value: removed, unless its content is unknown
// (unreadable). True when it is gone.
bool remove_valueless(const char* path);

// Creates an empty file (0700, no truncation of an existing one) without following a symbolic
// link in the last component: 0 when the file is there afterwards, -1 otherwise.
int create_empty_nofollow(const char* path);

}  // namespace files
