/*
 * Turns raw bytes into printable text through one shared routine, escape_into, which handles a
 * byte at a time. The two public functions differ only in which spaces they let through.
 */
#include "hostsim/escape.h"

#include <cstdio>

namespace hostsim {

namespace {

void escape_into(std::string& out, unsigned char c, bool keep_space) {
    switch (c) {
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        // The backslash is doubled so that a literal one cannot be mistaken for the start of an
        // escape.
        case '\\': out += "\\\\"; return;
        default: break;
    }
    if ((c > 0x20 && c < 0x7F) || (c == ' ' && keep_space)) {
        out += static_cast<char>(c);
        return;
    }
    // Room for four characters and the terminating NUL: byte 0x07 becomes \x07.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

}  // namespace

std::string escape_bytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) escape_into(out, static_cast<unsigned char>(c), false);
    return out;
}

std::string escape_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Spaces at either end are escaped so that they stay visible: "a b " becomes "a b\x20".
        const bool edge = i == 0 || i + 1 == text.size();
        escape_into(out, static_cast<unsigned char>(text[i]), !edge);
    }
    return out;
}

}  // namespace hostsim
