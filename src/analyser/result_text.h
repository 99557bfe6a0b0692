// A text built by appending at a tracked end, never past its buffer: every piece is formatted
// with a bound, and a piece that does not fit is cut at the buffer's end (the text stays
// zero-terminated).
//
// The decoders' pieces are patterns (append<"PUID%u:%s;">(k, id), diagnostics/pattern.h): cut
// into runs and conversions by the compiler, a piece that fits whole costs the stores of its runs,
// the digits of its numbers and one copy of each text. It pays: the identifier list and the two
// read-backs cost about 90 instructions a piece this way, about 400 through the format below
// (bench/callgrind_cycle.sh).
//
// A piece that does not fit whole, and a piece given as a format, is written by the format: %s,
// %d, %u and %% without flags, width, precision or length directly, character by character up
// to the bound, exactly as vsnprintf would write it; any other format through vsnprintf.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "diagnostics/pattern.h"

namespace analyser {

class TextBuilder {
public:
    TextBuilder(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ != 0) buffer_[0] = '\0';
    }

    // Starts the text anew with this piece.
    __attribute__((format(printf, 2, 3))) void assign(const char* format, ...) {
        end_ = 0;
        if (capacity_ != 0) buffer_[0] = '\0';
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
    }

    __attribute__((format(printf, 2, 3))) void append(const char* format, ...) {
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
    }

    // The same for a pattern (diagnostics/pattern.h): the text its format gives, written by the
    // stores of its pieces when the whole of it fits; cut at the buffer's end as above when not.
    template <pattern::Text T, class... A>
    void assign(A... args) {
        end_ = 0;
        if (capacity_ != 0) buffer_[0] = '\0';
        append<T>(args...);
    }

    template <pattern::Text T, class... A>
    void append(A... args) {
        append_measured<T>(pattern::measured(args)...);
    }

    const char* c_str() const { return buffer_; }
    std::size_t size() const { return end_; }

private:
    template <pattern::Text T, class... M>
    void append_measured(M... args) {
        if (end_ + 1 >= capacity_) return;
        const std::size_t longest = pattern::kPiecesOf<T>.longest + (pattern::text_length(args) + ... + 0);
        if (longest <= capacity_ - end_ - 1) {
            char* const end = pattern::put<T>(buffer_ + end_, args...);
            end_ = static_cast<std::size_t>(end - buffer_);
            *end = '\0';
            return;
        }
        append_format(T.text, pattern::unmeasured(args)...);
    }

    // append for a format the compiler checked as a pattern (its arguments against its
    // conversions), which is therefore no literal here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    void append_format(const char* format, ...) {
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
    }
#pragma GCC diagnostic pop

    __attribute__((format(printf, 2, 0))) void vappend(const char* format, va_list args) {
        if (end_ + 1 >= capacity_) return;
        if (plain(format)) {
            append_plain(format, args);
            return;
        }
        const int wanted = std::vsnprintf(buffer_ + end_, capacity_ - end_, format, args);
        if (wanted < 0) {
            buffer_[end_] = '\0';
            return;
        }
        const std::size_t room = capacity_ - end_ - 1;
        end_ += static_cast<std::size_t>(wanted) < room ? static_cast<std::size_t>(wanted) : room;
    }

    // True when every conversion of the format is a bare %s, %d, %u or %%.
    static bool plain(const char* format) {
        for (const char* f = format; *f != '\0'; ++f) {
            if (*f != '%') continue;
            ++f;
            if (*f != 's' && *f != 'd' && *f != 'u' && *f != '%') return false;
        }
        return true;
    }

    // Writes up to n characters of text, as many as the buffer still takes; false once it is full.
    bool put(const char* text, std::size_t n) {
        const std::size_t room = capacity_ - end_ - 1;
        const bool fits = n <= room;
        if (!fits) n = room;
        std::memcpy(buffer_ + end_, text, n);
        end_ += n;
        return fits;
    }

    bool put_decimal(unsigned value, bool negative) {
        char digits[12];
        char* p = digits + sizeof digits;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (negative) *--p = '-';
        return put(p, static_cast<std::size_t>(digits + sizeof digits - p));
    }

    void append_plain(const char* format, va_list args) {
        bool room = true;
        for (const char* f = format; *f != '\0' && room;) {
            if (*f != '%') {  // the format's own characters, one by one: its runs are short
                if (end_ + 1 >= capacity_) break;
                buffer_[end_++] = *f++;
                continue;
            }
            switch (f[1]) {
                case 's': {
                    const char* text = va_arg(args, const char*);
                    if (text == nullptr) text = "(null)";
                    room = put(text, strnlen(text, capacity_ - end_));
                    break;
                }
                case 'd': {
                    const int value = va_arg(args, int);
                    const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
                    room = put_decimal(magnitude, value < 0);
                    break;
                }
                case 'u': room = put_decimal(va_arg(args, unsigned), false); break;
                default: room = put("%", 1); break;
            }
            f += 2;
        }
        buffer_[end_] = '\0';
    }

    char* buffer_;
    std::size_t capacity_;
    std::size_t end_ = 0;
};

}  // namespace analyser
