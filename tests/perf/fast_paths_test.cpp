// The fast paths of the exchange entries give exactly what the plain ways give: the result text
// builder's and the diagnostic lines' direct formatting against vsnprintf, the checksum's unrolled
// sum against a byte-by-byte one, the settings' one pass over the environment against getenv.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analyser/result_text.h"
#include "codec/frame.h"
#include "diagnostics/line_format.h"
#include "diagnostics/pattern.h"
#include "platform/settings.h"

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

// The same pieces as the decoders write them, with the edge values of every conversion: through
// the builder's format, and (write_patterns) through patterns.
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

void write_patterns(analyser::TextBuilder& t) {
    t.assign<"PSetid%d_%dUID:">(1, 69);
    t.append<"PUID%u:%s;">(0u, "SITE-0960-LB-MOD-010000");
    t.append<"PUID%u:%s;">(4294967295u, "");
    t.append<"%s:%s;">("VPN0PSWR", "***");
    t.append<"%s%d:%s;">("DEVID", 20, "DEV-0960-RECTIFIER-0020");
    t.append<"%d|%d|%d|%d">(INT_MIN, -1, 0, INT_MAX);
    const char* volatile none = nullptr;
    t.append<"100%% %s">(none);
    t.append("Setok:%d;%.*s", 1, 3, "SIG017");
    t.append<"%s">("tail");
}

TEST(FastPaths, TextBuilderWritesWhatVsnprintfWrites) {
    constexpr std::size_t kGuard = 8;
    for (std::size_t capacity = 0; capacity <= 200; ++capacity) {
        std::vector<char> fast(capacity + kGuard, 'Q'), plain(capacity + kGuard, 'Q'), patterned(capacity + kGuard, 'Q');
        analyser::TextBuilder a(fast.data(), capacity);
        ReferenceText b(plain.data(), capacity);
        analyser::TextBuilder c(patterned.data(), capacity);
        write_pieces(a);
        write_pieces(b);
        write_patterns(c);
        EXPECT_EQ(a.size(), b.size()) << "capacity " << capacity;
        EXPECT_EQ(c.size(), b.size()) << "capacity " << capacity;
        EXPECT_EQ(std::string(fast.begin(), fast.end()), std::string(plain.begin(), plain.end())) << "capacity " << capacity;
        EXPECT_EQ(std::string(patterned.begin(), patterned.end()), std::string(plain.begin(), plain.end())) << "capacity " << capacity;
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
    // then the lengths about where the sum's 16-bit lanes are added up (every 1024 characters on
    // a 64-bit machine, 512 on a 32-bit one) up to the longest reply, with random bytes and with
    // 0xFF throughout (the most a lane takes). Each text once with its correct checksum and once
    // with one character changed.
    std::vector<int> lengths;
    for (int n = 0; n < 300; ++n) lengths.push_back(n);
    for (const int n : {511, 512, 513, 1023, 1024, 1025, 1031, 2048, 2055, 4089, 4090}) lengths.push_back(n);
    std::string text;
    unsigned seed = 12345;
    for (const int n : lengths) {
        for (int offset = 0; offset < 8; ++offset) {
            const bool all_ones = n > 300 && offset % 2 == 1;
            text.assign(static_cast<std::size_t>(offset), 'x');
            for (int i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                text.push_back(all_ones ? '\xFF' : static_cast<char>(seed >> 16));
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

// ---- Diagnostic lines ---------------------------------------------------------------------------

__attribute__((format(printf, 3, 4))) int line_of(char* out, std::size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = diagnostics::format_line(out, capacity, format, args);
    va_end(args);
    return n;
}

// Formats a line both ways, vsnprintf after the direct way on the same args (as diag does when the
// direct way declines): the direct way's text, or "-1" when it declined, and vsnprintf's.
__attribute__((format(printf, 2, 3))) std::pair<std::string, std::string> both_ways(std::size_t capacity, const char* format, ...) {
    std::vector<char> fast(capacity + 1, 'Q'), plain(4096, '\0');
    va_list args;
    va_start(args, format);
    const int n = diagnostics::format_line(fast.data(), capacity, format, args);
    const int wanted = std::vsnprintf(plain.data(), plain.size(), format, args);
    va_end(args);
    return {n < 0 ? std::string("-1") : std::string(fast.data(), static_cast<std::size_t>(n)),
            std::string(plain.data(), static_cast<std::size_t>(wanted))};
}

TEST(FastPaths, DiagnosticLinesAreWhatPrintfWrites) {
    const char* volatile none = nullptr;
    const std::pair<std::string, std::string> lines[] = {
        // The lines of an exchange, with the edge values of every conversion they use.
        both_ways(4096, "OWNID=%d\r\n", 1),
        both_ways(4096, "\r\n0560--TIME_OUT-DLY-%d-%d\r\n", INT_MIN, INT_MAX),
        both_ways(4096, "CMD_SERIAL=%02x CMD_TYPE=%04x\r\n", 0x5u, 0xD58Cu),
        both_ways(4096, "CMD_SERIAL=%02x CMD_TYPE=%04x\r\n", 0x1FFu, 0x12345u),  // wider than the width
        both_ways(4096, "timeBuf[0]=0x%02x %X %x %u\r\n", 0u, 0xABCDEFu, UINT_MAX, UINT_MAX),
        both_ways(4096, "TimeReadBuf233333=%ld %ld %lu\r\n", LONG_MIN, LONG_MAX, ULONG_MAX),
        both_ways(4096, "%05d|%03d|%010ld|%3d|%1d\r\n", -42, 7, -1L, -5, 12),
        both_ways(4096, "%d|%i|%ld|%05d|%9d|%990d\r\n", 0, 0, 0L, 0, 123, -5),  // zero has no sign; the widest widths
        both_ways(4096, "%c %c %c|%s|%s|100%%", 'A', 0xE9, 0, "so DataOut :text", none),
        both_ways(4096, "SET \xe8\xae\xbe\xe7\xbd\xae\r\n"),
    };
    for (const auto& [fast, plain] : lines) EXPECT_EQ(fast, plain);

    // What it does not write itself, it declines, and the C library writes the line.
    for (const auto& [fast, plain] :
         {both_ways(4096, "SET time_read=%f===\r\n", 1.5), both_ways(4096, "%5s|", "ab"), both_ways(4096, "%-3d|", 4),
          both_ways(4096, "%.2d|", 4), both_ways(4096, "%lld", 1LL), both_ways(4096, "%+d", 4), both_ways(4096, "%1000d", 4)}) {
        EXPECT_EQ(fast, "-1") << plain;
        EXPECT_FALSE(plain.empty());
    }
}

// A pattern's text next to snprintf's for the same format and arguments (the pattern checked the
// arguments against the format when it compiled).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <pattern::Text T, class... A>
std::pair<std::string, std::string> patterned(A... args) {
    char out[256];
    const char* const end = pattern::put<T>(out, args...);
    char plain[256];
    const int wanted = std::snprintf(plain, sizeof plain, T.text, args...);
    return {std::string(static_cast<const char*>(out), end), std::string(plain, static_cast<std::size_t>(wanted))};
}
#pragma GCC diagnostic pop

TEST(FastPaths, PatternsWriteWhatPrintfWrites) {
    const char* volatile none = nullptr;
    const std::pair<std::string, std::string> texts[] = {
        patterned<"OWNID=%d\r\n">(1),
        patterned<"\r\n0560--TIME_OUT-DLY-%d-%d\r\n">(INT_MIN, INT_MAX),
        patterned<"CMD_SERIAL=%02x CMD_TYPE=%04x\r\n">(0x5u, 0xD58Cu),
        patterned<"CMD_SERIAL=%02x CMD_TYPE=%04x\r\n">(0x1FFu, 0x12345u),  // wider than the width
        patterned<"%02x|%04X|%x|%X|%08x">(0u, 0xABCDEFu, UINT_MAX, 0u, 0xBEEFu),
        patterned<"%d|%d|%d|%d|%d|%d|%d|%d|%d">(0, 9, 10, 99, 100, 9999, 10000, -100000, 123456789),
        patterned<"%u|%u|%u|%u">(0u, 10u, 1000000000u, UINT_MAX),
        patterned<"%ld|%ld|%lu|%lx">(LONG_MIN, LONG_MAX, ULONG_MAX, ULONG_MAX),
        patterned<"%05d|%03d|%010ld|%3d|%1d|%4u|%6x">(-42, 7, -1L, -5, 12, 7u, 0xABu),
        patterned<"%3d|%2d|%4d|%03d">(-420, -10, -100, -10),  // a negative number as wide as its width, or wider
        patterned<"%c %c %c|%s|%s|100%%|%%%d%%">('A', 0xE9, 0, "so DataOut :text", none, 5),
        patterned<"SET \xe8\xae\xbe\xe7\xbd\xae\r\n">(),
        patterned<"">(),
    };
    for (const auto& [fast, plain] : texts) EXPECT_EQ(fast, plain);
}

TEST(FastPaths, DiagnosticLineThatDoesNotFitIsDeclined) {
    // "ab=12\r\n" is 7 characters: it takes 8 with its terminator, and nothing is cut short. A line
    // that ends in a conversion ("ab=12", a text's or a number's last character) fits as exactly.
    const struct {
        const char* line;
        int (*format)(char* out, std::size_t capacity);
    } lines[] = {
        {"ab=12\r\n", [](char* out, std::size_t capacity) { return line_of(out, capacity, "%s=%d\r\n", "ab", 12); }},
        {"ab=12", [](char* out, std::size_t capacity) { return line_of(out, capacity, "%s=%d", "ab", 12); }},
        {"12=ab", [](char* out, std::size_t capacity) { return line_of(out, capacity, "%d=%s", 12, "ab"); }},
    };
    for (const auto& l : lines) {
        const std::size_t length = std::strlen(l.line);
        for (std::size_t capacity = 0; capacity <= 10; ++capacity) {
            char out[16];
            std::memset(out, 'Q', sizeof out);
            const int n = l.format(out, capacity);
            if (capacity > length) {
                EXPECT_EQ(n, static_cast<int>(length)) << l.line << " " << capacity;
                EXPECT_STREQ(out, l.line) << capacity;
            } else {
                EXPECT_EQ(n, -1) << l.line << " " << capacity;
            }
            for (std::size_t i = capacity; i < sizeof out; ++i) EXPECT_EQ(out[i], 'Q') << capacity << " " << i;  // nothing past the bound
        }
    }
}

// ---- Settings -----------------------------------------------------------------------------------

// Sets (or with nullptr unsets) a variable for the test's length.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        set(value);
    }
    ~Variable() { set(had_ ? old_.c_str() : nullptr); }
    void set(const char* value) const {
        if (value == nullptr) {
            unsetenv(name_);
        } else {
            setenv(name_, value, 1);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string shown(const char* value) { return value == nullptr ? "(unset)" : value; }

// Both settings (log, request folder) as one exchange call reads them from this environment,
// and as getenv reads them there; the process's environment is put back after.
struct Readings {
    std::string got[2], want[2];
};
Readings both_settings_in(char** env) {
    using platform::Setting;
    char** const saved = environ;
    environ = env;
    Readings r;
    {
        const platform::ExchangeCall call;
        r.got[0] = shown(platform::setting(Setting::Log));
        r.got[1] = shown(platform::setting(Setting::RequestFolder));
    }
    r.want[0] = shown(std::getenv(platform::kLogVariable));
    r.want[1] = shown(std::getenv(platform::kRequestFolderVariable));
    environ = saved;
    return r;
}

TEST(FastPaths, SettingsAreWhatGetenvGivesAndHoldForTheCall) {
    using platform::Setting;
    Variable log(platform::kLogVariable, "off");
    Variable folder(platform::kRequestFolderVariable, nullptr);
    // Names that begin like the settings' are not taken for them.
    Variable longer("DRV0960_LOGGING", "not the log");
    Variable shorter("DRV0960_LO", "not the log either");
    Variable folder_like("DRV0960_REQUEST_DIRS", "/nowhere");

    for (const char* value : {"off", "", "/var/log/a b=c", static_cast<const char*>(nullptr)}) {
        log.set(value);
        for (const char* dir : {static_cast<const char*>(nullptr), "/srv/requests", ""}) {
            folder.set(dir);
            const platform::ExchangeCall call;
            EXPECT_EQ(shown(platform::setting(Setting::Log)), shown(std::getenv(platform::kLogVariable)));
            EXPECT_EQ(shown(platform::setting(Setting::RequestFolder)), shown(std::getenv(platform::kRequestFolderVariable)));
        }
    }

    // As getenv reads an environment it did not build: the first of two entries of one name, an
    // entry without its '=' passed over, names that differ from the settings' in their first
    // character after the common start only, and no environment at all.
    char bare[] = "DRV0960_REQUEST_DIR", one[] = "DRV0960_LOG=one", two[] = "DRV0960_LOG=two", dir[] = "DRV0960_REQUEST_DIR=/srv/b";
    char not_log[] = "DRV0960_XOG=not the log", not_dir[] = "DRV0960_XEQUEST_DIR=/not/the/folder";
    char* own[] = {bare, not_log, one, two, not_dir, dir, nullptr};
    for (char** env : {own, static_cast<char**>(nullptr)}) {
        const Readings r = both_settings_in(env);
        EXPECT_EQ(r.got[0], r.want[0]);
        EXPECT_EQ(r.got[1], r.want[1]);
    }

    // Environments of every length up to seven, each setting at every place (the pass takes the
    // entries two at a time, so the end falls on either of a pair), among entries that stop short
    // of the names' common start or end within it; each read is checked against getenv.
    for (std::size_t length = 0; length <= 7; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::vector<std::string> texts;
            for (std::size_t i = 0; i < length; ++i) {
                static const char* const kOthers[] = {"D", "DRV0960", "DRV0960_LO", "PATH=/bin", "DRV0960_REQUEST_DI=x"};
                texts.emplace_back(i == at ? "DRV0960_LOG=at" : i == length - 1 - at ? "DRV0960_REQUEST_DIR=/at" : kOthers[i % 5]);
            }
            std::vector<std::unique_ptr<char[]>> owned;  // each text in an array of its own size
            std::vector<char*> entries;
            for (const std::string& t : texts) {
                owned.emplace_back(new char[t.size() + 1]);
                std::memcpy(owned.back().get(), t.c_str(), t.size() + 1);
                entries.push_back(owned.back().get());
            }
            entries.push_back(nullptr);
            const Readings r = both_settings_in(entries.data());
            EXPECT_EQ(r.got[0], r.want[0]) << length << " entries, the log's at " << at;
            EXPECT_EQ(r.got[1], r.want[1]) << length << " entries, the folder's at " << length - 1 - at;
        }
    }

    // Every way of changing the environment between two calls is seen by the next: setenv
    // (a new entry, a value replaced), putenv (an own string, then changed where it lies),
    // unsetenv and clearenv.
    {
        const auto log_of_a_call = [] {
            const platform::ExchangeCall call;
            return shown(platform::setting(Setting::Log));
        };
        std::vector<std::pair<std::string, std::string>> kept;  // the environment, put back after
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos) kept.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        unsetenv(platform::kLogVariable);
        EXPECT_EQ(log_of_a_call(), "(unset)");
        setenv(platform::kLogVariable, "set", 1);
        EXPECT_EQ(log_of_a_call(), "set");
        setenv(platform::kLogVariable, "replaced", 1);
        EXPECT_EQ(log_of_a_call(), "replaced");
        static char put[] = "DRV0960_LOG=put";
        putenv(put);
        EXPECT_EQ(log_of_a_call(), "put");
        put[12] = 'c';  // "DRV0960_LOG=cut"
        EXPECT_EQ(log_of_a_call(), "cut");
        unsetenv(platform::kLogVariable);
        EXPECT_EQ(log_of_a_call(), "(unset)");
        setenv(platform::kLogVariable, "again", 1);
        EXPECT_EQ(log_of_a_call(), "again");
        clearenv();
        EXPECT_EQ(log_of_a_call(), "(unset)");
        for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
        EXPECT_EQ(log_of_a_call(), shown(std::getenv(platform::kLogVariable)));
    }

    // Within a call the values of its first look hold; the next call, and any look outside a
    // call, sees the change.
    log.set("first");
    std::uint32_t first_call = 0;
    {
        const platform::ExchangeCall call;
        first_call = platform::exchange_call();
        EXPECT_NE(first_call, 0u);
        EXPECT_EQ(shown(platform::setting(Setting::Log)), "first");
        log.set("second");
        EXPECT_EQ(shown(platform::setting(Setting::Log)), "first");
        {
            const platform::ExchangeCall inner;  // a nested call is part of the outer one
            EXPECT_EQ(platform::exchange_call(), first_call);
            EXPECT_EQ(shown(platform::setting(Setting::Log)), "first");
        }
    }
    EXPECT_EQ(platform::exchange_call(), 0u);
    EXPECT_EQ(shown(platform::setting(Setting::Log)), "second");
    {
        const platform::ExchangeCall call;
        EXPECT_NE(platform::exchange_call(), first_call);
        EXPECT_EQ(shown(platform::setting(Setting::Log)), "second");
    }
}

}  // namespace
