// Request files: small text files that other processes of the unit leave for the plug-in, each
// holding a value after a key ("info=192.168.1.10"), and the small file routines around them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/trusted_writers.h"
#include "platform/file_status.h"

namespace files {

inline constexpr std::size_t kResultSize = 100;  // a value is cut to its first 99 characters

// The most of a request file that is ever read. The longest valid request (a 6-character key,
// its separator, 99 characters and a CR LF) takes 108 bytes; a larger file holds no value,
// whatever it seems to hold, so that no call's time or memory depends on a file's size.
inline constexpr std::size_t kMaxRequestBytes = 256;
static_assert(kMaxRequestBytes >= 6 + 1 + (kResultSize - 1) + 2);

using platform::FileStatus;
using platform::is_regular_file;
using platform::kOwnerOnly;
using platform::status_at;

// What a look at a request file found.
enum class Found : std::uint8_t {
    Nothing,     // no file by that name (or it went away meanwhile)
    Foreign,     // nothing the plug-in acts on: a link, not a regular file, more than one link, or
                 // an owner that is not a trusted writer; left alone
    Unreadable,  // a request file whose content cannot be read: unknown, so left in place
    NoValue,     // empty, larger than kMaxRequestBytes, or no key before the first zero byte
    Value,       // the value is in Resultbuf (see ReadPar)
};

// A file the plug-in acts on: a regular file with one link whose owner is a trusted writer.
bool acceptable(const FileStatus& status, TrustedWriters& writers);

// Reads the request file at path: opened without following a link and without blocking, checked
// on the opened descriptor (acceptable), then at most kMaxRequestBytes read and the key looked for.
Found read_request(const char* path, const char* key, TrustedWriters& writers);

// The value that follows the first occurrence of key (and one separator character, whatever it
// is), up to a carriage return, a line feed, the end of the content or 99 characters. Answers the
// one static Resultbuf, valid until the next call, or nullptr when there is no value:
//  - the path is missing: it is created empty (0700) and nullptr is answered;
//  - anything read_request does not find a value in: nullptr, nothing is created.
// ReadPar makes no existence test of its own, so the caller's test is the only one.
const char* ReadPar(const char* path, const char* key);
const char* result_buffer();  // Resultbuf: the last value found

int IsFileExist(const char* path);             // 1 when the path exists, else 0
std::int64_t get_file_size(const char* path);  // size from the status record, or -1
// A descriptor of a regular file opened read-only (no link followed, never blocking), or -1.
int get_fd(const char* path);
std::int64_t size_of(int fd);  // the size of an open file, or -1

// 1: the path exists, nothing done; 0: created empty, 0700; -1: cannot be created. A symbolic
// link in the last component is never followed, so a dangling one is not turned into a file
// elsewhere.
int Create_File(const char* path);

// 0 when the path does not exist or was removed (unlink, never a shell), -1 when removal failed.
int Delete_File(const char* path);

// Creates an empty file (0700, no truncation of an existing one) without following a symbolic
// link in the last component: 0 when the file is there afterwards, -1 otherwise.
int create_empty_nofollow(const char* path);

}  // namespace files
