/*
 * Builds the table of configuration files once and answers questions from it: how long a value is,
 * which names are looked for, and which files share a command. The row order carries meaning,
 * because the name list and the search results both follow it.
 */
#include "testkit/configuration_files.h"

namespace testkit {

namespace {

std::vector<ConfigurationFile> listed() {
    using K = ValueKind;
    // Pairs of cid2 and code are not unique: set_local_ip and set_fsu_ip both use 0x8B with 0x80,
    // so a pair cannot serve as a key.
    std::vector<ConfigurationFile> f = {
        {"set_local_ip", K::Address, 0x8B, 0x80, 0},
        {"set_local_mask", K::Address, 0x8B, 0x81, 0},
        {"set_local_gateway", K::Address, 0x8B, 0x82, 0},
        {"set_fsu_vpnip", K::Address, 0x84, 0x98, 0},
        {"set_fsu_publicip", K::Address, 0x84, 0x99, 0},
        {"set_module_type", K::Printable, 0x84, 0x9A, 30},
        {"set_module_mac", K::Printable, 0x84, 0x9B, 20},
        {"set_sim_serial", K::Printable, 0x84, 0x9C, 20},
        {"set_operator", K::Byte, 0x84, 0x9D, 0, {0, 1, 2, 3}},
        {"set_signal", K::Byte, 0x84, 0x9E, 0, {}},
        {"set_format", K::Byte, 0x84, 0x9F, 0, {2, 3, 4, 5}},
        {"set_register", K::Byte, 0x84, 0xB0, 0, {0, 1}},
        {"set_nettype", K::Byte, 0x84, 0x8D, 0, {10, 11}},
        {"set_apnname", K::Printable, 0x84, 0x8E, 20},
        {"set_apnuser", K::Text, 0x84, 0x8F, 20},
        {"set_apnpassword", K::Text, 0x84, 0x90, 20},
        {"set_fsu_ip", K::Address, 0x8B, 0x80, 0},
        {"set_fsu_mask", K::Address, 0x8B, 0x81, 0},
        {"set_fsu_gate", K::Address, 0x8B, 0x82, 0},
        {"set_radius_enable", K::Byte, 0x8B, 0x83, 0, {0, 9}},
        {"set_radius_ip", K::Address, 0x8B, 0x84, 0},
        {"set_radius_port", K::PortBits, 0x8B, 0x85, 0},
        {"set_secret", K::Printable, 0x84, 0x86, 32},
        {"set_configuration_reset", K::Byte, 0x8B, 0x87, 0, {0, 1}},
        {"set_http_enable", K::Byte, 0x8B, 0x88, 0, {0, 1}},
        {"set_RoomID", K::Text, 0x8D, 0x80, 30},
        {"set_SiteID", K::Text, 0x8D, 0x81, 30},
        {"set_description", K::Text, 0x8D, 0x82, 50},
        {"set_Roomname", K::Text, 0x8D, 0x83, 50},
        {"set_QuelvarineUserName", K::Text, 0x8D, 0x84, 20},
        {"set_QuelvarineUserPaswd", K::Text, 0x8D, 0x85, 20},
    };
    // The codes run on from 0x85 in the row before: n = 1 gives 0x86 and n = 20 gives 0x99.
    for (unsigned n = 1; n <= 20; ++n) f.push_back({"set_DEVID" + std::to_string(n), K::Text, 0x8D, 0x85 + n, 30});
    const std::vector<ConfigurationFile> tail = {
        {"set_scip1", K::Address, 0x84, 0x80, 0},  {"set_scport1", K::PortDivided, 0x84, 0x81, 0},
        {"set_scip2", K::Address, 0x84, 0x82, 0},  {"set_scport2", K::PortDivided, 0x84, 0x83, 0},
        {"set_vpnip1", K::Address, 0x84, 0x84, 0}, {"set_vpnuser1", K::Text, 0x84, 0x85, 20},
        {"set_vpnpsw1", K::Text, 0x84, 0x86, 20},  {"set_vpnip2", K::Address, 0x84, 0x87, 0},
        {"set_vpnuser2", K::Text, 0x84, 0x88, 20}, {"set_vpnpsw2", K::Text, 0x84, 0x89, 20},
    };
    // Appended last to keep these rows behind the numbered ones in the search order.
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
}

}  // namespace

const std::vector<ConfigurationFile>& configuration_files() {
    // Built on the first call and constant from then on, so the references and pointers handed out
    // stay valid while the program runs.
    static const std::vector<ConfigurationFile> files = listed();
    return files;
}

std::size_t value_bytes(const ConfigurationFile& f) {
    switch (f.kind) {
        case ValueKind::Address: return 4;
        case ValueKind::Printable:
        // The full field width, however short the text is, since the field is zero-padded.
        case ValueKind::Text: return f.width;
        case ValueKind::Byte: return 1;
        case ValueKind::PortBits:
        case ValueKind::PortDivided: return 2;
    }
    return 0;
}

std::vector<std::string> request_file_names() {
    // These two names come before the configuration files. kGivenTimeFile is left out because it
    // is looked for only while its set-request is raised.
    std::vector<std::string> names = {kUnitTimeFile, kKeyFile};
    for (const ConfigurationFile& f : configuration_files()) names.push_back(f.name);
    return names;
}

// Gives the matches in table order, or an empty vector when there are none. For 0x84 and 0x86 it
// finds set_secret, then set_vpnpsw1. The pointers refer to the shared table, so the caller must
// not free them.
std::vector<const ConfigurationFile*> files_for(unsigned cid2, unsigned code) {
    std::vector<const ConfigurationFile*> found;
    for (const ConfigurationFile& f : configuration_files())
        if (f.cid2 == cid2 && f.code == code) found.push_back(&f);
    return found;
}

}  // namespace testkit
