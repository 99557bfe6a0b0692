/*
 * Takes a frame apart into fields with a verdict on each, and turns the result or raw bytes into
 * text for a trace. parse_frame finds the ~ and the next CR, decodes the header at fixed offsets,
 * then INFO, then compares the received checksum with a computed one. A bad field does not stop
 * it, so one fault does not hide the others. annotate works from the finished ParsedFrame and
 * repeats its verdicts without checking the bytes again.
 */
#include "testkit/frame_reading.h"

#include <cstdarg>
#include <cstdio>

#include "testkit/frame.h"

namespace testkit {

namespace {

int nibble(char c) {
    if (c == ' ') return 0;  // the plug-in reads a space as "0"
    return hex_value(c);
}

std::optional<unsigned> hex_at(std::string_view s, std::size_t at, std::size_t digits) {
    // A field that runs past the end counts as missing: LENGTH at offset 8 needs a body of at
    // least 12 characters.
    if (at + digits > s.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int n = nibble(s[at + i]);
        if (n < 0 || s[at + i] == ' ') return std::nullopt;  // header fields carry no spaces
        v = v << 4 | static_cast<unsigned>(n);
    }
    return v;
}

}  // namespace

ParsedFrame parse_frame(std::string_view wire) {
    ParsedFrame f;
    const std::size_t soi = wire.find('~');
    if (soi == std::string_view::npos) {
        f.leading = std::string(wire);
        return f;
    }
    f.has_soi = true;
    f.leading = std::string(wire.substr(0, soi));
    // The search starts at the ~, so a CR among the bytes before it is not mistaken for the end of
    // the frame.
    const std::size_t eoi = wire.find('\r', soi);
    f.has_eoi = eoi != std::string_view::npos;
    // The body excludes both ~ and CR, so its offsets are one less than kVerAt and its neighbours:
    // VER is at 0, LENGTH at 8. Without a CR it runs to the end of the input.
    const std::string_view body = wire.substr(soi + 1, f.has_eoi ? eoi - soi - 1 : std::string_view::npos);
    if (f.has_eoi) {
        f.trailing = std::string(wire.substr(eoi + 1));
        f.frame_chars = eoi - soi + 1;
    } else {
        f.frame_chars = wire.size() - soi;
    }

    auto field = [&](std::size_t at) -> std::optional<std::uint8_t> {
        const auto v = hex_at(body, at, 2);
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>(*v);
    };
    f.ver = field(0);
    f.adr = field(2);
    f.cid1 = field(4);
    f.cid2 = field(6);
    if (const auto len = hex_at(body, 8, 4)) {
        f.length = static_cast<std::uint16_t>(*len);
        f.lenid = *len & 0xFFFu;
        // Both words share the same low 12 bits, so this comparison can fail only in the check
        // digit.
        f.lchksum_ok = length_word(f.lenid) == *len;
    }
    if (body.size() < 12) return f;

    // INFO runs from character 12 of the body to the four CHKSUM characters before the CR.
    const std::size_t info_end = body.size() >= 16 ? body.size() - 4 : 12;
    // A body of 20 characters gives INFO 12 to 15, two bytes. With 12 to 15 characters there is no
    // room for a checksum, and INFO stays empty. Without a CR the last four characters are still
    // held back from INFO.
    f.info_chars = std::string(body.substr(12, info_end - 12));
    f.lenid_matches = f.length && f.lenid == f.info_chars.size();
    // An odd count fails here; the loop below then leaves the last character undecoded, though
    // info_chars keeps it.
    f.info_hex_ok = f.info_chars.size() % 2 == 0;
    for (std::size_t i = 0; i + 1 < f.info_chars.size(); i += 2) {
        const int hi = nibble(f.info_chars[i]);
        const int lo = nibble(f.info_chars[i + 1]);
        if (hi < 0 || lo < 0) f.info_hex_ok = false;
        if (f.info_chars[i] == ' ' || f.info_chars[i + 1] == ' ') f.spaces = true;
        // A bad digit becomes 0 instead of being dropped, so later bytes keep their positions in
        // info.
        f.info += static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    // Without a CR the frame may be cut anywhere, and its last four characters need not be the
    // checksum.
    if (body.size() >= 16 && f.has_eoi) {
        const std::string_view sum = body.substr(body.size() - 4);
        f.checksum_expected = checksum_of(body.substr(0, body.size() - 4));
        const std::string upper = hex_word(f.checksum_expected);
        std::string lower = upper;
        for (char& c : lower)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c + 0x20);
        bool has_lower = false;
        for (const char c : sum) has_lower = has_lower || (c >= 'a' && c <= 'f');
        if (const auto v = hex_at(sum, 0, 4)) f.checksum = static_cast<std::uint16_t>(*v);
        // The characters are compared, not the value: for a computed FA3C both FA3C and fa3c pass,
        // while Fa3c fails even though f.checksum holds the same number.
        f.checksum_ok = sum == upper || sum == lower;
        f.checksum_lower = has_lower;
    }
    return f;
}

std::string printable(std::string_view wire) {
    std::string out;
    for (const char c : wire) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "<CR>";
        } else if (c == '\n') {
            out += "<LF>";
        } else if (b < 0x20 || b > 0x7E) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// One formatted line piece appended to out (at most 159 characters of it).
__attribute__((format(printf, 2, 3))) void append_format(std::string& out, const char* format, ...) {
    char buf[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

}  // namespace

std::string annotate(const ParsedFrame& f, bool reply) {
    std::string out;
    if (!f.leading.empty()) append_format(out, "  before SOI: %zu byte(s) %s\n", f.leading.size(), printable(f.leading).c_str());
    // Without a ~ the parser filled in nothing but leading, so there are no fields to show.
    if (!f.has_soi) {
        out += "  no SOI: not a frame\n";
        return out;
    }
    auto hexfield = [&](const char* name, const std::optional<std::uint8_t>& v) {
        if (v) {
            append_format(out, "  %-6s %02X\n", name, *v);
        } else {
            append_format(out, "  %-6s (missing or not hex)\n", name);
        }
    };
    out += "  SOI    ~\n";
    hexfield("VER", f.ver);
    hexfield("ADR", f.adr);
    hexfield("CID1", f.cid1);
    hexfield(reply ? "RTN" : "CID2", f.cid2);
    if (f.length) {
        // A length word of B014 prints as LENID 014 = 20 chars, LCHKSUM B.
        append_format(out, "  LENGTH %04X  LENID %03X = %u chars (%s), LCHKSUM %X %s\n", *f.length, f.lenid, f.lenid,
                      f.lenid_matches ? "matches INFO" : "INFO differs", static_cast<unsigned>(*f.length >> 12),
                      f.lchksum_ok ? "ok" : "WRONG");
    } else {
        out += "  LENGTH (missing or not hex)\n";
    }
    append_format(out, "  INFO   %zu byte(s)%s%s\n", f.info.size(), f.spaces ? ", spaces read as 0" : "", f.info_hex_ok ? "" : ", NOT HEX");
    // Rows hold 32 bytes, so 40 bytes give rows of 32 and 8. The inner test puts spaces between
    // bytes of the same row, leaving none at its end.
    for (std::size_t i = 0; i < f.info.size(); i += 32) {
        out += "         ";
        for (std::size_t j = i; j < f.info.size() && j < i + 32; ++j) {
            append_format(out, "%02X", static_cast<unsigned char>(f.info[j]));
            if (j + 1 < f.info.size() && j + 1 < i + 32) out += ' ';
        }
        out += '\n';
    }
    if (f.checksum) {
        append_format(out, "  CHKSUM %04X %s%s (computed %04X)\n", *f.checksum, f.checksum_ok ? "ok" : "WRONG",
                      f.checksum_lower ? ", lower case" : "", f.checksum_expected);
    } else {
        // parse_frame leaves the checksum unset whenever the CR is missing, hence the separate
        // wording for a frame cut short.
        out += f.has_eoi ? "  CHKSUM (missing or not hex)\n" : "  CHKSUM (frame cut short)\n";
    }
    out += f.has_eoi ? "  EOI    CR\n" : "  EOI    missing\n";
    if (!f.trailing.empty()) append_format(out, "  after EOI: %zu byte(s) %s\n", f.trailing.size(), printable(f.trailing).c_str());
    return out;
}

}  // namespace testkit
