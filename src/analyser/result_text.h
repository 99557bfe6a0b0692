// A text built by appending at a tracked end, never past its buffer: every piece is formatted
// with a bound, and a piece that does not fit is cut at the buffer's end (the text stays
// zero-terminated).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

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

    const char* c_str() const { return buffer_; }
    std::size_t size() const { return end_; }

private:
    void vappend(const char* format, va_list args) {
        if (end_ + 1 >= capacity_) return;
        const int wanted = std::vsnprintf(buffer_ + end_, capacity_ - end_, format, args);
        if (wanted < 0) {
            buffer_[end_] = '\0';
            return;
        }
        const std::size_t room = capacity_ - end_ - 1;
        end_ += static_cast<std::size_t>(wanted) < room ? static_cast<std::size_t>(wanted) : room;
    }

    char* buffer_;
    std::size_t capacity_;
    std::size_t end_ = 0;
};

}  // namespace analyser
