#include "files/trusted_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostics/diagnostics.h"

namespace files {

namespace {

struct Token {
    const char* text;
    std::size_t length;
};

bool separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; }

// A decimal id of at most 10 digits that fits 32 bits.
bool numeric_id(const Token& t, std::uint32_t* out) {
    if (t.length == 0 || t.length > 10) return false;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < t.length; ++i) {
        if (t.text[i] < '0' || t.text[i] > '9') return false;
        n = n * 10 + static_cast<unsigned>(t.text[i] - '0');
    }
    if (n > UINT32_MAX) return false;
    *out = static_cast<std::uint32_t>(n);
    return true;
}

// One line of the user database, "name:password:uid:...": the name's length and the uid.
bool parse_user_line(const char* line, std::size_t length, std::size_t* name_length, std::uint32_t* uid) {
    const char* end = line + length;
    const char* first = static_cast<const char*>(std::memchr(line, ':', length));
    if (first == nullptr) return false;
    const char* second = static_cast<const char*>(std::memchr(first + 1, ':', static_cast<std::size_t>(end - first - 1)));
    if (second == nullptr) return false;
    const char* third = static_cast<const char*>(std::memchr(second + 1, ':', static_cast<std::size_t>(end - second - 1)));
    if (third == nullptr) third = end;
    *name_length = static_cast<std::size_t>(first - line);
    return numeric_id({second + 1, static_cast<std::size_t>(third - second - 1)}, uid);
}

// The entries of a setting, one after another, read where the setting lies.
class Entries {
public:
    explicit Entries(const char* setting) : p_(setting) {}
    bool next(Token* out) {
        while (*p_ != '\0' && separator(*p_)) ++p_;
        if (*p_ == '\0') return false;
        const char* start = p_;
        while (*p_ != '\0' && !separator(*p_)) ++p_;
        *out = {start, static_cast<std::size_t>(p_ - start)};
        return true;
    }

private:
    const char* p_;
};

// One bit per entry that counts: set once the entry names its id.
struct Resolved {
    std::uint8_t bits[(kMaxWriters + 7) / 8] = {};
    bool operator[](std::size_t i) const { return (bits[i / 8] >> (i % 8) & 1u) != 0; }
    void set(std::size_t i) { bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | 1u << (i % 8)); }
};

// The setting whose surplus entries were last said, as a 64-bit FNV-1a fingerprint.
bool g_surplus_said = false;
std::uint64_t g_surplus_fingerprint = 0;

std::uint64_t fingerprint(const char* text) {
    std::uint64_t h = 14695981039346656037ull;
    for (; *text != '\0'; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    return h;
}

void say_surplus_once(const char* setting, std::size_t entries) {
    const std::uint64_t print = fingerprint(setting);
    if (g_surplus_said && g_surplus_fingerprint == print) return;
    g_surplus_said = true;
    g_surplus_fingerprint = print;
    diagnostics::diag("\r\n%s: %u entries, only the first %u count\r\n", kRequestWritersVariable, static_cast<unsigned>(entries),
                      static_cast<unsigned>(kMaxWriters));
}

// Gives the names among the setting's first kMaxWriters entries (resolved[i] false) their ids,
// appended to ids at count, in one pass over the user database. Lines longer than the line
// buffer are skipped; no allocation.
void resolve_names(const char* setting, Resolved& resolved, std::uint32_t* ids, std::uint16_t* count) {
    const int fd = open(kUserDatabase, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    char chunk[512];
    char line[kUserLineSize];
    std::size_t used = 0;
    bool overlong = false;
    auto take_line = [&] {
        std::size_t name_length = 0;
        std::uint32_t uid = 0;
        if (!overlong && parse_user_line(line, used, &name_length, &uid)) {
            Entries entries(setting);
            Token t{};
            for (std::size_t i = 0; i < kMaxWriters && entries.next(&t); ++i) {
                if (!resolved[i] && t.length == name_length && std::memcmp(t.text, line, name_length) == 0) {
                    ids[(*count)++] = uid;
                    resolved.set(i);
                }
            }
        }
        used = 0;
        overlong = false;
    };
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;  // interrupted by a signal: read on
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                take_line();
            } else if (used < sizeof line) {
                line[used++] = chunk[i];
            } else {
                overlong = true;
            }
        }
    }
    if (used != 0) take_line();
    close(fd);
}

}  // namespace

void TrustedWriters::read_setting() {
    read_ = true;
    const char* setting = std::getenv(kRequestWritersVariable);
    if (setting == nullptr) return;

    Resolved resolved;
    bool names = false;
    std::size_t entries = 0;
    Entries all(setting);
    for (Token t{}; all.next(&t); ++entries) {
        if (entries >= kMaxWriters) continue;  // counted, to be said, but not trusted
        std::uint32_t id = 0;
        if (numeric_id(t, &id)) {
            ids_[count_++] = id;
            resolved.set(entries);
        } else {
            names = true;
        }
    }
    if (names) resolve_names(setting, resolved, ids_, &count_);
    if (entries > kMaxWriters) say_surplus_once(setting, entries);
}

bool TrustedWriters::admits(std::uint32_t owner) {
    if (owner == 0 || owner == geteuid()) return true;
    if (!read_) read_setting();
    for (std::uint16_t i = 0; i < count_; ++i) {
        if (ids_[i] == owner) return true;
    }
    return false;
}

}  // namespace files
