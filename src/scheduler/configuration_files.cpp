#include "scheduler/configuration_files.h"

#include <array>
#include <cstring>
#include <optional>

#include "files/request_claim.h"
#include "files/value_checks.h"
#include "protocol/commands.h"
#include "scheduler/encode.h"
#include "scheduler/setpoint.h"

namespace scheduler {

namespace {

// How a file's value (key "info") is tested and what follows the parameter code in INFO.
enum class Kind : std::uint8_t {
    Address,    // IPINFO_CHECK accepts it; its four numbers
    Printable,  // Check_is_string accepts it; a text field of INFO length - 1
    Text,       // always, empty included; a text field of INFO length - 1
    Byte,       // its integer's low 8 bits are among the accepted bytes; that byte
    PortBits,   // always; bits 15..8, bits 7..0 of its integer
    PortPair,   // always; byte pair of its integer (division truncated)
};

// The accepted bytes of Kind::Byte; count 0 accepts any.
struct Bytes {
    std::array<std::uint8_t, 4> values;
    std::uint8_t count;

    bool admit(std::uint8_t b) const {
        for (std::uint8_t i = 0; i < count; ++i) {
            if (values[i] == b) return true;
        }
        return count == 0;
    }
};

constexpr Bytes kAny{{}, 0};
constexpr Bytes k0To3{{0, 1, 2, 3}, 4};
constexpr Bytes k2To5{{2, 3, 4, 5}, 4};
constexpr Bytes k0Or1{{0, 1}, 2};
constexpr Bytes k10Or11{{10, 11}, 2};
constexpr Bytes k0Or9{{0, 9}, 2};

constexpr std::size_t kNameSize = files::kMaxFileNameLength + 1;

// The INFO length of a request of the kinds whose value has a fixed size: the parameter code and
// the value's bytes. The text kinds give their field's width in the row instead.
constexpr std::uint8_t fixed_info_length(Kind kind) {
    switch (kind) {
        case Kind::Address: return 1 + 4;
        case Kind::Byte: return 1 + 1;
        case Kind::PortBits:
        case Kind::PortPair: return 1 + 2;
        case Kind::Printable:
        case Kind::Text: return 0;
    }
    return 0;
}
constexpr bool is_text(Kind kind) { return kind == Kind::Printable || kind == Kind::Text; }

struct ConfigFile {
    const char* name;  // "%d" stands for 1..count, the code then counts up from the given one
    Kind kind;
    protocol::Command command;
    std::uint8_t code;        // parameter code, INFO byte 0 and command serial
    std::uint8_t text_width;  // the text kinds only: characters of the text field
    Bytes bytes{};            // Kind::Byte only
    std::uint8_t count = 1;

    constexpr std::uint8_t info_length() const {
        return is_text(kind) ? static_cast<std::uint8_t>(1 + text_width) : fixed_info_length(kind);
    }
};

// One row of each kind: what a row gives follows from its kind (the INFO length of a fixed-size
// value is computed, a text field gives its width).
constexpr ConfigFile address(const char* name, protocol::Command c, std::uint8_t code) { return {name, Kind::Address, c, code, 0}; }
constexpr ConfigFile printable(const char* name, protocol::Command c, std::uint8_t code, std::uint8_t width) {
    return {name, Kind::Printable, c, code, width};
}
constexpr ConfigFile text(const char* name, protocol::Command c, std::uint8_t code, std::uint8_t width, std::uint8_t count = 1) {
    return {name, Kind::Text, c, code, width, {}, count};
}
constexpr ConfigFile byte(const char* name, protocol::Command c, std::uint8_t code, Bytes accepted) {
    return {name, Kind::Byte, c, code, 0, accepted};
}
constexpr ConfigFile port_bits(const char* name, protocol::Command c, std::uint8_t code) { return {name, Kind::PortBits, c, code, 0}; }
constexpr ConfigFile port_pair(const char* name, protocol::Command c, std::uint8_t code) { return {name, Kind::PortPair, c, code, 0}; }

constexpr protocol::Command kLocal = protocol::Command::LocalNetworkSet;
constexpr protocol::Command kNetwork = protocol::Command::NetworkSet;
constexpr protocol::Command kStation = protocol::Command::StationSet;

// clang-format off
// In the order they are looked at.
//             file                       command   code  text width / accepted bytes
constexpr ConfigFile kConfigFiles[] = {
    address(   "set_local_ip",            kLocal,   0x80),
    address(   "set_local_mask",          kLocal,   0x81),
    address(   "set_local_gateway",       kLocal,   0x82),
    address(   "set_fsu_vpnip",           kNetwork, 0x98),
    address(   "set_fsu_publicip",        kNetwork, 0x99),
    printable( "set_module_type",         kNetwork, 0x9A, 30),
    printable( "set_module_mac",          kNetwork, 0x9B, 20),
    printable( "set_sim_serial",          kNetwork, 0x9C, 20),
    byte(      "set_operator",            kNetwork, 0x9D, k0To3),
    byte(      "set_signal",              kNetwork, 0x9E, kAny),
    byte(      "set_format",              kNetwork, 0x9F, k2To5),
    byte(      "set_register",            kNetwork, 0xB0, k0Or1),
    byte(      "set_nettype",             kNetwork, 0x8D, k10Or11),
    printable( "set_apnname",             kNetwork, 0x8E, 20),
    text(      "set_apnuser",             kNetwork, 0x8F, 20),
    text(      "set_apnpassword",         kNetwork, 0x90, 20),
    address(   "set_fsu_ip",              kLocal,   0x80),              // the same command as set_local_ip
    address(   "set_fsu_mask",            kLocal,   0x81),
    address(   "set_fsu_gate",            kLocal,   0x82),
    byte(      "set_radius_enable",       kLocal,   0x83, k0Or9),
    address(   "set_radius_ip",           kLocal,   0x84),
    port_bits( "set_radius_port",         kLocal,   0x85),
    printable( "set_secret",              kNetwork, 0x86, 32),          // code of set_vpnpsw1, longer
    byte(      "set_configuration_reset", kLocal,   0x87, k0Or1),
    byte(      "set_http_enable",         kLocal,   0x88, k0Or1),
    text(      "set_RoomID",              kStation, 0x80, 30),
    text(      "set_SiteID",              kStation, 0x81, 30),
    text(      "set_description",         kStation, 0x82, 50),
    text(      "set_Roomname",            kStation, 0x83, 50),
    text(      "set_QuelvarineUserName",  kStation, 0x84, 20),
    text(      "set_QuelvarineUserPaswd", kStation, 0x85, 20),
    text(      "set_DEVID%d",             kStation, 0x86, 30, 20),      // n = 1..20: 0x85 + n
    address(   "set_scip1",               kNetwork, 0x80),
    port_pair( "set_scport1",             kNetwork, 0x81),
    address(   "set_scip2",               kNetwork, 0x82),
    port_pair( "set_scport2",             kNetwork, 0x83),
    address(   "set_vpnip1",              kNetwork, 0x84),
    text(      "set_vpnuser1",            kNetwork, 0x85, 20),
    text(      "set_vpnpsw1",             kNetwork, 0x86, 20),
    address(   "set_vpnip2",              kNetwork, 0x87),
    text(      "set_vpnuser2",            kNetwork, 0x88, 20),
    text(      "set_vpnpsw2",             kNetwork, 0x89, 20),
};
// clang-format on

// ---- The table with every numbered file spelt out, built when the library is compiled ---------

struct ConfigRequest {
    std::uint8_t name_length;  // the name is at the same index of kNames
    Kind kind;
    protocol::Command command;
    std::uint8_t code;
    std::uint8_t info_length;
    Bytes bytes;
};

constexpr std::size_t count_files() {
    std::size_t n = 0;
    for (const ConfigFile& f : kConfigFiles) n += f.count;
    return n;
}

// name with its "%d" replaced by number (names without "%d" are copied as they are).
constexpr std::array<char, kNameSize> numbered(const char* name, unsigned number) {
    std::array<char, kNameSize> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
        if (name[i] == '%' && name[i + 1] == 'd') {
            if (number >= 10) out[o++] = static_cast<char>('0' + number / 10);
            out[o++] = static_cast<char>('0' + number % 10);
            ++i;
        } else {
            out[o++] = name[i];
        }
    }
    return out;
}

constexpr std::uint8_t length_of(const std::array<char, kNameSize>& name) {
    std::uint8_t n = 0;
    while (name[n] != '\0') ++n;
    return n;
}

// The names by themselves, one after the other, for the walk of existence tests.
struct Names {
    char at[count_files()][kNameSize];
};

struct SpeltOut {
    std::array<ConfigRequest, count_files()> requests;
    Names names;
};

constexpr SpeltOut spell_out() {
    SpeltOut out{};
    std::size_t k = 0;
    for (const ConfigFile& f : kConfigFiles) {
        for (unsigned n = 1; n <= f.count; ++n) {
            const std::array<char, kNameSize> name = numbered(f.name, n);
            for (std::size_t i = 0; i < kNameSize; ++i) out.names.at[k][i] = name[i];
            out.requests[k++] = {length_of(name), f.kind, f.command, static_cast<std::uint8_t>(f.code + n - 1), f.info_length(), f.bytes};
        }
    }
    return out;
}

constexpr SpeltOut kSpeltOut = spell_out();
constexpr const auto& kRequests = kSpeltOut.requests;
constexpr const Names& kNames = kSpeltOut.names;

constexpr std::size_t kMaxInfo = 51;

// A text field holds at least one character, and every INFO fits the buffer below.
constexpr bool infos_fit() {
    for (const ConfigFile& f : kConfigFiles) {
        if (is_text(f.kind) && f.text_width == 0) return false;
        if (f.info_length() > kMaxInfo) return false;
    }
    return true;
}
static_assert(infos_fit(), "a text field without characters, or an INFO too long");

constexpr bool same_name(std::size_t a, std::size_t b) {
    if (kRequests[a].name_length != kRequests[b].name_length) return false;
    for (std::size_t i = 0; i < kRequests[a].name_length; ++i)
        if (kNames.at[a][i] != kNames.at[b][i]) return false;
    return true;
}
// Every request file, numbered ones spelt out, has a name of its own that fits the folder's limit.
constexpr bool names_unique() {
    for (std::size_t i = 0; i < kRequests.size(); ++i) {
        if (kRequests[i].name_length == 0 || kRequests[i].name_length > files::kMaxFileNameLength) return false;
        for (std::size_t j = i + 1; j < kRequests.size(); ++j)
            if (same_name(i, j)) return false;
    }
    return true;
}
static_assert(names_unique(), "two request files of the same name, or a name past the limit");
constexpr const char* kKey = "info";

// ---- The walk ----------------------------------------------------------------------------------

std::size_t text_field(const char* value, std::uint8_t* out, std::size_t width) {
    const std::size_t n = strnlen(value, width);
    std::memcpy(out, value, n);
    std::memset(out + n, 0, width - n);
    return width;
}

// The bytes after the parameter code, or nothing when the value is not accepted.
std::optional<std::size_t> value_bytes(const ConfigRequest& f, const char* value, std::uint8_t* out) {
    switch (f.kind) {
        case Kind::Address:
            if (!files::IPINFO_CHECK(value, out)) return std::nullopt;
            return 4;
        case Kind::Printable:
            if (!files::Check_is_string(value)) return std::nullopt;
            return text_field(value, out, f.info_length - 1u);
        case Kind::Text: return text_field(value, out, f.info_length - 1u);
        case Kind::Byte: {
            const std::uint8_t b = low_8(files::decimal_integer(value));
            if (!f.bytes.admit(b)) return std::nullopt;
            out[0] = b;
            return 1;
        }
        case Kind::PortBits: {
            const auto port = static_cast<std::uint32_t>(files::decimal_integer(value));
            out[0] = static_cast<std::uint8_t>(port >> 8);
            out[1] = static_cast<std::uint8_t>(port);
            return 2;
        }
        case Kind::PortPair: {
            const BytePair p = byte_pair(files::decimal_integer(value));
            out[0] = p.first;
            out[1] = p.second;
            return 2;
        }
    }
    return std::nullopt;
}

// A file without a value is removed; an accepted value is sent by a block of own index 1 and its
// file removed; anything else stays. Decided on the file where it lies, then again on the
// claimed file, whose value is the one sent. present: its existence test was made already.
Sent serve(Request& request, std::size_t i, bool present) {
    const ConfigRequest& f = kRequests[i];
    files::RequestFile file(request.folder, kNames.at[i], f.name_length);
    if (!present && !file.exists()) return Sent::Nothing;
    std::uint8_t info[kMaxInfo] = {f.code};
    std::size_t n = 0;
    const auto decide = [&](const char* value) {
        const std::optional<std::size_t> bytes = value_bytes(f, value, info + 1);
        if (!bytes || request.own_index != 1) return files::Use::Leave;  // left for a later call
        n = *bytes;
        return files::Use::Send;
    };
    if (files::take(file, kKey, decide) != files::Use::Send) return Sent::Nothing;
    encode(request, f.command, f.code, info, static_cast<std::uint32_t>(1 + n));
    return Sent::SetCommand;
}

}  // namespace

Sent configuration_requests(Request& request) {
    if (!request.folder.usable()) return Sent::Nothing;
    constexpr std::size_t kCount = kRequests.size();
    if (files::claims_kept()) {  // a name may stand for its kept claim: each file the whole way
        for (std::size_t i = 0; i < kCount; ++i) {
            if (const Sent result = serve(request, i, false); result != Sent::Nothing) return result;
        }
        return Sent::Nothing;
    }
    // Otherwise an absent file costs its existence test and nothing more.
    for (std::size_t i = request.folder.first_present(kNames.at, kCount, 0); i < kCount;
         i = request.folder.first_present(kNames.at, kCount, i + 1)) {
        if (const Sent result = serve(request, i, true); result != Sent::Nothing) return result;
    }
    return Sent::Nothing;
}

}  // namespace scheduler
