// The diagnostic lines' own formatting: the conversions they use (%s, %c, %d, %i, %u, %x, %X, each
// of the integer ones with an l and with a 0 flag and width, and %%) written directly, exactly as
// printf writes them, without the cost of a stdio stream per line (which was most of what a
// line cost). Any other conversion, or a line that does not fit, is left to the C library.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace diagnostics {

// Writes the line into out (zero-terminated) and answers its length; -1 when a conversion is not
// one of the above or the line and its terminator do not fit in capacity. It works on a copy of
// args: the caller may pass args on again (to the C library, when the answer is -1).
int format_line(char* out, std::size_t capacity, const char* format, va_list args);

}  // namespace diagnostics
