/*
 * Formats diagnostic lines onto stdout, whose buffered text a forked child would inherit and could
 * print again unless flushed.
 */
#include "host/diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace host {

void diag(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void diag_error(const char* what) { std::perror(what); }

void diag_flush() { std::fflush(stdout); }

}  // namespace host
