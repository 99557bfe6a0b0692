#include "site/site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testkit/frame.h"

namespace site {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kInfoStart = 13;

void put_hex(std::string& out, unsigned value, int digits) {
    for (int k = digits - 1; k >= 0; --k) out.push_back(kDigits[(value >> (4 * k)) & 0xF]);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "site: %s\n", what);
    std::abort();
}

// INFO written by frame position (INFO starts at 13, two characters per byte), zero elsewhere.
class Info {
public:
    explicit Info(std::size_t bytes) : hex_(2 * bytes, '0') {}

    Info& byte(std::size_t p, unsigned v) { return put(p, v & 0xFF, 2); }
    Info& word(std::size_t p, unsigned v) { return put(p, v & 0xFFFF, 4); }
    // The text's bytes from p, then zero bytes up to `bytes`.
    Info& text(std::size_t p, std::string_view s, std::size_t bytes) {
        if (s.size() > bytes) fail("text longer than its field");
        for (std::size_t j = 0; j < s.size(); ++j) byte(p + 2 * j, static_cast<unsigned char>(s[j]));
        for (std::size_t j = s.size(); j < bytes; ++j) byte(p + 2 * j, 0);
        return *this;
    }
    Info& address(std::size_t p, unsigned a, unsigned b, unsigned c, unsigned d) {
        return byte(p, a).byte(p + 2, b).byte(p + 4, c).byte(p + 6, d);
    }
    const std::string& hex() const { return hex_; }

private:
    Info& put(std::size_t p, unsigned v, int digits) {
        if (p < kInfoStart || p - kInfoStart + static_cast<std::size_t>(digits) > hex_.size()) fail("position outside INFO");
        std::string piece;
        put_hex(piece, v, digits);
        hex_.replace(p - kInfoStart, piece.size(), piece);
        return *this;
    }
    std::string hex_;
};

std::string numbered(const char* stem, unsigned n, std::size_t width) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%0*u", stem, static_cast<int>(width), n);
    return text;
}

// ---- The replies of one poll cycle, in the order the cycle asks them ----------------------------

// 0x4042: two modules of one item each; every item carries k = 2 further records.
std::string module_values() {
    constexpr unsigned kModules = 2, kItem = 78 + 8 * 2, kModule = 2 + kItem;
    Info info(2 + kModules * kModule / 2);
    info.byte(15, kModules);
    for (unsigned i = 0; i < kModules; ++i) {
        const std::size_t base = 17 + i * kModule, s = base + 2;
        info.byte(base, 1).word(s, 0x0035 + i).word(s + 12, 0x01F4).word(s + 16, 0x1388).byte(s + 76, 2);
    }
    return reply_frame(0x40, info.hex());
}

// 0x4242: two units, each with a = 2 and b = 2 further words.
std::string unit_values() {
    constexpr unsigned kUnits = 2, kRecord = 18 + 4 * 2 + 4 * 2;
    Info info(3 + kUnits * kRecord / 2);
    info.byte(15, kUnits);
    for (unsigned i = 0; i < kUnits; ++i) {
        const std::size_t r = 19 + i * kRecord;
        info.word(r + 6, 0x14B4 + i).word(r + 10, 0x0123).byte(r + 14, 2).byte(r + 24, 2);
    }
    return reply_frame(0x42, info.hex());
}

// 0x4247: parameters with P = 6.
std::string unit_parameters() {
    Info info(70);
    info.word(21, 0x14E6).word(85, 0x0BB8).byte(121, 6).byte(133, 1).word(135, 0x0032).word(139, 0x0064);
    return reply_frame(0x42, info.hex());
}

// 0x4642: four battery units with identifiers; a = 2, b = 16 (cell values), d = 2.
std::string battery_identifiers() {
    constexpr unsigned kUnits = 4, a = 2, b = 16, d = 2, kRecord = 90 + 4 * (a + b + d);
    Info info(3 + kUnits * kRecord / 2);
    info.byte(17, kUnits);
    for (unsigned i = 0; i < kUnits; ++i) {
        const std::size_t r = 19 + i * kRecord;
        info.text(r, numbered("LB48V100AH-2024-SN", 1001 + i, 6), 30).byte(r + 60, a);
        info.byte(r + 62 + 4 * a, b);
        for (unsigned w = 0; w < b; ++w) info.word(r + 64 + 4 * a + 4 * w, 0x0CE4 + w);
        info.word(r + 72 + 4 * a + 4 * b, 0x0019).byte(r + 88 + 4 * a + 4 * b, d);
    }
    return reply_frame(0x46, info.hex());
}

// 0x4144: two module records with N = 6.
std::string module_records_4144() {
    constexpr unsigned kModules = 2, n = 6, kRecord = 2 * (n + 3);
    Info info(3 + kModules * kRecord / 2);
    info.byte(15, kModules);
    for (unsigned i = 0; i < kModules; ++i) {
        const std::size_t r = 19 + i * kRecord;
        info.byte(r + 2, n).byte(r + 8, i).byte(r + 12, 1);
    }
    return reply_frame(0x41, info.hex());
}

// 0x4647: two parameters.
std::string battery_parameters() {
    Info info(10);
    info.word(23, 0x0190).word(27, 0x00C8);
    return reply_frame(0x46, info.hex());
}

// 0x404D: the device's clock, 2024-06-15 10:30:00.
std::string device_clock() {
    Info info(7);
    info.word(13, 2024).byte(17, 6).byte(19, 15).byte(21, 10).byte(23, 30).byte(25, 0);
    return reply_frame(0x40, info.hex());
}

// 0xD842 / 0xD843: a unit count only.
std::string unit_count(std::size_t at) {
    Info info(10);
    info.byte(at, 7);
    return reply_frame(0xD8, info.hex());
}

// 0xD847: settings of seven units.
std::string unit_settings() {
    constexpr unsigned m = 7;
    Info info(13 + 13 * m);
    info.byte(15, m);
    for (unsigned u = 0; u < m; ++u) {
        info.byte(10 * m + 39 + 2 * u, u % 3).byte(12 * m + 39 + 2 * u, (u + 1) % 3);
        info.word(14 * m + 39 + 4 * u, 100 + u).word(18 * m + 39 + 4 * u, 0x0FA0).word(22 * m + 39 + 4 * u, 0x0FA0 + u);
    }
    return reply_frame(0xD8, info.hex());
}

// 0xD583: the network configuration, every field filled.
std::string network_readback() {
    Info info(304);
    info.address(13, 10, 20, 30, 40).word(21, 8080).address(25, 10, 20, 30, 41).word(33, 8081);
    info.address(37, 172, 16, 0, 1).text(45, "vpn-user-north", 20).text(85, "Vpn;Secret#2024", 20);
    info.address(125, 172, 16, 0, 2).text(133, "vpn-user-south", 20).text(173, "0042Secret", 20);
    info.byte(221, 11).text(223, "site.apn.example", 20).text(263, "apnuser", 20).text(303, "apnpassword", 20);
    info.address(343, 192, 168, 100, 1).word(351, 9000).address(355, 10, 20, 30, 42).word(363, 8082);
    info.address(367, 172, 16, 0, 3).text(375, "vpn-user-east", 20).text(415, "east-secret", 20);
    info.address(455, 172, 16, 9, 9).address(463, 203, 0, 113, 7);
    info.text(471, "LTE-CAT4-MODULE-EC25-EUX", 30).text(531, "00:1A:2B:3C:4D:5E", 20).text(571, "8986011234567890123", 20);
    info.byte(611, 2).byte(613, 27).byte(615, 3).byte(617, 1).byte(619, 1);
    return reply_frame(0xD5, info.hex());
}

// 0xD047: 69 identifiers, the most that fit whole in the receive area.
std::string identifiers() {
    constexpr unsigned n = 69;
    Info info(20 + 29 * n);
    info.byte(51, n);
    for (unsigned k = 0; k < n; ++k) info.text(53 + 58 * k, numbered("SITE-0960-LB-MOD-", 10000 + k, 6), 29);
    return reply_frame(0xD0, info.hex());
}

// 0xD044: one state byte.
std::string identifier_states() {
    Info info(3);
    info.byte(17, 1);
    return reply_frame(0xD0, info.hex());
}

// 0x4244: s = 1, A = 2, B = 7 states.
std::string unit_states() {
    Info info(14);
    info.byte(17, 1).byte(19, 2).byte(25, 7);
    for (unsigned k = 0; k < 7; ++k) info.byte(27 + 2 * k, k % 2);
    return reply_frame(0x42, info.hex());
}

// 0x4044: two modules of two items (x = 1, y = 1), trailers of z = 4 bytes.
std::string module_states() {
    constexpr unsigned kModules = 2, kItems = 2, kItem = 2 * (1 + 1 + 6), kModule = 2 + kItems * kItem + 2 * (4 + 1);
    Info info(2 + kModules * kModule / 2);
    info.byte(15, kModules);
    for (unsigned i = 0; i < kModules; ++i) {
        const std::size_t base = 17 + i * kModule;
        info.byte(base, kItems);
        for (unsigned j = 0; j < kItems; ++j) {
            const std::size_t s = base + 2 + j * kItem;
            info.byte(s, j).byte(s + 2, 0).byte(s + 4, 2 * j).byte(s + 6, 1).byte(s + 8, 1).byte(s + 12, 1);
        }
        const std::size_t trailer = base + 2 + kItems * kItem;
        info.byte(trailer, 4).byte(trailer + 2, 0x80);
    }
    return reply_frame(0x40, info.hex());
}

// 0x4644: two battery units, m = 2, P = 14.
std::string battery_states() {
    constexpr unsigned kUnits = 2, m = 2, p = 14, kRecord = 2 * (m + p + 34);
    Info info(3 + kUnits * kRecord / 2);
    info.byte(17, kUnits).byte(85, m).byte(105 + 2 * m, p);
    for (unsigned i = 0; i < kUnits; ++i) {
        const std::size_t r = 19 + i * kRecord;
        info.byte(r + 72 + 2 * m, 1).byte(r + 84 + 2 * m, 1).byte(r + 88 + 2 * m, 2).byte(r + 94 + 2 * m, 1);
    }
    return reply_frame(0x46, info.hex());
}

// 0xD043: two units, K = 3.
std::string unit_codes() {
    constexpr unsigned kUnits = 2, k = 3;
    Info info(2 + kUnits * (k + 7) + 2);
    info.byte(15, kUnits).byte(31, k).byte(23, 2).byte(23 + 2 * k + 14, 5);
    return reply_frame(0xD0, info.hex());
}

// 0x8044: device state 1.
std::string device_state() {
    Info info(3);
    info.byte(17, 1);
    return reply_frame(0x80, info.hex());
}

// 0xD88A: nothing decoded.
std::string unit_settings_8a() { return reply_frame(0xD8, Info(10).hex()); }

// 0xD58C: the station description, every field filled.
std::string station_readback() {
    Info info(800);
    info.text(13, "ROOM-0960-NORTH-WING-A", 30).text(73, "ZH-0960-000123", 30);
    info.text(133, "Telecom site 0960, hill top station north", 50).text(233, "Equipment room A, ground floor", 50);
    info.text(333, "scuser-0960", 20).text(373, "Sc;Password!42", 20);
    for (unsigned k = 1; k <= 20; ++k) info.text(413 + 60 * (k - 1), numbered("DEV-0960-RECTIFIER-", k, 4), 30);
    return reply_frame(0xD5, info.hex());
}

// 0x4143: two module records with N = 2.
std::string module_records_4143() {
    constexpr unsigned kModules = 2, n = 2, kRecord = 4 * (n + 5);
    Info info(3 + kModules * kRecord / 2);
    info.byte(15, kModules).byte(25, n).byte(19, 1).byte(19 + kRecord, 2);
    return reply_frame(0x41, info.hex());
}

// 0x8042: two units, each with n = 2 further bytes.
std::string unit_temperatures() {
    constexpr unsigned kUnits = 2, kRecord = 2 * (2 + 3);
    Info info(2 + kUnits * kRecord / 2);
    info.byte(15, kUnits);
    for (unsigned i = 0; i < kUnits; ++i) info.word(17 + i * kRecord, 0x00FA + i).byte(21 + i * kRecord, 2);
    return reply_frame(0x80, info.hex());
}

std::vector<Reply> build_poll_replies() {
    return {
        {0x4042, "module values", module_values()},
        {0x4242, "unit values", unit_values()},
        {0x4247, "unit parameters", unit_parameters()},
        {0x4642, "battery identifiers", battery_identifiers()},
        {0x4144, "module records", module_records_4144()},
        {0x4647, "battery parameters", battery_parameters()},
        {0x404D, "device clock", device_clock()},
        {0xD842, "unit count", unit_count(21)},
        {0xD843, "unit count", unit_count(17)},
        {0xD847, "settings of seven units", unit_settings()},
        {0xD583, "network read-back", network_readback()},
        {0xD047, "69 identifiers", identifiers()},
        {0xD044, "identifier states", identifier_states()},
        {0x4244, "unit states", unit_states()},
        {0x4044, "module states", module_states()},
        {0x4644, "battery states", battery_states()},
        {0xD043, "unit codes", unit_codes()},
        {0x8044, "device state", device_state()},
        {0xD88A, "unit settings", unit_settings_8a()},
        {0xD58C, "station read-back", station_readback()},
        {0x4143, "module records", module_records_4143()},
        {0x8042, "unit values", unit_temperatures()},
    };
}

}  // namespace

std::string reply_frame(std::uint8_t cid1, std::string_view info_hex, std::uint8_t adr) {
    return testkit::frame_text(0x10, adr, cid1, 0x00, info_hex);
}

const std::vector<Reply>& poll_replies() {
    // The first call pays for the device model and all the strings, so make it before measuring
    // starts.
    static const std::vector<Reply> replies = build_poll_replies();
    return replies;
}

const Reply* reply_for(std::uint16_t type) {
    for (const Reply& r : poll_replies())
        if (r.type == type) return &r;
    return nullptr;
}

Host::Host()
    : block_(static_cast<DeviceBlock*>(std::calloc(1, sizeof(DeviceBlock)))),
      port_(static_cast<PortBuffers*>(std::calloc(1, sizeof(PortBuffers)))) {
    if (block_ == nullptr || port_ == nullptr) fail("out of memory");
    block_->deviceCode = kDeviceCode;
    block_->fullPoll = 1;
    // The remainder keeps the number to three digits, so the text is six characters and its end
    // for any n.
    for (unsigned n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n)
        std::snprintf(block_->signalId[n], DRV0960_SIGNAL_ID_SIZE, "SIG%03u", n % 1000);
}

Host::~Host() {
    std::free(block_);
    std::free(port_);
}

void Host::receive(const std::string& frame) {
    // A longer frame is cut to the area, and the length then counts what was copied, not what was
    // offered.
    const std::size_t n = frame.size() < sizeof port_->receiveArea ? frame.size() : sizeof port_->receiveArea;
    std::memcpy(port_->receiveArea, frame.data(), n);
    port_->receiveLength = static_cast<std::uint32_t>(n);
}

void Host::in_flight(std::uint16_t type, std::uint8_t serial) {
    // With deviceCode 100 the own index is 1, so type 0x4642 and serial 0 give the tag 0x01464200.
    const auto own = static_cast<unsigned>((block_->deviceCode / 100) % 10);
    block_->commandTag = static_cast<std::int32_t>(own << 24 | unsigned{type} << 8 | serial);
}

int exchange(Host& host) {
    const int sent = CMDSend_0960(0, host.block(), host.port());
    if (sent == 0) return -1;
    // The send has just written the tag, so the type has to be read after it; the serial in the
    // low byte plays no part in choosing the reply.
    const auto type = static_cast<std::uint16_t>((static_cast<std::uint32_t>(host.block()->commandTag) >> 8) & 0xFFFF);
    if (const Reply* reply = reply_for(type)) host.receive(reply->frame);
    return DataAnalyse_0960(host.block(), host.port(), host.serial(), host.result_text());
}

Sandbox::Sandbox() : root_(testkit::make_folder("drv0960-site")) {
    if (root_.empty() || !date_.ready()) fail("cannot create the sandbox");
    requests_ = root_ + "/requests";
    if (::mkdir(requests_.c_str(), 0700) != 0) fail("cannot create the sandbox");
    // TZ set (UTC unless given): without it the C library's mktime looks at the zone file anew,
    // and allocates, on every call.
    if (::setenv("DRV0960_REQUEST_DIR", requests_.c_str(), 1) != 0 || ::setenv("TZ", "UTC", 0) != 0) fail("cannot set the environment");
}

Sandbox::~Sandbox() { testkit::remove_tree(root_); }

std::string Sandbox::request_path(std::string_view name) const { return requests_ + "/" + std::string(name); }

QuietStdout::QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ < 0 || null < 0) fail("cannot silence standard output");
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

QuietStdout::~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

}  // namespace site
