// The fast paths of the exchange entries give exactly what the plain ways give: the result text
// builder's direct formatting against vsnprintf, the checksum's unrolled sum against a byte-by-
// byte one.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyser/result_text.h"
#include "codec/frame.h"

namespace {

// The text builder as it was before the direct formatting: every piece through vsnprintf.
class ReferenceText {
public:
    ReferenceText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        if (capacity_ != 0) buffer_[0] = '\0';
    }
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
    std::size_t size() const { return end_; }

private:
    __attribute__((format(printf, 2, 0))) void vappend(const char* format, va_list args) {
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

// The same pieces as the decoders write them, with the edge values of every conversion.
template <typename Text>
void write_pieces(Text& t) {
    t.assign("PSetid%d_%dUID:", 1, 69);
    t.append("PUID%u:%s;", 0u, "SITE-0960-LB-MOD-010000");
    t.append("PUID%u:%s;", 4294967295u, "");
    t.append("%s:%s;", "VPN0PSWR", "***");
    t.append("%s%d:%s;", "DEVID", 20, "DEV-0960-RECTIFIER-0020");
    t.append("%d|%d|%d|%d", INT_MIN, -1, 0, INT_MAX);
    const char* volatile none = nullptr;  // glibc writes "(null)"
    t.append("100%% %s", none);
    t.append("Setok:%d;%.*s", 1, 3, "SIG017");  // not a plain piece: through vsnprintf
    t.append("%s", "tail");
}

TEST(FastPaths, TextBuilderWritesWhatVsnprintfWrites) {
    constexpr std::size_t kGuard = 8;
    for (std::size_t capacity = 0; capacity <= 200; ++capacity) {
        std::vector<char> fast(capacity + kGuard, 'Q'), plain(capacity + kGuard, 'Q');
        analyser::TextBuilder a(fast.data(), capacity);
        ReferenceText b(plain.data(), capacity);
        write_pieces(a);
        write_pieces(b);
        EXPECT_EQ(a.size(), b.size()) << "capacity " << capacity;
        EXPECT_EQ(std::string(fast.begin(), fast.end()), std::string(plain.begin(), plain.end())) << "capacity " << capacity;
    }
}

int byte_by_byte_checksum(const char* text, int n) {
    if (n < 4) return 1;
    unsigned sum = 0;
    for (int i = 0; i < n - 4; ++i) sum += static_cast<unsigned char>(text[i]);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", (0x10000u - (sum & 0xFFFF)) & 0xFFFF);
    std::string lower(digits);
    for (char& c : lower) c = static_cast<char>(c >= 'A' ? c + 0x20 : c);
    return std::memcmp(text + n - 4, digits, 4) == 0 || std::memcmp(text + n - 4, lower.data(), 4) == 0 ? 0 : 1;
}

TEST(FastPaths, ChecksumAgreesWithASumByteByByte) {
    // Every length up to a few hundred characters, every alignment, bytes from the whole range;
    // each text once with its correct checksum and once with one character changed.
    std::string text;
    unsigned seed = 12345;
    for (int n = 0; n < 300; ++n) {
        for (int offset = 0; offset < 4; ++offset) {
            text.assign(static_cast<std::size_t>(offset), 'x');
            for (int i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                text.push_back(static_cast<char>(seed >> 16));
            }
            unsigned sum = 0;
            const auto first = static_cast<std::size_t>(offset);
            for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(text[first + static_cast<std::size_t>(i)]);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04X", (0x10000u - (sum & 0xFFFF)) & 0xFFFF);
            text += digits;
            const char* body = text.data() + offset;
            ASSERT_EQ(codec::CheckSum(body, n + 4), 0) << n;
            ASSERT_EQ(codec::CheckSum(body, n + 4), byte_by_byte_checksum(body, n + 4)) << n;
            if (n > 0) {
                text[first + static_cast<std::size_t>(n / 2)] ^= 0x01;
                ASSERT_EQ(codec::CheckSum(body, n + 4), 1) << n;
                ASSERT_EQ(codec::CheckSum(body, n + 4), byte_by_byte_checksum(body, n + 4)) << n;
            }
        }
    }
}

}  // namespace
