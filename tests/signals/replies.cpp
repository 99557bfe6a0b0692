#include "signals/replies.h"

#include <algorithm>

#include "support/reply_support.h"
#include "devsim/device_model.h"
#include "testkit/commands.h"
#include "testkit/frame.h"

namespace signal_map {

namespace {

using analyser_test::filler;
using analyser_test::pick;
using support::hex_byte;

std::string B(unsigned v) { return hex_byte(v); }
std::string random_bytes(std::mt19937& rng, unsigned n) { return filler(rng, 2 * std::size_t{n}); }
// A state byte: zero about a third of the time, else any other value.
unsigned state_byte(std::mt19937& rng) { return pick(rng, 0, 2) == 0 ? 0 : pick(rng, 1, 255); }
// Overwrites INFO characters at a frame position.
void put(std::string& info, long long position, const std::string& hex) {
    info.replace(static_cast<std::size_t>(position) - testkit::kInfoStart, hex.size(), hex);
}

// ---- Replies whose layout is the device model's -----------------------------------------------
//
// Where the device model's reply takes every count it walks from the site, the reply is the
// model's, built from a site of random values and counts; the variables are read off the site
// (and a walk's offsets off the model's own replies of fewer records).

std::uint16_t random_word(std::mt19937& rng) { return static_cast<std::uint16_t>(pick(rng, 0, 0xFFFF)); }
std::int16_t random_signed(std::mt19937& rng) { return static_cast<std::int16_t>(random_word(rng)); }
BuiltReply from_model(const std::string& info_bytes, Vars vars = {}) { return {support::hex(info_bytes), std::move(vars), {}}; }

BuiltReply device_clock(std::mt19937& rng, unsigned) {
    const int year = static_cast<int>(pick(rng, 1990, 2030)), month = static_cast<int>(pick(rng, 1, 12));
    const int day = static_cast<int>(pick(rng, 1, 28)), hour = static_cast<int>(pick(rng, 0, 23));
    const int minute = static_cast<int>(pick(rng, 0, 59)), second = static_cast<int>(pick(rng, 0, 59));
    return from_model(devsim::replies::clock_404D(devsim::calendar_seconds(year, month, day, hour, minute, second)));
}

// Battery units: records of an identifier and walked word lists; w is where record i begins
// (characters from 19), found as the length of the reply of the records before it.
BuiltReply battery_values(std::mt19937& rng, unsigned) {
    devsim::Site site;
    const auto words = [&](auto& list) {
        list.resize(pick(rng, 0, 2));
        for (auto& v : list) v = static_cast<std::remove_reference_t<decltype(v)>>(random_word(rng));
    };
    site.batteries.resize(pick(rng, 0, 3));
    for (devsim::Battery& b : site.batteries) {
        b.id = identifier(rng, pick(rng, 4, 30));
        words(b.cells);
        words(b.temps);
        for (auto& t : b.totals) t = random_signed(rng);
        words(b.extra);
    }
    BuiltReply r = from_model(devsim::replies::batteries_4642(site),
                              {{"M", site.batteries.size()}, {"a0", 0}, {"b0", 0}, {"w1", 0}, {"a1", 0}, {"b1", 0}});
    devsim::Site before;
    const long long header = static_cast<long long>(support::hex(devsim::replies::batteries_4642(before)).size());
    for (std::size_t i = 0; i < site.batteries.size(); ++i) {
        const long long w = static_cast<long long>(support::hex(devsim::replies::batteries_4642(before)).size()) - header;
        const auto a = static_cast<long long>(site.batteries[i].cells.size()), b = static_cast<long long>(site.batteries[i].temps.size());
        if (i == 0) r.vars["a0"] = a, r.vars["b0"] = b;
        if (i == 1) r.vars["w1"] = w, r.vars["a1"] = a, r.vars["b1"] = b;
        r.items.push_back({{"i", static_cast<long long>(i)}, {"w", w}});
        before.batteries.push_back(site.batteries[i]);
    }
    return r;
}

BuiltReply battery_parameters(std::mt19937& rng, unsigned) {
    devsim::Site site;
    site.battery_params = {random_signed(rng), random_signed(rng)};
    return from_model(devsim::replies::battery_params_4647(site));
}

BuiltReply state_code_at_17(std::mt19937& rng, unsigned) {
    devsim::Site site;
    site.state8044 = static_cast<std::uint8_t>(pick(rng, 0, 3));
    return from_model(devsim::replies::state_8044(site));
}

// Group 0x41: M at 15, records of one length from 19, the length from the count N of record 0.
// The plug-in reads the record of module M too, so the reply carries the block's own record even
// where M counts fewer modules: the site holds it, and the count byte is set to M afterwards.
devsim::Site flag_modules(std::mt19937& rng, unsigned m, unsigned own) {
    devsim::Site site;
    site.modules41.resize(std::max(m, own) + 1);
    for (devsim::Module41& module : site.modules41) {
        module.s116 = static_cast<std::uint8_t>(pick(rng, 0, 1) ? 1 : state_byte(rng));
        for (std::uint8_t* v : {&module.s113, &module.s114, &module.s115}) *v = static_cast<std::uint8_t>(state_byte(rng));
    }
    return site;
}
BuiltReply counted(const std::string& info, unsigned m, Vars vars) {
    BuiltReply r = from_model(info, std::move(vars));
    put(r.info, 15, B(m));
    return r;
}
BuiltReply module_flags_4143(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    devsim::Site site = flag_modules(rng, m, own);
    site.n4143 = static_cast<std::uint8_t>(pick(rng, 0, 3));
    return counted(devsim::replies::modules_4143(site), m, {{"M", m}, {"B", own * 4 * (site.n4143 + 5)}});
}
BuiltReply module_flags_4144(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    devsim::Site site = flag_modules(rng, m, own);
    site.n4144 = static_cast<std::uint8_t>(pick(rng, 4, 6));
    return counted(devsim::replies::modules_4144(site), m, {{"M", m}, {"B", own * 2 * (site.n4144 + 3)}});
}

// Group 0x42 unit values: unit records from 19 of 4 (a + b + 5) - 2 characters; w is where the
// block's own record begins (characters from 19), the length of the reply of the units before it.
BuiltReply unit_values(std::mt19937& rng, unsigned own) {
    devsim::Site site;
    site.units42.resize(pick(rng, 0, 3));
    for (devsim::Unit42& u : site.units42) {
        u.s8 = random_word(rng);
        u.s9 = random_signed(rng);
        for (auto* words : {&u.a_words, &u.b_words}) {
            words->resize(pick(rng, 0, 2));
            for (auto& v : *words) v = random_word(rng);
        }
    }
    BuiltReply r = from_model(devsim::replies::units_4242(site), {{"M", site.units42.size()}, {"w", 0}});
    if (own < site.units42.size()) {
        devsim::Site before;
        const auto header = support::hex(devsim::replies::units_4242(before)).size();
        before.units42.assign(site.units42.begin(), site.units42.begin() + own);
        r.vars["w"] = static_cast<long long>(support::hex(devsim::replies::units_4242(before)).size() - header);
    }
    return r;
}

// Group 0x42 states: a state code at 17, A skipped bytes, then B item bytes.
BuiltReply device_states(std::mt19937& rng, unsigned) {
    devsim::Site site;
    devsim::States42& st = site.states42;
    st.s = static_cast<std::uint8_t>(pick(rng, 0, 3));
    st.skipped.resize(pick(rng, 0, 3));
    for (auto& b : st.skipped) b = static_cast<std::uint8_t>(pick(rng, 0, 255));
    st.units.resize(pick(rng, 0, 9));
    for (auto& b : st.units) b = static_cast<std::uint8_t>(state_byte(rng));
    return from_model(devsim::replies::states_4244(site), {{"A", st.skipped.size()}, {"B", st.units.size()}});
}

// Group 0x42 parameters: the parameter count P at 121, mostly the device's six, a code at 133.
BuiltReply parameters(std::mt19937& rng, unsigned) {
    devsim::Site site;
    devsim::Params42& p = site.params42;
    for (std::int16_t* v : {&p.s1, &p.s133, &p.s147, &p.s149}) *v = random_signed(rng);
    p.count = static_cast<std::uint8_t>(pick(rng, 0, 1) ? 6 : pick(rng, 0, 7));
    p.code145 = static_cast<std::uint8_t>(pick(rng, 0, 3));
    return from_model(devsim::replies::params_4247(site), {{"P", p.count}});
}

// Battery states: M at 17, records of 2 (m + P + 34) characters; m and P from record 0.
BuiltReply battery_states(std::mt19937& rng, unsigned own) {
    devsim::Site site;
    site.battery_cells = static_cast<std::uint8_t>(pick(rng, 0, 3));
    site.battery_user_bytes = static_cast<std::uint8_t>(pick(rng, 0, 5));
    site.batteries.resize(pick(rng, 0, 3));
    for (devsim::Battery& b : site.batteries) {
        for (std::uint8_t* v : {&b.s105, &b.s104, &b.s99, &b.s103, &b.s106}) *v = static_cast<std::uint8_t>(state_byte(rng));
        b.code101_102 = static_cast<std::uint8_t>(pick(rng, 0, 3));
    }
    const long long m = site.battery_cells, p = site.battery_user_bytes;
    return from_model(devsim::replies::batteries_4644(site),
                      {{"M", site.batteries.size()}, {"m", m}, {"P", p}, {"R", 19 + own * 2 * (m + p + 34)}});
}

// Group 0xD0 unit codes: records of K + 7 bytes from 17, K at 31; unit s's code at 23 + s (2K + 14).
// As in group 0x41, the plug-in reads unit M's code too: the site holds the block's own unit.
BuiltReply unit_codes(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    devsim::Site site;
    site.code_spacing = static_cast<std::uint8_t>(pick(rng, 0, 3));
    site.codes_d043.resize(std::max(m, own) + 1);
    for (auto& code : site.codes_d043) code = static_cast<std::uint8_t>(pick(rng, 0, 8));
    return counted(devsim::replies::codes_D043(site), m, {{"M", m}, {"K", site.code_spacing}});
}

// Group 0xD0 identifiers: N identifiers of up to 29 characters.
BuiltReply device_identifiers(std::mt19937& rng, unsigned) {
    devsim::Site site;
    site.identifiers.resize(pick(rng, 0, 4));
    for (std::string& id : site.identifiers) id = identifier(rng, pick(rng, 0, 29));
    BuiltReply r = from_model(devsim::replies::identifiers_D047(site), {{"N", site.identifiers.size()}});
    for (std::size_t k = 0; k < site.identifiers.size(); ++k) r.items.push_back({{"k", static_cast<long long>(k)}});
    return r;
}

// Group 0xD8 unit settings: M units, two codes and three words each.
BuiltReply unit_settings(std::mt19937& rng, unsigned) {
    devsim::Site site;
    site.settings.resize(pick(rng, 0, 9));
    for (devsim::UnitSettings& u : site.settings) {
        u.code1 = static_cast<std::uint8_t>(pick(rng, 0, 3));
        u.code2 = static_cast<std::uint8_t>(pick(rng, 0, 3));
        u.s125 = random_word(rng);
        u.s118 = random_word(rng);
        u.s17 = random_word(rng);
    }
    return from_model(devsim::replies::settings_D847(site), {{"M", site.settings.size()}});
}

// Group 0x80 unit values: records of a word, n and n bytes; w is where record i begins
// (characters from 17), found as the length of the reply of the records before it.
BuiltReply unit_temperatures(std::mt19937& rng, unsigned own) {
    devsim::Site site;
    site.units80.resize(pick(rng, 0, 3));
    for (devsim::Unit80& u : site.units80) {
        u.s13 = pick(rng, 0, 3) == 0 ? std::uint16_t{0x55AA} : random_word(rng);
        u.tail.resize(pick(rng, 0, 3));
        for (auto& b : u.tail) b = static_cast<std::uint8_t>(pick(rng, 0, 255));
    }
    BuiltReply r = from_model(devsim::replies::units_8042(site), {{"M", site.units80.size()}, {"w", 0}});
    if (own < site.units80.size()) {
        devsim::Site before;
        const auto header = support::hex(devsim::replies::units_8042(before)).size();
        before.units80.assign(site.units80.begin(), site.units80.begin() + own);
        r.vars["w"] = static_cast<long long>(support::hex(devsim::replies::units_8042(before)).size() - header);
    }
    return r;
}

// Configuration read-backs: every byte random, among them zero bytes and "0" characters, so that
// texts end early and are trimmed.
char configuration_byte(std::mt19937& rng) {
    const unsigned c = pick(rng, 0, 9);
    return c == 0 ? '\0' : c < 3 ? '0' : c < 5 ? static_cast<char>(pick(rng, 1, 255)) : identifier(rng, 1)[0];
}
std::string configuration_text(std::mt19937& rng, std::size_t n) {
    std::string text(n, '\0');
    for (char& c : text) c = configuration_byte(rng);
    return text;
}
std::uint8_t configuration_number(std::mt19937& rng) { return static_cast<std::uint8_t>(configuration_byte(rng)); }
std::uint16_t configuration_word(std::mt19937& rng) {
    const unsigned high = configuration_number(rng);
    return static_cast<std::uint16_t>(high << 8 | configuration_number(rng));
}
devsim::Ip configuration_ip(std::mt19937& rng) {
    devsim::Ip ip{};
    for (auto& b : ip) b = configuration_number(rng);
    return ip;
}

BuiltReply network_settings(std::mt19937& rng, unsigned) {
    devsim::Site site;
    devsim::Network& n = site.network;
    for (devsim::Ip* ip : {&n.dataip0, &n.dataip1, &n.dataip2, &n.vpn0ip, &n.vpn1ip, &n.vpn2ip, &n.soip, &n.fsuvpnip, &n.fsupublicip})
        *ip = configuration_ip(rng);
    for (std::uint16_t* port : {&n.dataport0, &n.dataport1, &n.dataport2, &n.soport}) *port = configuration_word(rng);
    for (std::string* text : {&n.vpn0user, &n.vpn0psw, &n.vpn1user, &n.vpn1psw, &n.vpn2user, &n.vpn2psw, &n.apnname, &n.apnuser, &n.apnpsw,
                              &n.modulemac, &n.sim})
        *text = configuration_text(rng, 20);
    n.module = configuration_text(rng, 30);
    for (std::uint8_t* b : {&n.nettype, &n.operater, &n.signal, &n.format, &n.reg, &n.reg4g}) *b = configuration_number(rng);
    return from_model(devsim::replies::network_D583(site));
}

BuiltReply station_settings(std::mt19937& rng, unsigned) {
    devsim::Site site;
    devsim::Station& st = site.station;
    st.jfid = configuration_text(rng, 30);
    st.zhanzhiid = configuration_text(rng, 30);
    st.zhanzhiname = configuration_text(rng, 50);
    st.jfname = configuration_text(rng, 50);
    st.scuser = configuration_text(rng, 20);
    st.scpsw = configuration_text(rng, 20);
    for (std::string& id : st.devid) id = configuration_text(rng, 30);
    return from_model(devsim::replies::station_D58C(site));
}

// ---- Replies built here, field by field -----------------------------------------------------------
//
// The device model's modules hold one item each, one set of values per module; the plug-in reads
// a module's first item (0x4042) and its last (0x4044), so here every item has bytes and counts of
// its own, and reading the wrong item shows.

// Group 0x40, module values: M, then per module its item count P and P items of 78 + 8k characters.
BuiltReply module_values(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m), {{"M", m}, {"P", 0}, {"w", 0}}, {}};
    long long pos = 17;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned items = pick(rng, 0, 2);
        r.info += B(items);
        pos += 2;
        if (i == own) r.vars["P"] = items, r.vars["w"] = pos - 19;
        for (unsigned j = 0; j < items; ++j) {
            const unsigned k = pick(rng, 0, 2);
            r.info += random_bytes(rng, 38) + B(k) + random_bytes(rng, 4 * k);
            pos += 78 + 8 * k;
        }
    }
    return r;
}

// Group 0x40, module states: per module P, P items (three status bytes, a state byte, x and x
// bytes, y and y bytes), then a trailer of z and z bytes.
BuiltReply module_states(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m), {{"M", m}, {"P", 0}, {"S", 0}, {"T", 0}, {"z", 0}}, {}};
    long long pos = 17;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned items = pick(rng, 0, 2);
        r.info += B(items);
        pos += 2;
        if (i == own) r.vars["P"] = items;
        for (unsigned j = 0; j < items; ++j) {
            if (i == own) r.vars["S"] = pos;
            const unsigned x = pick(rng, 0, 2), y = pick(rng, 0, 2);
            r.info += B(pick(rng, 0, 3)) + B(pick(rng, 0, 3)) + B(pick(rng, 0, 3)) + B(state_byte(rng));
            r.info += B(x) + random_bytes(rng, x) + B(y) + random_bytes(rng, y);
            pos += 2 * (x + y + 6);
        }
        const unsigned z = pick(rng, 0, 5);
        if (i == own) r.vars["T"] = pos, r.vars["z"] = z;
        r.info += B(z);
        if (z > 0) r.info += B(pick(rng, 0, 1) ? 0x80 : pick(rng, 0, 255)) + random_bytes(rng, z - 1);
        pos += 2 + 2 * z;
    }
    return r;
}

BuiltReply nothing_read(std::mt19937& rng, unsigned) { return {random_bytes(rng, pick(rng, 1, 8)), {}, {}}; }

}  // namespace

std::string identifier(std::mt19937& rng, std::size_t length) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s(length, 'A');
    for (char& c : s) c = kChars[pick(rng, 0, sizeof kChars - 2)];
    return s;
}

const std::vector<Family>& families() {
    static const std::vector<Family> all = [] {
        // The decoded families; every command whose reply is only accepted gets random INFO.
        std::vector<Family> f = {
            {0x4042, module_values},     {0x4044, module_states},  {0x404D, device_clock},       {0x4143, module_flags_4143},
            {0x4144, module_flags_4144}, {0x4242, unit_values},    {0x4244, device_states},      {0x4247, parameters},
            {0x4642, battery_values},    {0x4644, battery_states}, {0x4647, battery_parameters}, {0x8042, unit_temperatures},
            {0x8044, state_code_at_17},  {0xD043, unit_codes},     {0xD047, device_identifiers}, {0xD583, network_settings},
            {0xD58C, station_settings},  {0xD847, unit_settings},
        };
        for (const testkit::Command& c : testkit::kCommands)
            if (c.intake == testkit::Intake::Accepted) f.push_back({c.type, nothing_read});
        std::sort(f.begin(), f.end(), [](const Family& x, const Family& y) { return x.type < y.type; });
        return f;
    }();
    return all;
}

}  // namespace signal_map
