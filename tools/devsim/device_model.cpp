#include "devsim/device_model.h"

#include <algorithm>
#include <span>
#include <utility>

#include "testkit/commands.h"
#include "testkit/configuration_files.h"

namespace devsim {

// ---- Reply layouts -----------------------------------------------------------------------------
//
// Byte b of INFO travels at character 13 + 2b of the frame; the positions in the comments are
// those characters, as the plug-in's decoders count them.

namespace replies {

namespace {
constexpr unsigned kItemExtraWords = 2;  // the k of a 0x4042 item

void ip(InfoWriter& w, const Ip& a) {
    for (const auto b : a) w.byte(b);
}
}  // namespace

// 0x4042   ~ ... 00 M  P [item: s5(0) .. s7(12) s6(16) .. k(76) k x 4 bytes] ... P ...
//                13 15 17 19 ---- characters from the item's start in brackets
std::string modules_4042(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.modules.size()));
    for (const Module& m : s.modules) {
        w.byte(1);  // P: one item per module
        w.word(m.s5).word(0).word(0).word(m.s7).word(m.s6);
        w.zeros(28);  // up to the count k at item byte 38
        w.byte(kItemExtraWords);
        for (unsigned i = 0; i < kItemExtraWords; ++i) w.word(0x0100 + i).word(0);
    }
    return w.str();
}

// 0x4044   ~ ... 00 M  P [st0 st1 st2 state x x-bytes y y-bytes] z trailer(z bytes) P ...
std::string modules_4044(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.modules.size()));
    for (const Module& m : s.modules) {
        w.byte(1);
        w.byte(m.status[0]).byte(m.status[1]).byte(m.status[2]).byte(m.state);
        w.byte(2).byte(0).byte(0);                          // x = 2
        w.byte(1).byte(0);                                  // y = 1
        w.byte(4).byte(m.trailer).byte(0).byte(0).byte(0);  // z = 4: the first byte is read
    }
    return w.str();
}

// 0x404D   ~ ... YY YY MM DD hh mm ss
//                13 15 17 19 21 23 25
std::string clock_404D(std::int64_t clock) {
    const Calendar c = calendar_of(clock);
    InfoWriter w;
    w.word(static_cast<unsigned>(c.year)).byte(static_cast<unsigned>(c.month)).byte(static_cast<unsigned>(c.day));
    w.byte(static_cast<unsigned>(c.hour)).byte(static_cast<unsigned>(c.minute)).byte(static_cast<unsigned>(c.second));
    return w.str();
}

// 0x4143   ~ ... 00 M  00 [s116 00 00 N  ...] records of 2 x (N + 5) bytes from 19
//                13 15 17 19          25
std::string modules_4143(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.modules41.size())).byte(0);
    for (const Module41& m : s.modules41) {
        w.byte(m.s116).byte(0).byte(0).byte(s.n4143);
        w.zeros(2 * (s.n4143 + 5u) - 4);
    }
    return w.str();
}

// 0x4144   ~ ... 00 M  00 [s113 N  00 00 s115 00 s114] records of N + 3 bytes from 19
//                13 15 17 19   21       27      31
std::string modules_4144(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.modules41.size())).byte(0);
    for (const Module41& m : s.modules41) {
        w.byte(m.s113).byte(s.n4144).byte(0).byte(0).byte(m.s115).byte(0).byte(m.s114);
        w.zeros(std::max(s.n4144 + 3u, 7u) - 7);
    }
    return w.str();
}

// 0x4242   ~ ... 00 M  00 [00 00 00 s8  s9  a a-words b b-words] per unit from 19
//                13 15 17 19       25  29  33
std::string units_4242(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.units42.size())).byte(0);
    for (const Unit42& u : s.units42) {
        w.zeros(3).word(u.s8).word(static_cast<std::uint16_t>(u.s9));
        w.byte(static_cast<unsigned>(u.a_words.size()));
        for (const auto v : u.a_words) w.word(v);
        w.byte(static_cast<unsigned>(u.b_words.size()));
        for (const auto v : u.b_words) w.word(v);
    }
    return w.str();
}

// 0x4244   ~ ... 00 00 s  A  A-bytes B  B states
//                13 15 17 19 21      21+2A
std::string states_4244(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(0).byte(s.states42.s);
    w.byte(static_cast<unsigned>(s.states42.skipped.size()));
    for (const auto b : s.states42.skipped) w.byte(b);
    w.byte(static_cast<unsigned>(s.states42.units.size()));
    for (const auto st : s.states42.units) w.byte(st);
    return w.str();
}

// 0x4247   s1 at 21, s133 at 85, P at 121, code145 at 133, s147 at 135, s149 at 139
std::string params_4247(const Site& s) {
    InfoWriter w;
    w.zeros(65);
    w.put_word(4, static_cast<std::uint16_t>(s.params42.s1));
    w.put_word(36, static_cast<std::uint16_t>(s.params42.s133));
    w.put_byte(54, s.params42.count);
    w.put_byte(60, s.params42.code145);
    w.put_word(61, static_cast<std::uint16_t>(s.params42.s147));
    w.put_word(63, static_cast<std::uint16_t>(s.params42.s149));
    return w.str();
}

// 0x4642   ~ ... 00 00 M  [id(30 bytes) a a-words b b-words six-words d d-words] per unit from 19
//                13 15 17 19 ---- characters; the code writes bytes, two characters each
std::string batteries_4642(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(0).byte(static_cast<unsigned>(s.batteries.size()));
    for (const Battery& b : s.batteries) {
        w.text(b.id, 30);
        w.byte(static_cast<unsigned>(b.cells.size()));
        for (const auto c : b.cells) w.word(c);
        w.byte(static_cast<unsigned>(b.temps.size()));
        for (const auto t : b.temps) w.word(static_cast<std::uint16_t>(t));
        for (const auto t : b.totals) w.word(static_cast<std::uint16_t>(t));
        w.byte(static_cast<unsigned>(b.extra.size()));
        for (const auto e : b.extra) w.word(e);
    }
    return w.str();
}

// 0x4644   records from character 19, one every m + P + 34 bytes (2 (m + P + 34) characters);
//          the code places INFO bytes, at r = 3 + i (m + P + 34) for record i. In the characters of
//          a record R = 13 + 2r: m at R+66, s105 R+72+2m, s104 R+74+2m, s99 R+84+2m, P R+86+2m,
//          code R+88+2m, s103 R+92+2m, s106 R+94+2m. The P user bytes (from byte r+44+m) run
//          on past the record's stride.
std::string batteries_4644(const Site& s) {
    const unsigned m = s.battery_cells, p = s.battery_user_bytes, stride = m + p + 34;
    InfoWriter w;
    w.byte(0).byte(0).byte(static_cast<unsigned>(s.batteries.size()));
    for (std::size_t i = 0; i < s.batteries.size(); ++i) {
        const Battery& b = s.batteries[i];
        const std::size_t r = 3 + i * stride;
        w.put_byte(r + 33, m);
        w.put_byte(r + 36 + m, b.s105);
        w.put_byte(r + 37 + m, b.s104);
        w.put_byte(r + 42 + m, b.s99);
        w.put_byte(r + 43 + m, p);
        w.put_byte(r + 44 + m, b.code101_102);
        w.put_byte(r + 46 + m, b.s103);
        w.put_byte(r + 47 + m, b.s106);
        w.put_byte(r + 43 + m + p, 0);  // the last user byte
    }
    if (w.size() == 0) w.zeros(3);
    return w.str();
}

// 0x4647   s3 at 23, s4 at 27
std::string battery_params_4647(const Site& s) {
    InfoWriter w;
    w.zeros(5).word(static_cast<std::uint16_t>(s.battery_params.s3)).word(static_cast<std::uint16_t>(s.battery_params.s4));
    return w.str();
}

// 0x8042   ~ ... 00 M  [value n n-bytes] per unit from 17
std::string units_8042(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.units80.size()));
    for (const Unit80& u : s.units80) {
        w.word(u.s13).byte(static_cast<unsigned>(u.tail.size()));
        for (const auto b : u.tail) w.byte(b);
    }
    return w.str();
}

// 0x8044   s at 17
std::string state_8044(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(0).byte(s.state8044).byte(0);
    return w.str();
}

// 0xD043   ~ ... 00 M  [00 00 00 code 00 00 00 K ...] K + 7 bytes per unit from 17
//                13 15 17       23          31
std::string codes_D043(const Site& s) {
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(s.codes_d043.size()));
    const std::size_t stride = s.code_spacing + 7u;
    for (std::size_t u = 0; u < s.codes_d043.size(); ++u) {
        w.put_byte(2 + u * stride + 3, s.codes_d043[u]);
        w.put_byte(2 + u * stride + 7, s.code_spacing);  // K = 0: the count is the next record's first byte
        w.zeros(2 + (u + 1) * stride - std::min(w.size(), 2 + (u + 1) * stride));
    }
    return w.str();
}

std::string states_D044(const Site&) {
    InfoWriter w;
    w.byte(0).byte(0).byte(0).byte(0);
    return w.str();
}

// 0xD047   19 bytes, N at 51, then N identifiers of 29 bytes from 53
std::string identifiers_D047(const Site& s) {
    InfoWriter w;
    w.zeros(19).byte(static_cast<unsigned>(s.identifiers.size()));
    for (const auto& id : s.identifiers) w.text(id, 29);
    return w.str();
}

// 0xD583   304 bytes (characters 13 to 620): see the read-back table of the network text.
std::string network_D583(const Site& s) {
    const Network& n = s.network;
    InfoWriter w;
    ip(w, n.dataip0);
    w.word(n.dataport0);
    ip(w, n.dataip1);
    w.word(n.dataport1);
    ip(w, n.vpn0ip);
    w.text(n.vpn0user, 20).text(n.vpn0psw, 20);
    ip(w, n.vpn1ip);
    w.text(n.vpn1user, 20).text(n.vpn1psw, 20);
    w.zeros(4);
    w.byte(n.nettype);
    w.text(n.apnname, 20).text(n.apnuser, 20).text(n.apnpsw, 20);
    ip(w, n.soip);
    w.word(n.soport);
    ip(w, n.dataip2);
    w.word(n.dataport2);
    ip(w, n.vpn2ip);
    w.text(n.vpn2user, 20).text(n.vpn2psw, 20);
    ip(w, n.fsuvpnip);
    ip(w, n.fsupublicip);
    w.text(n.module, 30).text(n.modulemac, 20).text(n.sim, 20);
    w.byte(n.operater).byte(n.signal).byte(n.format).byte(n.reg).byte(n.reg4g);
    return w.str();
}

// 0xD58C   800 bytes (characters 13 to 1612): six station fields, then twenty device fields.
std::string station_D58C(const Site& s) {
    const Station& st = s.station;
    InfoWriter w;
    w.text(st.jfid, 30).text(st.zhanzhiid, 30).text(st.zhanzhiname, 50).text(st.jfname, 50);
    w.text(st.scuser, 20).text(st.scpsw, 20);
    for (const auto& id : st.devid) w.text(id, 30);
    return w.str();
}

// 0xD842   unit count at 21; 0xD843 unit count at 17; 0xD88A not read.
std::string settings_D842(const Site& s) {
    InfoWriter w;
    w.zeros(4).byte(static_cast<unsigned>(s.settings.size()));
    for (const auto& u : s.settings) w.byte(u.code1).byte(u.code2);
    return w.str();
}
std::string settings_D843(const Site& s) {
    InfoWriter w;
    w.zeros(2).byte(static_cast<unsigned>(s.settings.size()));
    for (const auto& u : s.settings) w.word(u.s125);
    return w.str();
}
std::string settings_D88A(const Site& s) {
    InfoWriter w;
    w.zeros(2).byte(static_cast<unsigned>(s.settings.size()));
    for (const auto& u : s.settings) w.byte(u.control);
    return w.str();
}

// 0xD847   M at 15; per-unit arrays of M entries (characters):
//          first codes 10M+39, second codes 12M+39, then the words s125 at 14M+39, s118 at 18M+39
//          and s17 at 22M+39. 13 + 13M bytes in all.
std::string settings_D847(const Site& s) {
    const std::size_t m = s.settings.size();
    InfoWriter w;
    w.byte(0).byte(static_cast<unsigned>(m));
    w.zeros(11 + 13 * m);
    for (std::size_t u = 0; u < m; ++u) {
        const UnitSettings& us = s.settings[u];
        w.put_byte(5 * m + 13 + u, us.code1);
        w.put_byte(6 * m + 13 + u, us.code2);
        w.put_word(7 * m + 13 + 2 * u, us.s125);
        w.put_word(9 * m + 13 + 2 * u, us.s118);
        w.put_word(11 * m + 13 + 2 * u, us.s17);
    }
    return w.str();
}

// The reads of the poll cycle, each with its reply's INFO.
namespace {
template <std::string (*Build)(const Site&)>
std::string from_site(const Site& s, std::int64_t) {
    return Build(s);
}
std::string from_clock(const Site&, std::int64_t clock) { return clock_404D(clock); }

// clang-format off
constexpr Read kReads[] = {
    {0x4042, from_site<modules_4042>},       {0x4044, from_site<modules_4044>},   {0x404D, from_clock},
    {0x4143, from_site<modules_4143>},       {0x4144, from_site<modules_4144>},   {0x4242, from_site<units_4242>},
    {0x4244, from_site<states_4244>},        {0x4247, from_site<params_4247>},    {0x4642, from_site<batteries_4642>},
    {0x4644, from_site<batteries_4644>},     {0x4647, from_site<battery_params_4647>}, {0x8042, from_site<units_8042>},
    {0x8044, from_site<state_8044>},         {0xD043, from_site<codes_D043>},     {0xD044, from_site<states_D044>},
    {0xD047, from_site<identifiers_D047>},   {0xD583, from_site<network_D583>},   {0xD58C, from_site<station_D58C>},
    {0xD842, from_site<settings_D842>},      {0xD843, from_site<settings_D843>},  {0xD847, from_site<settings_D847>},
    {0xD88A, from_site<settings_D88A>},
};
// clang-format on

// The device answers exactly the reads of the catalogue's poll cycle.
constexpr bool reads_are_the_poll_commands() {
    for (const testkit::Command& c : testkit::kCommands) {
        int rows = 0;
        for (const Read& r : kReads) rows += r.type == c.type ? 1 : 0;
        if (rows != (c.origin == testkit::Origin::Poll ? 1 : 0)) return false;
    }
    for (const Read& r : kReads)
        if (testkit::command_index(r.type) < 0) return false;
    return true;
}
static_assert(reads_are_the_poll_commands(), "a poll command without its reply, or a reply of no poll command");
}  // namespace

std::span<const Read> reads() { return kReads; }

const Read* read_for(std::uint16_t type) {
    for (const Read& r : kReads)
        if (r.type == type) return &r;
    return nullptr;
}

}  // namespace replies

// ---- The device --------------------------------------------------------------------------------

namespace {

std::uint16_t pair(const std::string& info, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(info[at]) << 8 | static_cast<unsigned char>(info[at + 1]));
}
unsigned byte_of(const std::string& info, std::size_t at) { return static_cast<unsigned char>(info[at]); }
Ip ip_of(const std::string& info, std::size_t at) {
    return {static_cast<std::uint8_t>(info[at]), static_cast<std::uint8_t>(info[at + 1]), static_cast<std::uint8_t>(info[at + 2]),
            static_cast<std::uint8_t>(info[at + 3])};
}
// A text field: its bytes up to the first zero byte.
std::string text_of(const std::string& info, std::size_t at) {
    const std::string field = info.substr(at);
    return field.substr(0, field.find('\0'));
}

}  // namespace

DeviceModel::DeviceModel(Site site) : site_(std::move(site)), clock_set_at_(std::chrono::steady_clock::now()) {}

std::int64_t DeviceModel::clock_now() const {
    if (!site_.clock_running) return site_.clock;
    const auto elapsed = std::chrono::steady_clock::now() - clock_set_at_;
    return site_.clock + std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
}

void DeviceModel::inject(Fault f, unsigned count) { faults_.inject(f, count); }
void DeviceModel::inject_every(Fault f, unsigned n) { faults_.inject_every(f, n); }
void DeviceModel::clear_faults() { faults_.clear(); }

std::string DeviceModel::answer(std::string_view request_frame) {
    const ParsedFrame req = parse_frame(request_frame);
    if (!req.has_soi || !req.has_eoi || !req.ver || !req.adr || !req.cid1 || !req.cid2) return {};
    if (site_.address >= 0 && *req.adr != site_.address) return {};

    Answer a;
    if (!req.checksum_ok) {
        a.rtn = kRtnChecksum;
    } else if (!req.length || !req.lchksum_ok || !req.lenid_matches || !req.info_hex_ok) {
        a.rtn = kRtnLength;
    } else if (*req.ver != kVersion) {
        a.rtn = kRtnVersion;
    } else {
        a = dispatch(*req.cid1, *req.cid2, req.info);
    }
    const auto adr = static_cast<std::uint8_t>(site_.address >= 0 ? site_.address : *req.adr);
    const std::string good = reply_frame(adr, *req.cid1, a.rtn, a.rtn == kRtnOk ? a.info : std::string());
    const Fault f = faults_.next();
    received_.push_back({*req.adr, *req.cid1, *req.cid2, req.info, a.rtn, f});
    return apply_fault(f, good);
}

DeviceModel::Answer DeviceModel::dispatch(std::uint8_t cid1, std::uint8_t cid2, const std::string& info) {
    const testkit::Command* command = testkit::find_sent(cid1, cid2);
    if (command == nullptr) return {kRtnUnknown, {}};
    if (command->origin == testkit::Origin::Poll) {
        const replies::Read* read = replies::read_for(command->type);
        return {kRtnOk, read->info(site_, clock_now())};
    }
    if (cid1 == testkit::kConfigurationCid1 && command->origin == testkit::Origin::RequestFile) return configure(cid2, info);
    return set_command(cid1, cid2, info);
}

// Set commands. INFO as the plug-in builds it:
//   D849  selector, own index, value: selector 0x81 + u control (0x0F / 0xF0); 16u + 1 first
//         code, 16u + 2 second code (one byte); 16u + 3 s125, 16u + 4 s118, 16u + 5 s17 (a
//         word each)
//   D883  own index, u + 1, 0x01, value / 100, value % 100, which (0 or 1)
//   4249  parameter code 0x82 / 0xAA / 0xAB / 0x92 and a word, or 0xA9 and a code byte
//   4649  0x82 / 0x83, then a 16-bit value
//   424E  year (word), month, day, hour, minute, second
//   D049  0x83 and six key characters
DeviceModel::Answer DeviceModel::set_command(std::uint8_t cid1, std::uint8_t cid2, const std::string& info) {
    const unsigned type = static_cast<unsigned>(cid1) << 8 | cid2;
    const std::size_t n = info.size();
    auto& units = site_.settings;
    switch (type) {
        case 0xD849: {
            if (n < 3) return {kRtnFormat, {}};
            const unsigned sel = byte_of(info, 0);
            if (sel >= 0x81 && sel < 0x81 + units.size()) {
                const unsigned v = byte_of(info, 2);
                if (n != 3 || (v != 0x0F && v != 0xF0)) return {kRtnInvalidData, {}};
                units[sel - 0x81].control = static_cast<std::uint8_t>(v);
                return {};
            }
            const unsigned u = sel >> 4, k = sel & 0xFu;
            if (u >= units.size() || k < 1 || k > 5) return {kRtnInvalidData, {}};
            UnitSettings& us = units[u];
            if (k <= 2) {
                if (n != 3) return {kRtnFormat, {}};
                const unsigned code = byte_of(info, 2);
                if (code > 2) return {kRtnInvalidData, {}};
                (k == 1 ? us.code1 : us.code2) = static_cast<std::uint8_t>(code);
                return {};
            }
            if (n != 4) return {kRtnFormat, {}};
            (k == 3 ? us.s125 : k == 4 ? us.s118 : us.s17) = pair(info, 2);
            return {};
        }
        case 0xD883: {
            if (n != 6) return {kRtnFormat, {}};
            const unsigned u = byte_of(info, 1) - 1u, which = byte_of(info, 5);
            if (u >= units.size() || which > 1) return {kRtnInvalidData, {}};
            units[u].d883[which] = static_cast<std::uint16_t>(byte_of(info, 3) * 100 + byte_of(info, 4));
            return {};
        }
        case 0x4249: {
            if (n < 2) return {kRtnFormat, {}};
            const unsigned code = byte_of(info, 0);
            Params42& p = site_.params42;
            if (code == 0xA9) {
                if (n != 2 || byte_of(info, 1) > 2) return {kRtnInvalidData, {}};
                p.code145 = static_cast<std::uint8_t>(byte_of(info, 1));
                return {};
            }
            if (n != 3) return {kRtnFormat, {}};
            const auto v = static_cast<std::int16_t>(pair(info, 1));
            switch (code) {
                case 0x82: p.s1 = v; return {};
                case 0xAA: p.s147 = v; return {};
                case 0xAB: p.s149 = v; return {};
                case 0x92: p.s133 = v; return {};
                default: return {kRtnInvalidData, {}};
            }
        }
        case 0x4649: {
            if (n != 3) return {kRtnFormat, {}};
            const auto v = static_cast<std::int16_t>(pair(info, 1));
            if (byte_of(info, 0) == 0x82) {
                site_.battery_params.s3 = v;
            } else if (byte_of(info, 0) == 0x83) {
                site_.battery_params.s4 = v;
            } else {
                return {kRtnInvalidData, {}};
            }
            return {};
        }
        case 0x424E: {
            if (n != 7) return {kRtnFormat, {}};
            site_.clock = calendar_seconds(pair(info, 0), static_cast<int>(byte_of(info, 2)), static_cast<int>(byte_of(info, 3)),
                                           static_cast<int>(byte_of(info, 4)), static_cast<int>(byte_of(info, 5)),
                                           static_cast<int>(byte_of(info, 6)));
            clock_set_at_ = std::chrono::steady_clock::now();
            return {};
        }
        case 0xD049: {
            if (n != 7 || byte_of(info, 0) != 0x83) return {kRtnFormat, {}};
            site_.key = info.substr(1);
            return {};
        }
        default: return {kRtnUnknown, {}};
    }
}

// Configuration commands: a parameter code, then the value (address, port word, byte or text
// field) as the configuration files lay it out (testkit/configuration_files.h). The length tells
// commands apart that share their code, as the RADIUS secret and the first VPN password do. A
// command the device knows but reads nothing back from is kept as it came.
DeviceModel::Answer DeviceModel::configure(std::uint8_t cid2, const std::string& info) {
    if (info.empty()) return {kRtnFormat, {}};
    const unsigned code = byte_of(info, 0);
    const std::vector<const testkit::ConfigurationFile*> files = testkit::files_for(cid2, code);
    if (files.empty()) return {kRtnInvalidData, {}};
    const testkit::ConfigurationFile* file = nullptr;
    for (const testkit::ConfigurationFile* f : files)
        if (testkit::value_bytes(*f) + 1 == info.size()) file = f;
    if (file == nullptr) return {kRtnFormat, {}};
    if (!keep_setting(cid2, code, info)) site_.other_settings[file->name] = info.substr(1);
    return {};
}

bool DeviceModel::keep_setting(std::uint8_t cid2, unsigned code, const std::string& info) {
    Network& net = site_.network;
    Station& st = site_.station;
    const std::size_t n = info.size();
    auto ip = [&](Ip& field) { return field = ip_of(info, 1), true; };
    auto port = [&](std::uint16_t& field) { return field = pair(info, 1), true; };
    auto byte = [&](std::uint8_t& field) { return field = static_cast<std::uint8_t>(byte_of(info, 1)), true; };
    auto text = [&](std::string& field) { return field = text_of(info, 1), true; };

    if (cid2 == 0x84) {
        switch (code) {
            case 0x80: return ip(net.dataip0);
            case 0x81: return port(net.dataport0);
            case 0x82: return ip(net.dataip1);
            case 0x83: return port(net.dataport1);
            case 0x84: return ip(net.vpn0ip);
            case 0x85: return text(net.vpn0user);
            case 0x86: return n == 33 ? text(net.secret) : text(net.vpn0psw);
            case 0x87: return ip(net.vpn1ip);
            case 0x88: return text(net.vpn1user);
            case 0x89: return text(net.vpn1psw);
            case 0x8D: return byte(net.nettype);
            case 0x8E: return text(net.apnname);
            case 0x8F: return text(net.apnuser);
            case 0x90: return text(net.apnpsw);
            case 0x98: return ip(net.fsuvpnip);
            case 0x99: return ip(net.fsupublicip);
            case 0x9A: return text(net.module);
            case 0x9B: return text(net.modulemac);
            case 0x9C: return text(net.sim);
            case 0x9D: return byte(net.operater);
            case 0x9E: return byte(net.signal);
            case 0x9F: return byte(net.format);
            case 0xB0: return byte(net.reg);
            default: return false;
        }
    }
    if (cid2 == 0x8B) {
        switch (code) {
            case 0x80: return ip(net.local_ip);
            case 0x81: return ip(net.local_mask);
            case 0x82: return ip(net.local_gateway);
            case 0x83: return byte(net.radius_enable);
            case 0x84: return ip(net.radius_ip);
            case 0x85: return port(net.radius_port);
            case 0x87: return byte(net.configuration_reset);
            case 0x88: return byte(net.http_enable);
            default: return false;
        }
    }
    switch (code) {  // 0x8D, station
        case 0x80: return text(st.jfid);
        case 0x81: return text(st.zhanzhiid);
        case 0x82: return text(st.zhanzhiname);
        case 0x83: return text(st.jfname);
        case 0x84: return text(st.scuser);
        case 0x85: return text(st.scpsw);
        default:
            if (code >= 0x86 && code < 0x86 + st.devid.size()) return text(st.devid[code - 0x86]);
            return false;
    }
}

}  // namespace devsim
