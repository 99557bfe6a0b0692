#include "analyser/families.h"

#include <cstddef>
#include <cstdint>

#include "host/device_block.h"
#include "diagnostics/diagnostics.h"
#include "protocol/frame_positions.h"

namespace analyser::read_back {

namespace {

// Both replies are read by the read-back rule: a byte that is not wholly below the receive length
// counts as 0 (what the cleared receive area holds there), so a short reply gives empty texts and
// zero numbers for what it does not hold.

constexpr const char kMasked[] = "***";

// The text and its console copy, built side by side piece by piece.
struct TwoTexts {
    TextBuilder& text;
    TextBuilder& console;

    void label(const char* name) {
        text.assign("%s", name);
        console.assign("%s", name);
    }
    void piece(const char* key, const char* value, bool password) {
        text.append("%s:%s;", key, value);
        console.append("%s:%s;", key, password ? kMasked : value);
    }
    void numbered_piece(const char* key, int number, const char* value) {
        text.append("%s%d:%s;", key, number, value);
        console.append("%s%d:%s;", key, number, value);
    }
};

// ---- Network configuration (NetworkReadBack) ---------------------------------------------------
//
//   ~  10 01 D5 00 8260  C0A80001 1F90  C0A80002 1F91  0A000001  3030617A00..  3031..  ...   CHKSUM CR
//   0  1  3  5  7  9     13       21    25       33    37        45            85      125   621
//                        |        |     |        |     |         |             `-- VPN0PSWR (20 bytes)
//                        |        |     |        |     |         `-- VPN0USER (20 bytes): "az"
//                        |        |     |        |     `-- VPN0IP 10.0.0.1
//                        |        |     |        `-- DATAPORT1 8081
//                        |        |     `-- DATAIP1 192.168.0.2
//                        |        `-- DATAPORT0: high x 256 + low = 8080
//                        `-- DATAIP0: four decimal bytes, 192.168.0.1
//
// Texts are trimmed: zero bytes are dropped wherever they stand, "0" characters until the first
// other byte. The pieces lie back to back from 13 to 620, with four unread bytes at 213.

enum class Kind { Address, Port, Byte, Text, Unread };

struct NetworkPiece {
    const char* key;
    std::size_t at;  // character position of the first byte
    Kind kind;
    std::size_t bytes;  // bytes the piece occupies in the reply
    bool password;
};

// clang-format off
constexpr NetworkPiece kNetwork[] = {
    // key            at   kind           bytes  password
    {"DATAIP0",       13,  Kind::Address, 4,     false},
    {"DATAPORT0",     21,  Kind::Port,    2,     false},
    {"DATAIP1",       25,  Kind::Address, 4,     false},
    {"DATAPORT1",     33,  Kind::Port,    2,     false},
    {"VPN0IP",        37,  Kind::Address, 4,     false},
    {"VPN0USER",      45,  Kind::Text,    20,    false},
    {"VPN0PSWR",      85,  Kind::Text,    20,    true},
    {"VPN1IP",        125, Kind::Address, 4,     false},
    {"VPN1USER",      133, Kind::Text,    20,    false},
    {"VPN1PSWR",      173, Kind::Text,    20,    true},
    {nullptr,         213, Kind::Unread,  4,     false},
    {"NETTYPE",       221, Kind::Byte,    1,     false},
    {"APNNAME",       223, Kind::Text,    20,    false},
    {"APNUSER",       263, Kind::Text,    20,    false},
    {"APNPSWR",       303, Kind::Text,    20,    true},
    {"SOIP",          343, Kind::Address, 4,     false},
    {"SOPORT",        351, Kind::Port,    2,     false},
    {"DATAIP2",       355, Kind::Address, 4,     false},
    {"DATAPORT2",     363, Kind::Port,    2,     false},
    {"VPN2IP",        367, Kind::Address, 4,     false},
    {"VPN2USER",      375, Kind::Text,    20,    false},
    {"VPN2PSWR",      415, Kind::Text,    20,    true},
    {"FSUVPNIP",      455, Kind::Address, 4,     false},
    {"FSUPUBLICIP",   463, Kind::Address, 4,     false},
    {"MODULE",        471, Kind::Text,    30,    false},
    {"MODULEMAC",     531, Kind::Text,    20,    false},
    {"SIM",           571, Kind::Text,    20,    false},
    {"OPERATER",      611, Kind::Byte,    1,     false},
    {"SIGNAL",        613, Kind::Byte,    1,     false},
    {"FORMAT",        615, Kind::Byte,    1,     false},
    {"REGISTER",      617, Kind::Byte,    1,     false},
    {"REGISTER4G",    619, Kind::Byte,    1,     false},
};
// clang-format on

constexpr std::size_t kLongestNetworkText = 30;

constexpr bool back_to_back(const NetworkPiece* pieces, std::size_t count, std::size_t end) {
    std::size_t at = protocol::kInfoStart;
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].at != at) return false;
        if (pieces[i].kind == Kind::Text && pieces[i].bytes > kLongestNetworkText) return false;
        at += 2 * pieces[i].bytes;
    }
    return at == end;
}
static_assert(back_to_back(kNetwork, sizeof kNetwork / sizeof kNetwork[0], 621), "network pieces must tile positions 13 to 620");

// The field's bytes without zero bytes and without leading "0" characters.
void trimmed(const Reply& reply, std::size_t at, std::size_t bytes, char* out) {
    std::size_t n = 0;
    bool started = false;
    for (std::size_t j = 0; j < bytes; ++j) {
        const std::uint8_t b = reply.zero_padded_byte(at + 2 * j);
        if (b == 0) continue;
        if (b == '0' && !started) continue;
        started = true;
        out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
}

// ---- Station information (StationReadBack) -----------------------------------------------------
//
//   ~  10 01 D5 00 6640  <JFID 30> <ZHANZHIID 30> <ZHANZHINAME 50> <JFNAME 50> <SCUSER 20> <SCPSW 20>
//   0  1  3  5  7  9     13        73             133              233         333         373
//
//        <DEVID1 30> <DEVID2 30> ... <DEVID20 30>   CHKSUM CR
//        413         473             1553           1613
//
// Each field is the text of its bytes up to the first zero byte (all of them when none is), copied
// as it is.

struct StationField {
    const char* key;
    std::size_t bytes;
    bool password;
};

constexpr StationField kStation[] = {
    {"JFID", 30, false},   {"ZHANZHIID", 30, false}, {"ZHANZHINAME", 50, false},
    {"JFNAME", 50, false}, {"SCUSER", 20, false},    {"SCPSW", 20, true},
};
constexpr int kDevices = 20;  // numbered 1 to 20
constexpr std::size_t kDeviceBytes = 30;
constexpr std::size_t kLongestStationText = 50;

constexpr bool fits(const StationField* fields, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (fields[i].bytes > kLongestStationText) return false;
    return kDeviceBytes <= kLongestStationText;
}
static_assert(fits(kStation, sizeof kStation / sizeof kStation[0]), "a station field outgrows its buffer");

// Copies the field's bytes up to the first zero byte; returns the characters the field occupies.
std::size_t station_text(const Reply& reply, std::size_t offset, std::size_t bytes, char* out) {
    reply.zero_padded_text(protocol::kInfoStart + offset, bytes, out);
    return 2 * bytes;
}

}  // namespace

void read::network(const ReplyContext& context) {
    char console_buffer[host::kResultTextSize];
    TextBuilder console(console_buffer, sizeof console_buffer);
    TwoTexts out{context.text, console};
    out.label("NETWORKSET:");
    const Reply& r = context.reply;
    for (const NetworkPiece& p : kNetwork) {
        char value[kLongestNetworkText + 1];
        TextBuilder number(value, sizeof value);
        switch (p.kind) {
            case Kind::Unread: continue;
            case Kind::Address:
                number.assign("%d.%d.%d.%d", r.zero_padded_byte(p.at), r.zero_padded_byte(p.at + 2), r.zero_padded_byte(p.at + 4),
                              r.zero_padded_byte(p.at + 6));
                break;
            case Kind::Port: number.assign("%d", r.zero_padded_byte(p.at) * 256 + r.zero_padded_byte(p.at + 2)); break;
            case Kind::Byte: number.assign("%d", r.zero_padded_byte(p.at)); break;
            case Kind::Text: trimmed(r, p.at, p.bytes, value); break;
        }
        out.piece(p.key, value, p.password);
    }
    diagnostics::diag("so DataOut :%s\r\n", console.c_str());
}

void read::station(const ReplyContext& context) {
    char console_buffer[host::kResultTextSize];
    TextBuilder console(console_buffer, sizeof console_buffer);
    TwoTexts out{context.text, console};
    out.label("STATIONINFO:");
    std::size_t offset = 0;
    char value[kLongestStationText + 1];
    for (const StationField& f : kStation) {
        offset += station_text(context.reply, offset, f.bytes, value);
        out.piece(f.key, value, f.password);
    }
    for (int k = 1; k <= kDevices; ++k) {
        offset += station_text(context.reply, offset, kDeviceBytes, value);
        out.numbered_piece("DEVID", k, value);
    }
    diagnostics::diag("so DataOut :%s\r\n", console.c_str());
}

}  // namespace analyser::read_back
