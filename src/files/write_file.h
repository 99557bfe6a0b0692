// The exported file writer: a text over the beginning of a file, or behind its content.
#pragma once

#include <cstddef>

namespace files {

inline constexpr std::size_t kWriteBufferSize = 1024;  // at most 1023 characters and their zero

// Writes text at the start of path (opened read-write, created 0700 when missing, never
// truncated): 1; -1 when it cannot be opened ("open" on standard error), -2 when the position
// cannot be set ("lseek"). A symbolic link is never followed and only a regular file is written:
// a link, a FIFO or a device is an "open" failure, and nothing waits on it.
int WriteDATA_File(const char* path, const char* text);

// mode 0 appends text to the file's content, any other mode writes it over the file's beginning.
// A text that does not fit in the buffer (overwrite: more than 1023 characters; append: content
// and text together more than 1023) is not written at all and the file is left as it was; so is
// the file in append mode when its content cannot be read whole. Always 1.
int writefile(const char* text, int mode, const char* path);

}  // namespace files
