#include "diagnostics/diagnostics.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diagnostics/line_format.h"
#include "platform/file_status.h"
#include "platform/private_path.h"
#include "platform/settings.h"

namespace diagnostics {
namespace {

enum class Sink : unsigned char { Console, Off, File };

// The file of the current setting. `path` is the setting it was opened for (empty: none yet);
// fd is -1 when that file could not be opened or may not be written.
struct LogFile {
    char path[PATH_MAX];
    int fd;
};
LogFile g_log = {{}, -1};

// One line on its way to the file (or to stdout outside an exchange call): formatted here,
// written with one call.
char g_line[kLogLineSize];

// The console lines of the exchange call open, not yet handed to stdio.
char g_held[kLogLineSize];
std::size_t g_held_length = 0;

void write_held() {
    if (g_held_length == 0) return;
    static_cast<void>(std::fwrite(g_held, 1, g_held_length, stdout));
    g_held_length = 0;
}

void forget_log_file() {
    if (g_log.fd >= 0) close(g_log.fd);
    g_log.fd = -1;
    g_log.path[0] = '\0';
}

// Opens the file a setting names, through folders that no other user can change: no link is
// followed anywhere in the path, nobody else's file is written, a FIFO does not block, a terminal
// does not become the process's controlling terminal, and no child process inherits the
// descriptor.
void open_log_file(const char* path, std::size_t length) {
    forget_log_file();
    std::memcpy(g_log.path, path, length + 1);
    g_log.fd = platform::open_private_file(path, platform::kOwnerDataOnly);
}

Sink current_sink() {
    const char* setting = platform::setting(platform::Setting::Log);
    const bool console = setting == nullptr || setting[0] == '\0';
    if (console || std::strcmp(setting, kLogOff) == 0) {
        if (g_log.path[0] != '\0') forget_log_file();
        return console ? Sink::Console : Sink::Off;
    }
    if (std::strcmp(setting, g_log.path) != 0) {
        const std::size_t length = strnlen(setting, sizeof g_log.path);
        if (length == sizeof g_log.path) {  // no such path can be opened
            forget_log_file();
            return Sink::Off;
        }
        open_log_file(setting, length);
    }
    return g_log.fd >= 0 ? Sink::File : Sink::Off;
}

// Where the lines of an exchange call go is decided on its first line and holds for the rest of
// the call (platform/settings.h); outside one, on every line.
std::uint32_t g_sink_call = 0;
Sink g_call_sink = Sink::Off;

Sink sink_for_line() {
    const std::uint32_t call = platform::exchange_call();
    if (call == 0) return current_sink();
    if (call != g_sink_call) {
        g_call_sink = current_sink();
        g_sink_call = call;
    }
    return g_call_sink;
}

void write_line(int length) {
    if (length <= 0) return;
    std::size_t left = static_cast<std::size_t>(length) < sizeof g_line ? static_cast<std::size_t>(length) : sizeof g_line - 1;
    const char* p = g_line;
    while (left > 0) {
        const ssize_t written = write(g_log.fd, p, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Exchange calls open (diagnostics::ExchangeCall): while one is, console lines are held.
int g_open_calls = 0;

// Where a line of the console goes: held when an exchange call is open, else written at once.
bool held_lines() { return g_open_calls != 0; }

__attribute__((format(printf, 1, 0))) void vdiag(const char* format, va_list args) {
    const Sink sink = sink_for_line();
    if (sink == Sink::Off) return;
    if (sink == Sink::Console && held_lines()) {
        const int length = format_line(g_held + g_held_length, sizeof g_held - g_held_length, format, args);
        if (length >= 0) {
            g_held_length += static_cast<std::size_t>(length);
            return;
        }
        write_held();  // and the line as below, after what was held
    }
    // Formatted here when it can be (line_format.h), by the C library otherwise.
    const int length = format_line(g_line, sizeof g_line, format, args);
    if (sink == Sink::Console) {
        if (length >= 0) {
            static_cast<void>(std::fwrite(g_line, 1, static_cast<std::size_t>(length), stdout));
        } else {
            std::vprintf(format, args);
        }
    } else {
        va_list copy;
        va_copy(copy, args);
        write_line(length >= 0 ? length : std::vsnprintf(g_line, sizeof g_line, format, copy));
        va_end(copy);
    }
}

// How begin_line placed the line that end_line ends.
enum class Placed : unsigned char { Held, Console, File };
Placed g_placed = Placed::Held;

}  // namespace

void diag(const char* format, ...) {
    const int saved_errno = errno;
    va_list args;
    va_start(args, format);
    vdiag(format, args);
    va_end(args);
    errno = saved_errno;
}

// The format is a pattern's text, checked against its arguments when it compiled: no literal here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void diag_format(const char* format, ...) {
    const int saved_errno = errno;
    va_list args;
    va_start(args, format);
    vdiag(format, args);
    va_end(args);
    errno = saved_errno;
}
#pragma GCC diagnostic pop

LineRoom begin_line(std::size_t longest) {
    const int saved_errno = errno;
    LineRoom room{nullptr, true};
    const Sink sink = sink_for_line();
    if (sink == Sink::Off) {
        room.wanted = false;
    } else if (sink == Sink::Console && held_lines() && longest < sizeof g_held) {
        if (longest > sizeof g_held - g_held_length) write_held();
        g_placed = Placed::Held;
        room.at = g_held + g_held_length;
    } else if (longest < sizeof g_line) {
        if (sink == Sink::Console) write_held();  // a line longer than the held ones can be
        g_placed = sink == Sink::Console ? Placed::Console : Placed::File;
        room.at = g_line;
    } else if (sink == Sink::Console) {
        write_held();
    }
    errno = saved_errno;
    return room;
}

void end_line(const char* end) {
    const int saved_errno = errno;
    switch (g_placed) {
        case Placed::Held: g_held_length = static_cast<std::size_t>(end - g_held); break;
        case Placed::Console: static_cast<void>(std::fwrite(g_line, 1, static_cast<std::size_t>(end - g_line), stdout)); break;
        case Placed::File: write_line(static_cast<int>(end - g_line)); break;
    }
    errno = saved_errno;
}

void diag_error(const char* what) {
    const int saved_errno = errno;
    switch (sink_for_line()) {
        case Sink::Console:
            write_held();
            errno = saved_errno;
            std::perror(what);
            break;
        case Sink::File: {
            const char* reason = std::strerror(saved_errno);
            const bool named = what != nullptr && what[0] != '\0';
            write_line(std::snprintf(g_line, sizeof g_line, "%s%s%s\n", named ? what : "", named ? ": " : "", reason));
            break;
        }
        case Sink::Off: break;
    }
    errno = saved_errno;
}

void diag_flush() {
    const int saved_errno = errno;
    write_held();
    static_cast<void>(std::fflush(stdout));
    errno = saved_errno;
}

ExchangeCall::ExchangeCall() { ++g_open_calls; }

ExchangeCall::~ExchangeCall() {
    if (--g_open_calls != 0) return;
    const int saved_errno = errno;
    write_held();
    errno = saved_errno;
}

}  // namespace diagnostics
