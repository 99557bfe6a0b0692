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
//
// Inside an exchange call, the lines bound for standard output are held in the call's own buffer
// and handed to stdio with one fwrite when the call ends (ExchangeCall), or earlier when the
// buffer is full, before a line the C library formats, before diag_error and diag_flush: the
// host cannot print between them inside one call, so what it sees, and in which order, is as
// with one fwrite a line.
#pragma once

#include <cstddef>

#include "diagnostics/pattern.h"
#include "platform/settings.h"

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

// Open for the length of CMDSend_0960 and DataAnalyse_0960: the call's settings are read once
// (platform::ExchangeCall), and the lines it held back are written out when it ends (calls may
// nest; the outermost one's end writes them).
class ExchangeCall {
public:
    ExchangeCall();
    ~ExchangeCall();
    ExchangeCall(const ExchangeCall&) = delete;
    ExchangeCall& operator=(const ExchangeCall&) = delete;

private:
    platform::ExchangeCall call_;
};

// A place for a line of at most `longest` characters: `at` is where it is written (then
// end_line), nullptr when the lines go nowhere (`wanted` false) or when it is longer than any
// place (`wanted`: then diag_format writes it).
struct LineRoom {
    char* at;
    bool wanted;
};
LineRoom begin_line(std::size_t longest);
void end_line(const char* end);

// diag for a format the compiler checked elsewhere (a pattern's text).
void diag_format(const char* format, ...);

// line, once its texts are measured.
template <pattern::Text T, class... M>
void line_of_measured(M... args) {
    const LineRoom room = begin_line(pattern::kPiecesOf<T>.longest + (pattern::text_length(args) + ... + 0));
    if (room.at != nullptr) {
        end_line(pattern::put<T>(room.at, args...));
    } else if (room.wanted) {
        diag_format(T.text, pattern::unmeasured(args)...);
    }
}
// A line of a pattern (diagnostics/pattern.h), line<"MY_OWN_ID:%d\r\n">(own): what diag prints
// for the same format and arguments, written by the stores of the pattern's pieces.
template <pattern::Text T, class... A>
void line(A... args) {
    line_of_measured<T>(pattern::measured(args)...);
}

}  // namespace diagnostics
