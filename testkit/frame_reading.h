// A frame taken apart field by field, with a verdict per field, and the same made readable for a
// trace: how devsim reads a request and how hostsim shows what went over the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

// Nothing here throws; fields that are missing stay empty and `well_formed` is false.
struct ParsedFrame {
    std::string leading;   // bytes before "~"
    std::string trailing;  // bytes after the CR
    bool has_soi = false;
    bool has_eoi = false;
    std::optional<std::uint8_t> ver, adr, cid1, cid2;  // cid2 holds RTN in a reply
    std::optional<std::uint16_t> length;
    unsigned lenid = 0;
    bool lchksum_ok = false;
    bool lenid_matches = false;  // LENID equals the number of INFO characters present
    std::string info_chars;      // INFO as received
    std::string info;            // INFO decoded (a space counts as "0")
    bool info_hex_ok = false;
    bool spaces = false;
    std::optional<std::uint16_t> checksum;  // as received
    std::uint16_t checksum_expected = 0;
    bool checksum_ok = false;
    bool checksum_lower = false;  // received in lower-case letters
    std::size_t frame_chars = 0;  // "~" to CR inclusive
    bool well_formed() const {
        return has_soi && has_eoi && ver && adr && cid1 && cid2 && length && lchksum_ok && lenid_matches && info_hex_ok && checksum_ok;
    }
};

ParsedFrame parse_frame(std::string_view wire);

// Field-by-field description of a frame for a trace ("request" names CID2, "reply" names RTN).
std::string annotate(const ParsedFrame& f, bool reply);

// The wire bytes made printable: CR as <CR>, LF as <LF>, other control bytes as <xx>.
std::string printable(std::string_view wire);

}  // namespace testkit
