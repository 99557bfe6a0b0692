/*
 * Turns a printf format and its arguments into text in one pass over the format, in a caller's
 * buffer and with no state kept between calls. format_line copies the argument list and
 * format_with walks the format, handing each '%' to put_conversion, which passes numbers on to
 * put_integer and put_number. Every writer takes the current position and returns the next one; a
 * nullptr from any of them travels up and becomes -1.
 */
#include "diagnostics/line_format.h"

#include <cstring>

namespace diagnostics {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Each writer answers the end of what it wrote, or nullptr when it would pass end.
char* put_text(char* p, const char* end, const char* text, std::size_t n) {
    if (n > static_cast<std::size_t>(end - p)) return nullptr;
    std::memcpy(p, text, n);
    return p + n;
}

char* put_fill(char* p, const char* end, char c, unsigned n) {
    if (n > static_cast<std::size_t>(end - p)) return nullptr;
    std::memset(p, c, n);
    return p + n;
}

// magnitude in base 10 or 16, at least width characters with the sign: zeros after the sign when
// zero_fill, spaces before it otherwise.
char* put_number(char* p, const char* end, unsigned long magnitude, bool negative, unsigned base, const char* digits, unsigned width,
                 bool zero_fill) {
    // Digits are produced lowest first, so they fill the array from its back; 24 places hold the
    // 20 decimal digits of the largest 64-bit value.
    char text[24];
    char* t = text + sizeof text;
    do {
        *--t = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    const auto n = static_cast<std::size_t>(text + sizeof text - t);
    const std::size_t length = n + (negative ? 1u : 0u);
    // For -42 with width 5, n is 2 and length 3, so fill is 2: "-0042" with zero_fill, "  -42"
    // without.
    const unsigned fill = width > length ? width - static_cast<unsigned>(length) : 0;
    if (!zero_fill && (p = put_fill(p, end, ' ', fill)) == nullptr) return nullptr;
    if (negative && (p = put_text(p, end, "-", 1)) == nullptr) return nullptr;
    if (zero_fill && (p = put_fill(p, end, '0', fill)) == nullptr) return nullptr;
    return put_text(p, end, t, n);
}

// One integer conversion after its flag, width and length.
char* put_integer(char* p, const char* end, char conversion, bool is_long, unsigned width, bool zero_fill, va_list& args) {
    switch (conversion) {
        case 'd':
        case 'i': {
            const long value = is_long ? va_arg(args, long) : va_arg(args, int);
            // Negated as unsigned, because the most negative long has no positive counterpart and
            // negating it as signed would overflow.
            const unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
            return put_number(p, end, magnitude, value < 0, 10, kLowerDigits, width, zero_fill);
        }
        case 'u':
        case 'x':
        case 'X': {
            const unsigned long value = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            const unsigned base = conversion == 'u' ? 10 : 16;
            return put_number(p, end, value, false, base, conversion == 'X' ? kUpperDigits : kLowerDigits, width, zero_fill);
        }
        default: return nullptr;
    }
}

// One conversion (f after its '%'); advances f past it.
char* put_conversion(char* p, const char* end, const char*& f, va_list& args) {
    switch (*f) {
        case '%': ++f; return put_text(p, end, "%", 1);
        case 'c': {
            ++f;
            const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
            return put_text(p, end, &c, 1);
        }
        case 's': {
            ++f;
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            return put_text(p, end, text, std::strlen(text));
        }
        default: break;
    }
    const bool zero_fill = *f == '0';
    if (zero_fill) ++f;
    // The loop stops once width reaches 100: "%1234d" leaves 123 with '4' as the conversion, which
    // put_integer refuses.
    unsigned width = 0;
    while (*f >= '0' && *f <= '9' && width < 100) width = width * 10 + static_cast<unsigned>(*f++ - '0');
    const bool is_long = *f == 'l';
    if (is_long) ++f;
    // A format that ends inside a conversion stops here, before f++ could step past its
    // terminator.
    if (*f == '\0') return nullptr;
    return put_integer(p, end, *f++, is_long, width, zero_fill, args);
}

// args is a reference so that each conversion takes up where the last one stopped. After -1, out
// may hold part of a line without a terminator.
int format_with(char* out, std::size_t capacity, const char* format, va_list& args) {
    if (capacity == 0) return -1;
    char* p = out;
    const char* const end = out + capacity - 1;  // room for the terminator
    for (const char* f = format; *f != '\0';) {
        if (*f != '%') {  // the format's own characters one by one: its runs are short
            if (p == end) return -1;
            *p++ = *f++;
            continue;
        }
        ++f;
        if ((p = put_conversion(p, end, f, args)) == nullptr) return -1;
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

}  // namespace

int format_line(char* out, std::size_t capacity, const char* format, va_list args) {
    // Where va_list is an array type, reading args directly would advance the caller's own list,
    // and a second formatting would start at the wrong argument.
    va_list copy;
    va_copy(copy, args);
    const int length = format_with(out, capacity, format, copy);
    va_end(copy);
    return length;
}

}  // namespace diagnostics
