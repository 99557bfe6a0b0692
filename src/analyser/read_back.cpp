#include "analyser/families.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host/device_block.h"
#include "diagnostics/diagnostics.h"
#include "protocol/frame_positions.h"

// The configuration read-back: the device's network configuration and station description,
// turned into texts for the host, each taken by the configuration block only. The console copy of
// each text shows every password as three asterisks; resultText keeps them.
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
        text.assign<"%s">(name);
        console.assign<"%s">(name);
    }
    void piece(const char* key, const char* value, bool password) {
        text.append<"%s:%s;">(key, value);
        console.append<"%s:%s;">(key, password ? kMasked : value);
    }
    void numbered_piece(const char* key, int number, const char* value) {
        text.append<"%s%d:%s;">(key, number, value);
        console.append<"%s%d:%s;">(key, number, value);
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

// ---- The pieces of both texts --------------------------------------------------------------
//
// Address: four decimal bytes; Port: high x 256 + low; Byte: one decimal byte; Trimmed: a text
// without zero bytes and leading "0" characters; Copied: a text up to its first zero byte, as it
// is; Unread: bytes that are not looked at.
enum class Kind { Address, Port, Byte, Trimmed, Copied, Unread };

struct Piece {
    protocol::Command reply;
    const char* key;
    std::size_t at;  // character position of the first byte
    Kind kind;
    std::size_t bytes;  // bytes the piece occupies in the reply
    bool password;
    int numbered = 0;  // pieces key1, key2, ... of `bytes` each, back to back; 0: one piece named key
};

constexpr Piece network(const char* key, std::size_t at, Kind kind, std::size_t bytes, bool password = false) {
    return {protocol::Command::NetworkReadBack, key, at, kind, bytes, password};
}
constexpr Piece station(const char* key, std::size_t at, std::size_t bytes, bool password = false, int numbered = 0) {
    return {protocol::Command::StationReadBack, key, at, Kind::Copied, bytes, password, numbered};
}

// clang-format off
constexpr Piece kPieces[] = {
    // NetworkReadBack: key, at, kind, bytes, password
    network("DATAIP0",      13,  Kind::Address, 4),
    network("DATAPORT0",    21,  Kind::Port,    2),
    network("DATAIP1",      25,  Kind::Address, 4),
    network("DATAPORT1",    33,  Kind::Port,    2),
    network("VPN0IP",       37,  Kind::Address, 4),
    network("VPN0USER",     45,  Kind::Trimmed, 20),
    network("VPN0PSWR",     85,  Kind::Trimmed, 20, true),
    network("VPN1IP",       125, Kind::Address, 4),
    network("VPN1USER",     133, Kind::Trimmed, 20),
    network("VPN1PSWR",     173, Kind::Trimmed, 20, true),
    network(nullptr,        213, Kind::Unread,  4),
    network("NETTYPE",      221, Kind::Byte,    1),
    network("APNNAME",      223, Kind::Trimmed, 20),
    network("APNUSER",      263, Kind::Trimmed, 20),
    network("APNPSWR",      303, Kind::Trimmed, 20, true),
    network("SOIP",         343, Kind::Address, 4),
    network("SOPORT",       351, Kind::Port,    2),
    network("DATAIP2",      355, Kind::Address, 4),
    network("DATAPORT2",    363, Kind::Port,    2),
    network("VPN2IP",       367, Kind::Address, 4),
    network("VPN2USER",     375, Kind::Trimmed, 20),
    network("VPN2PSWR",     415, Kind::Trimmed, 20, true),
    network("FSUVPNIP",     455, Kind::Address, 4),
    network("FSUPUBLICIP",  463, Kind::Address, 4),
    network("MODULE",       471, Kind::Trimmed, 30),
    network("MODULEMAC",    531, Kind::Trimmed, 20),
    network("SIM",          571, Kind::Trimmed, 20),
    network("OPERATER",     611, Kind::Byte,    1),
    network("SIGNAL",       613, Kind::Byte,    1),
    network("FORMAT",       615, Kind::Byte,    1),
    network("REGISTER",     617, Kind::Byte,    1),
    network("REGISTER4G",   619, Kind::Byte,    1),
    // StationReadBack: key, at, bytes, password, numbered
    station("JFID",         13,  30),
    station("ZHANZHIID",    73,  30),
    station("ZHANZHINAME",  133, 50),
    station("JFNAME",       233, 50),
    station("SCUSER",       333, 20),
    station("SCPSW",        373, 20, true),
    station("DEVID",        413, 30, false, 20),  // DEVID1 to DEVID20
};
// clang-format on

constexpr std::size_t kLongestText = 50;
constexpr std::size_t kLongestNetworkText = 30;

// A reply's pieces tile its positions from 13 to `end` in order, and no text outgrows its buffer.
constexpr bool back_to_back(protocol::Command reply, std::size_t end) {
    std::size_t at = protocol::kInfoStart;
    for (const Piece& p : kPieces) {
        if (p.reply != reply) continue;
        if (p.at != at) return false;
        if ((p.kind == Kind::Trimmed || p.kind == Kind::Copied) && p.bytes > kLongestText) return false;
        at += 2 * p.bytes * static_cast<std::size_t>(p.numbered == 0 ? 1 : p.numbered);
    }
    return at == end;
}
static_assert(back_to_back(protocol::Command::NetworkReadBack, 621), "network pieces must tile positions 13 to 620");
static_assert(back_to_back(protocol::Command::StationReadBack, 1613), "station pieces must tile positions 13 to 1612");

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

// The pieces of one reply: a contiguous run of the table.
struct Pieces {
    const Piece* first;
    const Piece* last;
    constexpr const Piece* begin() const { return first; }
    constexpr const Piece* end() const { return last; }
};
constexpr Pieces pieces_of(protocol::Command reply) {
    const Piece* first = std::begin(kPieces);
    while (first != std::end(kPieces) && first->reply != reply) ++first;
    const Piece* last = first;
    while (last != std::end(kPieces) && last->reply == reply) ++last;
    return {first, last};
}
constexpr Pieces kNetwork = pieces_of(protocol::Command::NetworkReadBack);
constexpr Pieces kStation = pieces_of(protocol::Command::StationReadBack);

// Every station piece is a text copied as it is.
constexpr bool all_copied(Pieces pieces) {
    for (const Piece& p : pieces)
        if (p.kind != Kind::Copied) return false;
    return true;
}
static_assert(all_copied(kStation), "the station read-back holds texts only");
constexpr bool network_texts_fit() {
    for (const Piece& p : kNetwork)
        if ((p.kind == Kind::Trimmed || p.kind == Kind::Copied) && p.bytes > kLongestNetworkText) return false;
    return true;
}
static_assert(network_texts_fit(), "a network text outgrows its buffer");
// The station's named fields, then its numbered device identifiers.
constexpr const Piece& kDevices = *(kStation.last - 1);
constexpr Pieces kStationFields{kStation.first, &kDevices};
constexpr bool named_then_numbered() {
    for (const Piece& p : kStationFields)
        if (p.numbered != 0) return false;
    return kDevices.numbered > 0;
}
static_assert(named_then_numbered(), "the station's named fields come before its numbered identifiers");

void read_network(const ReplyContext& context) {
    char console_buffer[host::kResultTextSize];
    TextBuilder console(console_buffer, sizeof console_buffer);
    TwoTexts out{context.text, console};
    out.label("NETWORKSET:");
    const Reply& r = context.reply;
    for (const Piece& p : kNetwork) {
        char value[kLongestNetworkText + 1];
        TextBuilder number(value, sizeof value);
        switch (p.kind) {
            case Kind::Unread: continue;
            case Kind::Address:
                number.assign<"%d.%d.%d.%d">(r.zero_padded_byte(p.at), r.zero_padded_byte(p.at + 2), r.zero_padded_byte(p.at + 4),
                                             r.zero_padded_byte(p.at + 6));
                break;
            case Kind::Port: number.assign<"%d">(r.zero_padded_byte(p.at) * 256 + r.zero_padded_byte(p.at + 2)); break;
            case Kind::Byte: number.assign<"%d">(r.zero_padded_byte(p.at)); break;
            case Kind::Trimmed: trimmed(r, p.at, p.bytes, value); break;
            case Kind::Copied: r.zero_padded_text(p.at, p.bytes, value); break;
        }
        out.piece(p.key, value, p.password);
    }
    diagnostics::line<"so DataOut :%s\r\n">(console.c_str());
}

void read_station(const ReplyContext& context) {
    char console_buffer[host::kResultTextSize];
    TextBuilder console(console_buffer, sizeof console_buffer);
    TwoTexts out{context.text, console};
    out.label("STATIONINFO:");
    char value[kLongestText + 1];
    for (const Piece& p : kStationFields) {
        context.reply.zero_padded_text(p.at, p.bytes, value);
        out.piece(p.key, value, p.password);
    }
    for (int k = 1; k <= kDevices.numbered; ++k) {
        context.reply.zero_padded_text(kDevices.at + 2 * kDevices.bytes * static_cast<std::size_t>(k - 1), kDevices.bytes, value);
        out.numbered_piece(kDevices.key, k, value);
    }
    diagnostics::line<"so DataOut :%s\r\n">(console.c_str());
}

// Both read-backs belong to the first block of the first unit (own index 1).
bool configuration_block(const ReplyContext& context) { return context.own_index == 1 && context.own_sub == 0; }
// The station read-back must at least reach past its fixed fields.
bool station_reply(const ReplyContext& context) {
    return configuration_block(context) && context.reply.length() > protocol::kStationReplyAtLeast;
}

}  // namespace

using Family = FamilyDecoder<0xD5>;  // the CID1 its replies show

// NetworkReadBack: "NETWORKSET:..." text
constexpr Family network{{read_network, configuration_block}};
// StationReadBack: "STATIONINFO:..." text
constexpr Family station{{read_station, station_reply}};

}  // namespace analyser::read_back
