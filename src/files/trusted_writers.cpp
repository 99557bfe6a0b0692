#include "files/trusted_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// Resolves the names among tokens (resolved[i] false) in one pass over the user database.
// Lines longer than the line buffer are skipped; no allocation.
void resolve_names(const Token* tokens, std::size_t count, bool* resolved, std::uint32_t* ids) {
    const int fd = open(kUserDatabase, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    char chunk[512];
    char line[256];
    std::size_t used = 0;
    bool overlong = false;
    auto take_line = [&] {
        std::size_t name_length = 0;
        std::uint32_t uid = 0;
        if (!overlong && parse_user_line(line, used, &name_length, &uid)) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!resolved[i] && tokens[i].length == name_length && std::memcmp(tokens[i].text, line, name_length) == 0) {
                    ids[i] = uid;
                    resolved[i] = true;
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
    if (setting == nullptr || strnlen(setting, kMaxWritersLength + 1) > kMaxWritersLength) return;

    Token tokens[kMaxWriters];
    std::size_t count = 0;
    for (const char* p = setting; *p != '\0' && count < kMaxWriters;) {
        if (separator(*p)) {
            ++p;
            continue;
        }
        const char* start = p;
        while (*p != '\0' && !separator(*p)) ++p;
        tokens[count++] = {start, static_cast<std::size_t>(p - start)};
    }
    bool resolved[kMaxWriters] = {};
    std::uint32_t ids[kMaxWriters] = {};
    bool names = false;
    for (std::size_t i = 0; i < count; ++i) {
        resolved[i] = numeric_id(tokens[i], &ids[i]);
        names = names || !resolved[i];
    }
    if (names) resolve_names(tokens, count, resolved, ids);
    for (std::size_t i = 0; i < count; ++i) {
        if (resolved[i]) ids_[count_++] = ids[i];
    }
}

bool TrustedWriters::admits(std::uint32_t owner) {
    if (owner == 0 || owner == geteuid()) return true;
    if (!read_) read_setting();
    for (std::uint8_t i = 0; i < count_; ++i) {
        if (ids_[i] == owner) return true;
    }
    return false;
}

}  // namespace files
