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

struct ConfigFile {
    const char* name;  // "%d" stands for 1..count, the code then counts up from the given one
    Kind kind;
    protocol::Command command;
    std::uint8_t code;  // parameter code, INFO byte 0 and command serial
    std::uint8_t info_length;
    Bytes bytes{};  // Kind::Byte only
    std::uint8_t count = 1;
};

constexpr protocol::Command kLocal = protocol::Command::LocalNetworkSet;
constexpr protocol::Command kNetwork = protocol::Command::NetworkSet;
constexpr protocol::Command kStation = protocol::Command::StationSet;

// clang-format off
// In the order they are looked at.
//  file                          kind              command   code  INFO length
constexpr ConfigFile kConfigFiles[] = {
    {"set_local_ip",                Kind::Address,   kLocal, 0x80, 5},
    {"set_local_mask",              Kind::Address,   kLocal, 0x81, 5},
    {"set_local_gateway",           Kind::Address,   kLocal, 0x82, 5},
    {"set_fsu_vpnip",               Kind::Address,   kNetwork, 0x98, 5},
    {"set_fsu_publicip",            Kind::Address,   kNetwork, 0x99, 5},
    {"set_module_type",             Kind::Printable, kNetwork, 0x9A, 31},
    {"set_module_mac",              Kind::Printable, kNetwork, 0x9B, 21},
    {"set_sim_serial",              Kind::Printable, kNetwork, 0x9C, 21},
    {"set_operator",                Kind::Byte,      kNetwork, 0x9D, 2, k0To3},
    {"set_signal",                  Kind::Byte,      kNetwork, 0x9E, 2, kAny},
    {"set_format",                  Kind::Byte,      kNetwork, 0x9F, 2, k2To5},
    {"set_register",                Kind::Byte,      kNetwork, 0xB0, 2, k0Or1},
    {"set_nettype",                 Kind::Byte,      kNetwork, 0x8D, 2, k10Or11},
    {"set_apnname",                 Kind::Printable, kNetwork, 0x8E, 21},
    {"set_apnuser",                 Kind::Text,      kNetwork, 0x8F, 21},
    {"set_apnpassword",             Kind::Text,      kNetwork, 0x90, 21},
    {"set_fsu_ip",                  Kind::Address,   kLocal, 0x80, 5},   // the same command as set_local_ip
    {"set_fsu_mask",                Kind::Address,   kLocal, 0x81, 5},
    {"set_fsu_gate",                Kind::Address,   kLocal, 0x82, 5},
    {"set_radius_enable",           Kind::Byte,      kLocal, 0x83, 2, k0Or9},
    {"set_radius_ip",               Kind::Address,   kLocal, 0x84, 5},
    {"set_radius_port",             Kind::PortBits,  kLocal, 0x85, 3},
    {"set_secret",                  Kind::Printable, kNetwork, 0x86, 33},  // code of set_vpnpsw1, longer
    {"set_configuration_reset",     Kind::Byte,      kLocal, 0x87, 2, k0Or1},
    {"set_http_enable",             Kind::Byte,      kLocal, 0x88, 2, k0Or1},
    {"set_RoomID",                  Kind::Text,      kStation, 0x80, 31},
    {"set_SiteID",                  Kind::Text,      kStation, 0x81, 31},
    {"set_description",             Kind::Text,      kStation, 0x82, 51},
    {"set_Roomname",                Kind::Text,      kStation, 0x83, 51},
    {"set_QuelvarineUserName",      Kind::Text,      kStation, 0x84, 21},
    {"set_QuelvarineUserPaswd",     Kind::Text,      kStation, 0x85, 21},
    {"set_DEVID%d",                 Kind::Text,      kStation, 0x86, 31, {}, 20},  // n = 1..20: 0x85 + n
    {"set_scip1",                   Kind::Address,   kNetwork, 0x80, 5},
    {"set_scport1",                 Kind::PortPair,  kNetwork, 0x81, 3},
    {"set_scip2",                   Kind::Address,   kNetwork, 0x82, 5},
    {"set_scport2",                 Kind::PortPair,  kNetwork, 0x83, 3},
    {"set_vpnip1",                  Kind::Address,   kNetwork, 0x84, 5},
    {"set_vpnuser1",                Kind::Text,      kNetwork, 0x85, 21},
    {"set_vpnpsw1",                 Kind::Text,      kNetwork, 0x86, 21},
    {"set_vpnip2",                  Kind::Address,   kNetwork, 0x87, 5},
    {"set_vpnuser2",                Kind::Text,      kNetwork, 0x88, 21},
    {"set_vpnpsw2",                 Kind::Text,      kNetwork, 0x89, 21},
};
// clang-format on

// ---- The table with every numbered file spelt out, built when the library is compiled ---------

struct ConfigRequest {
    std::array<char, kNameSize> name;
    std::uint8_t name_length;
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

constexpr auto spell_out() {
    std::array<ConfigRequest, count_files()> out{};
    std::size_t k = 0;
    for (const ConfigFile& f : kConfigFiles) {
        for (unsigned n = 1; n <= f.count; ++n) {
            const std::array<char, kNameSize> name = numbered(f.name, n);
            out[k++] = {name, length_of(name), f.kind, f.command, static_cast<std::uint8_t>(f.code + n - 1), f.info_length, f.bytes};
        }
    }
    return out;
}

constexpr auto kRequests = spell_out();
static_assert(kRequests.size() == 61);
static_assert(kRequests[33].name[9] == '3' && kRequests[33].code == 0x88, "set_DEVID3");
static_assert(kRequests[50].name[9] == '2' && kRequests[50].name[10] == '0' && kRequests[50].code == 0x99);

constexpr std::size_t kMaxInfo = 51;

constexpr bool infos_fit() {
    for (const ConfigRequest& f : kRequests) {
        if (f.info_length > kMaxInfo || f.info_length < 2) return false;
    }
    return true;
}
static_assert(infos_fit());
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
// claimed file, whose value is the one sent.
Sent serve(Request& request, const ConfigRequest& f) {
    files::RequestFile file(request.folder, f.name.data(), f.name_length);
    if (!file.exists()) return Sent::Nothing;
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
    for (const ConfigRequest& f : kRequests) {
        if (const Sent result = serve(request, f); result != Sent::Nothing) return result;
    }
    return Sent::Nothing;
}

}  // namespace scheduler
