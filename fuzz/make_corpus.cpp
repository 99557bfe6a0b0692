// Writes the seed corpora of the fuzz targets: for the reply analysis a valid reply to every
// command type of the dispatch table (laid out as the device sends it, several shapes for the
// walking decoders), plus the intake's repair and rejection cases; for the scheduler one case per
// set-request rung and the poll cycle's corners; a few frames and words for the codec targets.
//
//   make_corpus <corpus folder>           writes <folder>/<target>/<name>
//   make_corpus --check <corpus folder>   answers 1 when a committed file differs or is missing
//
// Built with the device model, it adds the model's reply to every poll read of its realistic site.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#if defined(DRV0960_WITH_DEVSIM)
#include "devsim/device_model.h"
#endif
#include "harness/analyse_case.h"
#include "harness/send_case.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"
#include "testkit/frame.h"
#include "testkit/info_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::hex_byte;
using testkit::hex_word;

using Info = testkit::InfoText;

// Holds the seeds in memory until main writes or compares them. A second add of the same target
// and name replaces the first without notice, so names must be unique within a target. The map
// also gives the files a fixed, sorted order.
struct Corpus {
    std::map<std::string, Bytes> files;  // "<target>/<name>" -> content
    void add(const std::string& target, const std::string& name, const Bytes& b) { files[target + "/" + name] = b; }
};

// Builds the case of a reply that arrives while a request of the given type is in flight: 0xD049
// becomes cid1 0xD0 and cid2 0x49. The receive length is the reply's real size unless the caller
// changes it afterwards. A device code is the own index times 100 plus the sub-index, so the
// default 100 is sub-index 0 of own index 1.
fuzzing::AnalyseCase analysis(unsigned type, const std::string& reply, int device_code = 100, std::uint8_t serial = 0) {
    fuzzing::AnalyseCase c;
    c.cid1 = static_cast<std::uint8_t>(type >> 8);
    c.cid2 = static_cast<std::uint8_t>(type);
    c.serial = serial;
    c.device_code = device_code;
    c.bytes.assign(reply.begin(), reply.end());
    c.receive_length = static_cast<std::uint32_t>(reply.size());
    return c;
}

// Only the high byte of type reaches the reply, as its CID1, which is why callers can pass 0x4200
// for a reply to 0x4242.
std::string reply_of(unsigned type, const Info& info) { return testkit::reply(static_cast<std::uint8_t>(type >> 8), info.hex()); }

// ---- Replies, family by family ---------------------------------------------------------------

// 0x4042: M modules from 17, each a count P and P items of 78 + 8k characters.
std::string modules_4042(unsigned modules, unsigned items, unsigned k) {
    std::string info = "00" + hex_byte(modules);
    for (unsigned m = 0; m < modules; ++m) {
        info += hex_byte(items);
        for (unsigned i = 0; i < items; ++i) {
            std::string item = hex_word(230 + m) + "00000000" + hex_word(500) + hex_word(5000);
            // The fields so far take 4 + 8 + 4 + 4 = 20 characters and are filled with zeros to
            // 76; the count k makes it 78. With k = 1 one group of eight follows and the item is
            // 86 long.
            item += std::string(76 - item.size(), '0') + hex_byte(k) + std::string(8 * k, '1');
            info += item;
        }
    }
    return testkit::reply(0x40, info);
}

// 0x4044: modules of P items (status bytes, state, x and y byte runs) and a trailer of z bytes.
std::string modules_4044(unsigned modules, unsigned items, unsigned x, unsigned y, unsigned z) {
    std::string info = "00" + hex_byte(modules);
    for (unsigned m = 0; m < modules; ++m) {
        info += hex_byte(items);
        for (unsigned i = 0; i < items; ++i) {
            // An item is 12 + 2x + 2y characters long: 18 for x = 1 and y = 2.
            info +=
                "010200"
                "01" +
                hex_byte(x) + std::string(2 * x, '0') + hex_byte(y) + std::string(2 * y, '0');
        }
        // z counts the trailer's bytes, the first being 80: z = 4 gives 04 80 00 00 00. The test
        // for 0 is needed because z is unsigned, so z - 1 would wrap to a huge repeat count.
        info += hex_byte(z) + (z > 0 ? "80" + std::string(2 * (z - 1), '0') : "");
    }
    return testkit::reply(0x40, info);
}

std::string units_4242() {
    Info info(100);
    info.byte(15, 2);
    // 0xFF38 is -200 as a signed word. Unit 0's single a entry of four characters moves its b from
    // 35 to 39; unit 1 has a = 0, so its b follows at once, at 65.
    info.word(25, 5350).word(29, 0xFF38).byte(33, 1).byte(39, 2);  // unit 0: a = 1 at 33, b = 2 at 35 + 4
    info.word(55, 4800).word(59, 120).byte(63, 0).byte(65, 1);     // unit 1, 30 characters on
    return reply_of(0x4200, info);
}

// A record's length depends on its own counts: 90 + 4 * (a + b + d) characters, so 106 for the
// counts 1, 2 and 1. The start of a field behind a count can be found only by adding up the counts
// before it.
std::string batteries_4642(unsigned units, unsigned a, unsigned b, unsigned d, bool short_id_second) {
    std::string info =
        "00"
        "00" +
        hex_byte(units);
    for (unsigned u = 0; u < units; ++u) {
        // The short identifier goes to the second unit; in a case of three units it lies between
        // two longer ones. Zeros fill the rest of the 60-character field, so the record keeps its
        // layout.
        std::string id = (u == 1 && short_id_second) ? "AB" : "BAT-000" + std::to_string(u + 1);
        std::string rec = testkit::hex(id) + std::string(60 - 2 * id.size(), '0');
        rec += hex_byte(a) + std::string(4 * a, '1') + hex_byte(b);
        for (unsigned i = 0; i < b; ++i) rec += hex_word(520 + i);
        rec += hex_word(1) + hex_word(2) + hex_word(25) + hex_word(4) + hex_word(5) + hex_word(6);
        rec += hex_byte(d) + std::string(4 * d, '2');
        info += rec;
    }
    return testkit::reply(0x46, info);
}

std::string states_4644(unsigned units, unsigned m, unsigned p) {
    // m and p are part of the stride, and the places behind m move with it. For m = 2 and p = 4 a
    // record is 2 * 40 = 80 characters, so two units start at 19 and 99, and p stands at r + 90.
    const std::size_t record = 2 * (m + p + 34);
    Info info(19 + units * record + 2);
    info.byte(17, units);
    for (unsigned u = 0; u < units; ++u) {
        const std::size_t r = 19 + u * record;
        info.byte(r + 66, m).byte(r + 72 + 2 * m, 1).byte(r + 74 + 2 * m, 0).byte(r + 84 + 2 * m, 1);
        info.byte(r + 86 + 2 * m, p).byte(r + 88 + 2 * m, 2).byte(r + 92 + 2 * m, 1).byte(r + 94 + 2 * m, 0);
    }
    return reply_of(0x4600, info);
}

// Five tables follow each other from 10 * units + 39: two with a byte per unit, then three with a
// word per unit. Every start therefore depends on the number of units; for 2 units they are 59,
// 63, 67, 75 and 83.
std::string settings_d847(unsigned units) {
    // Up to seven units the last table is complete and ends at 26 * units + 38. Beyond seven the
    // size leaves room for seven of its entries: nine units give 264, where the ninth entry would
    // end at 272. Both formulas give 220 at seven.
    const unsigned last = units <= 7 ? 26 * units + 38 : 22 * units + 66;
    Info info(last + 1);
    info.byte(15, units);
    for (unsigned u = 0; u < units; ++u) {
        info.byte(10 * units + 39 + 2 * u, u % 3).byte(12 * units + 39 + 2 * u, (u + 1) % 4);
        info.word(14 * units + 39 + 4 * u, 100 + u).word(18 * units + 39 + 4 * u, 4000).word(22 * units + 39 + 4 * u, 535);
    }
    return reply_of(0xD800, info);
}

std::string identifiers_d047(unsigned n) {
    Info info(53 + 58 * n + 2);
    info.byte(51, n);
    // A slot is 58 digits, which is 29 characters. The identifier at k = 1 fills its slot
    // completely, from 111 to 168, so no padding separates it from the next one.
    for (unsigned k = 0; k < n; ++k) info.text(53 + 58 * k, k == 1 ? std::string(29, 'Z') : "DEV-" + std::to_string(k));
    return reply_of(0xD000, info);
}

std::string network_d583() {
    Info info(620);
    const unsigned ip[] = {192, 168, 1, 10};
    // Nine addresses of four bytes, eight digits each: the one at 13 ends at 20, and the next
    // field follows at 21.
    for (const std::size_t p : {13u, 25u, 37u, 125u, 343u, 355u, 367u, 455u, 463u})
        for (unsigned i = 0; i < 4; ++i) info.byte(p + 2 * i, ip[i]);
    info.word(21, 8080).word(33, 8081).word(351, 5000).word(363, 5001);
    info.text(45, "00vpnuser").text(85, "se;cret").text(133, "u1").text(173, "p1").byte(221, 11);
    info.text(223, "cmnet").text(263, "apnuser").text(303, "apnpw").text(375, "u2").text(415, "p2");
    info.text(471, "MODULE-X").text(531, "00:11:22:33:44:55").text(571, "8986000000");
    info.byte(611, 1).byte(613, 20).byte(615, 3).byte(617, 1).byte(619, 0);
    return reply_of(0xD500, info);
}

std::string station_d58c(std::size_t last_position) {
    Info info(last_position);
    info.text(13, "ROOM-A").text(73, "SITE-1").text(133, "Description of the site").text(233, "Room name");
    info.text(333, "scuser").text(373, "scpw");
    // Twenty fields of 60 digits: the last starts at 1553 and ends at 1612, the size the
    // full-length case asks for.
    for (unsigned k = 1; k <= 20; ++k) info.text(413 + 60 * (k - 1), "DEVICE-" + std::to_string(k));
    return reply_of(0xD500, info);
}

void analysis_corpus(Corpus& out) {
    auto add = [&out](const std::string& name, const fuzzing::AnalyseCase& c) { out.add("data_analyse", name, c.serialize()); };

    // Group 0x40.
    add("4042-two-modules", analysis(0x4042, modules_4042(2, 1, 0), 101));
    add("4042-own-module-1", analysis(0x4042, modules_4042(2, 2, 1), 101));
    add("4044-states", analysis(0x4044, modules_4044(2, 2, 1, 2, 4)));
    add("404D-clock", analysis(0x404D, testkit::reply(0x40, "07E80C1F173B3B")));
    // Group 0x41.
    add("4143-records", analysis(0x4143, reply_of(0x4100, Info(19 + 48).byte(15, 2).byte(19, 1).byte(25, 1).byte(43, 2)), 101));
    // Three records of 14 characters make up the 42 and start at 19, 33 and 47, so positions 47
    // and 59 lie in the third. Device code 102 stands for sub-index 2.
    add("4144-records", analysis(0x4144, reply_of(0x4100, Info(19 + 42).byte(15, 3).byte(19, 1).byte(21, 4).byte(47, 1).byte(59, 1)), 102));
    // Group 0x42.
    add("4242-units", analysis(0x4242, units_4242()));
    add("4244-states", analysis(0x4244, reply_of(0x4200, Info(40).byte(17, 1).byte(19, 1).byte(23, 7).byte(25, 1).byte(29, 1))));
    add("4247-parameters",
        analysis(0x4247, reply_of(0x4200, Info(144).word(21, 5350).word(85, 4800).byte(121, 6).byte(133, 1).word(135, 30).word(139, 250))));
    // These acknowledgements carry no INFO and are identical; only the serial of the request in
    // flight tells the cases apart.
    for (const unsigned serial : {0x82u, 0xA9u, 0xAAu, 0xABu, 0x92u, 0x83u})
        add("4249-ack-" + hex_byte(serial), analysis(0x4249, testkit::reply(0x42, ""), 100, static_cast<std::uint8_t>(serial)));
    add("424E-ack", analysis(0x424E, testkit::reply(0x42, ""), 100, 1));
    // Group 0x46.
    add("4642-identifiers", analysis(0x4642, batteries_4642(2, 1, 2, 1, false)));
    add("4642-short-identifier", analysis(0x4642, batteries_4642(3, 0, 1, 0, true)));
    add("4644-states", analysis(0x4644, states_4644(2, 2, 4), 101));
    add("4647-parameters", analysis(0x4647, reply_of(0x4600, Info(32).word(23, 100).word(27, 200))));
    // Group 0x80.
    add("8042-units",
        analysis(0x8042, reply_of(0x8000, Info(40).byte(15, 2).word(17, 0x00FA).byte(21, 2).word(27, 0x55AA).byte(31, 0)), 101));
    add("8044-state", analysis(0x8044, reply_of(0x8000, Info(20).byte(17, 1))));
    // Group 0xD0.
    add("D043-units", analysis(0xD043, reply_of(0xD000, Info(60).byte(15, 2).byte(31, 3).byte(23, 5).byte(43, 2)), 101));
    add("D044", analysis(0xD044, reply_of(0xD000, Info(20).byte(17, 1))));
    add("D047-identifiers", analysis(0xD047, identifiers_d047(2)));
    add("D047-many-identifiers", analysis(0xD047, identifiers_d047(69)));
    add("D049-key-ack", analysis(0xD049, testkit::reply(0xD0, ""), 100, 0x83));
    // Group 0xD5.
    add("D583-network", analysis(0xD583, network_d583()));
    add("D58C-station", analysis(0xD58C, station_d58c(1612)));
    // 1100 falls inside the twelfth device field, which runs from 1073 to 1132, so the size ends
    // in the middle of the list.
    add("D58C-station-short", analysis(0xD58C, station_d58c(1100)));
    for (const unsigned type : {0xD584u, 0xD58Bu, 0xD58Du})
        add(hex_word(type) + "-config-ack", analysis(type, testkit::reply(0xD5, ""), 100, 0x80));
    // Group 0xD8.
    add("D842", analysis(0xD842, reply_of(0xD800, Info(24).byte(21, 7))));
    add("D843", analysis(0xD843, reply_of(0xD800, Info(20).byte(17, 7))));
    add("D847-two-units", analysis(0xD847, settings_d847(2)));
    add("D847-nine-units", analysis(0xD847, settings_d847(9)));
    for (const unsigned serial : {0x81u, 0x52u, 0x10u, 0x26u, 0x40u, 0x36u, 0x17u})
        add("D849-ack-" + hex_byte(serial), analysis(0xD849, testkit::reply(0xD8, ""), 100, static_cast<std::uint8_t>(serial)));
    for (const unsigned serial : {0x03u, 0xF6u})
        add("D883-ack-" + hex_byte(serial), analysis(0xD883, testkit::reply(0xD8, ""), 100, static_cast<std::uint8_t>(serial)));
    add("D88A", analysis(0xD88A, testkit::reply(0xD8, "00")));

    // The intake's own cases.
    add("8049-no-decoder", analysis(0x8049, testkit::reply(0x46, "")));
    add("intake-late-start", analysis(0x8044, "x" + reply_of(0x8000, Info(20).byte(17, 2))));
    add("intake-cr-lf", analysis(0x8044, reply_of(0x8000, Info(20).byte(17, 2)) + "\n"));
    std::string lower = reply_of(0xD000, Info(20).byte(17, 1));
    // The last five characters are the four checksum digits and CR; only the digits are turned to
    // lower case. The sum covers the characters before them, so the checksum keeps its value.
    for (std::size_t i = lower.size() - 5; i < lower.size() - 1; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    add("intake-lower-case-checksum", analysis(0xD044, lower));
    add("intake-rtn-error", analysis(0xD044, testkit::reply(0xD0, "00", 0x04)));
    add("intake-spaces", analysis(0x8044, [] {
            std::string r = reply_of(0x8000, Info(20).byte(17, 1));
            // Position 13 is the first INFO character. The blank goes in after the checksum was
            // made, so the checksum still belongs to the replaced character.
            r[13] = ' ';
            return r;
        }()));
    fuzzing::AnalyseCase timeout = analysis(0x8044, reply_of(0x8000, Info(20).byte(17, 1)));
    timeout.timeout_count = 3;
    add("intake-missed-replies", timeout);
    fuzzing::AnalyseCase beyond = analysis(0xD047, identifiers_d047(3));
    // The stated length is set apart from the bytes here: three identifiers make a reply of a few
    // hundred characters, while the length claims 5000.
    beyond.explicit_length = true;
    beyond.receive_length = 5000;
    add("intake-length-beyond-area", beyond);
    fuzzing::AnalyseCase other = analysis(0x8044, reply_of(0x8000, Info(20).byte(17, 1)));
    other.foreign_tag = true;
    add("intake-another-blocks-tag", other);
}

// The device model's replies to every poll read of its realistic site, for the blocks of a device
// with three units (sub-indexes 0 to 2 of own index 1).
void device_model_corpus(Corpus& out) {
#if defined(DRV0960_WITH_DEVSIM)
    const devsim::Site site = devsim::Site::realistic();
    // A fixed time keeps replies that carry the clock the same on every run; with the current time
    // --check would report them as out of date.
    constexpr std::int64_t kClock = 1717230600;  // 2024-06-01 08:30:00
    for (const devsim::replies::Read& read : devsim::replies::reads()) {
        const auto cid1 = testkit::cid1_of(read.type);
        const std::string reply = devsim::reply_frame(0x01, cid1, devsim::kRtnOk, read.info(site, kClock));
        // Each type that reads() lists needs an entry in the command table, because the result is
        // dereferenced directly.
        const testkit::Gate gate = testkit::find_command(read.type)->gate;
        for (const int code : {100, 101, 102}) {
            // The gate depends on the block code and the reply size. Cases behind a closed gate
            // are left out, so one read can yield three seeds, fewer or none.
            if (!testkit::gate_open(gate, testkit::BlockCode{code}, reply.size())) continue;
            out.add("data_analyse", "devsim-" + hex_word(read.type) + "-unit-" + std::to_string(code % 10),
                    analysis(read.type, reply, code).serialize());
        }
    }
#else
    (void)out;
#endif
}

// ---- Scheduler cases ---------------------------------------------------------------------------

fuzzing::SendCase sending(std::uint16_t device_code, std::int32_t poll_step, std::uint8_t full_poll,
                          std::vector<fuzzing::SendEntry> entries, int calls = 2) {
    fuzzing::SendCase c;
    c.device_code = device_code;
    c.poll_step = poll_step;
    c.full_poll = full_poll;
    c.calls = calls;
    c.entries = std::move(entries);
    return c;
}

void scheduler_corpus(Corpus& out) {
    auto add = [&out](const std::string& name, const fuzzing::SendCase& c) { out.add("cmd_send", name, c.serialize()); };
    add("poll-first-step", sending(101, 0, 1, {}));
    // The cycle has 22 steps, 0 to 21. Starting on the last one, the default of two calls also
    // covers what comes after the end of the table.
    add("poll-last-row", sending(101, 21, 1, {}));
    add("poll-negative-step", sending(101, -5, 1, {}));
    add("poll-pinned", sending(101, 5, 0, {}));
    add("poll-own-index-2", sending(201, 10, 1, {}, 4));
    add("no-transmit-sub-5", sending(105, 0, 1, {{17, 1, 1.0}}));
    // Own index 257 with sub-index 1: 257 does not fit a byte and leaves 1 when cut to eight bits.
    add("unit-address-wraps", sending(25701, 0, 1, {}));
    fuzzing::SendCase nothing = sending(101, 0, 1, {{1, 1, 53.5}});
    nothing.mode = 3;
    add("mode-3", nothing);

    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // An entry is the signal number, its setRequest byte and its setpoint. Eight requests are
    // pending for four calls, so the order in which they are taken matters too.
    add("unit-groups",
        sending(101, 0, 1,
                {{137, 1, 1}, {17, 1, 53.5}, {31, 1, 1234}, {112, 1, 7}, {84, 1, 43}, {92, 1, 202}, {118, 1, 0.29}, {125, 1, -300}}, 4));
    add("unit-6", sending(101, 0, 1,
                          {{143, 1, 2}, {23, 1, 1}, {35, 1, 99}, {117, 1, 1}, {90, 1, 54}, {97, 1, 203}, {124, 1, 1}, {131, 1, 65535}}, 4));
    add("globals",
        sending(101, 0, 1, {{1, 1, 53.5}, {145, 1, 253}, {147, 1, 40000}, {149, 1, 1.5}, {134, 1, 48}, {3, 1, 300}, {4, 1, -5}}, 4));
    add("dropped-requests", sending(101, 0, 1, {{137, 1, 3}, {145, 1, 100}, {147, 1, 7}}, 3));
    // NaN, the infinities and values such as 2147483648.0, one past the largest 32-bit signed
    // integer, have no defined result when C++ converts them to an integer type too small for
    // them. These seeds put such setpoints in front of the fuzzer from the start.
    add("extreme-setpoints",
        sending(101, 0, 1, {{17, 1, kNaN}, {118, 1, kInf}, {125, 1, -kInf}, {1, 1, 1e300}, {149, 1, -1e12}, {3, 1, 2147483648.0}}, 4));
    // Both setRequest bytes, 2 and 255, are non-zero but differ from the 1 used for a request
    // elsewhere.
    add("set-request-not-1", sending(101, 0, 1, {{17, 2, 1}, {1, 255, 1}}));
    add("clock-request-without-file", sending(101, 0, 1, {{2, 1, 1700000000}}));
}

// ---- Codec cases ---------------------------------------------------------------------------------

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

void codec_corpus(Corpus& out) {
    const std::string poll = testkit::frame(0x01, 0x40, 0x42, "FF");
    // Tilde and CR are cut off because the target hands its bytes straight to CheckSum(), which
    // works on the characters between them.
    out.add("frame_codec", "poll-request", bytes_of(poll.substr(1, poll.size() - 2)));
    std::string lower = testkit::reply(0xD0, "ABCDEF");
    lower = lower.substr(1, lower.size() - 2);
    for (std::size_t i = lower.size() - 4; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    out.add("frame_codec", "lower-case-checksum", bytes_of(lower));
    // The target takes VER, ADR, CID1, CID2 and the INFO length from the first five bytes and
    // fills missing INFO with zeros: of the 51 bytes announced here, 4 are given and 47 are zero.
    out.add("frame_codec", "record-longest-info", Bytes{0x10, 0x01, 0xD5, 0x8D, 51, 0x82, 'A', 'B', 'C'});
    out.add("frame_codec", "record-over-limit", Bytes{0x10, 0x01, 0xD5, 0x8D, 200});

    // The first byte modulo 3 picks the scale 1, 10 or 100, and the other four are the characters.
    // 04D2 is 1234, so scale 100 gives 12.34.
    out.add("info_decode", "04D2-scale-100", Bytes{2, '0', '4', 'D', '2'});
    // The signed decoders should give -1 here and the unsigned ones 65535.
    out.add("info_decode", "ffff-scale-1", Bytes{0, 'f', 'f', 'f', 'f'});
    // Only the temperature decoder is expected to treat 55AA as a marker and give -999999; for the
    // others it is 21930, which scale 10 turns into 2193.
    out.add("info_decode", "55AA-scale-10", Bytes{1, '5', '5', 'A', 'A'});
    // The minus sign is 0x2D, which is not above 0x2F, so the expected number is 0 for the whole
    // word.
    out.add("info_decode", "guard-minus", Bytes{1, '0', '-', '1', '2'});
}

void request_file_corpus(Corpus& out) {
    auto add = [&out](const std::string& name, unsigned which, unsigned flags, const std::string& content) {
        Bytes b = {static_cast<std::uint8_t>(which), static_cast<std::uint8_t>(flags)};
        b.insert(b.end(), content.begin(), content.end());
        out.add("request_file", name, b);
    };
    // The fuzzer numbers the configuration files in their order, then the key, the clock file and
    // the clock-from-server file.
    const std::vector<testkit::ConfigurationFile>& files = testkit::configuration_files();
    // Finds a file's number by its name, so the seeds follow a change of order in the table. A
    // name that is not there ends the program with status 1, before main has written anything.
    auto file = [&files](const std::string& name) {
        for (std::size_t k = 0; k < files.size(); ++k)
            if (files[k].name == name) return static_cast<unsigned>(k);
        std::fprintf(stderr, "no configuration file %s\n", name.c_str());
        std::exit(1);
    };
    // These three numbers come right after the configuration files. Adding a file to the table
    // shifts them, and the committed seeds then have to be written again.
    const auto key = static_cast<unsigned>(files.size()), clock = key + 1, clock_now = key + 2;
    add("local-ip", file("set_local_ip"), 0, "info=192.168.1.10\n");
    add("local-ip-own-index-2", file("set_local_ip"), 1, "info=192.168.1.10\n");
    add("local-ip-rejected", file("set_local_ip"), 0, "info=300.1.1.1\n");
    add("local-ip-empty", file("set_local_ip"), 0, "");
    add("module-type-text", file("set_module_type"), 0, "info=MODULE-X\r\n");
    // 259 is 256 + 3, so it does not fit a byte, whose eight bits would keep 3. The content also
    // has no line end.
    add("operator-byte", file("set_operator"), 0, "info=259");
    add("radius-port", file("set_radius_port"), 0, "info:1812\n");
    add("description-long", file("set_description"), 0, "info=" + std::string(60, 'D'));
    // The first line contains info= inside a longer name, ahead of the line that starts with it,
    // so the value found depends on how the search matches.
    add("devid-20", file("set_DEVID20"), 0, "myinfo=1\ninfo=2\n");
    add("vpnpsw2", file("set_vpnpsw2"), 0, "info=\n");
    add("key", key, 0, "AKEY01=123456\n");
    add("key-too-short", key, 0, "AKEY01=12345\n");
    add("clock-given", clock, 2, "info=1700000000\n");
    // The same file content as in the case before; only the flags differ, 0 instead of 2.
    add("clock-given-without-set-request", clock, 0, "info=1700000000\n");
    add("clock-now", clock_now, 0, "");
}

bool write_file(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // A failed open leaves the stream in an error state in which write() does nothing, so this one
    // test covers both.
    return static_cast<bool>(f);
}

bool same_file(const std::string& path, const Bytes& b) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The extra parentheses around the first argument keep this line from being parsed as a
    // function declaration.
    const Bytes have((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return have == b;
}

}  // namespace

// Builds the whole corpus first, then writes or compares it. A problem does not stop the loop, so
// one run reports them all. The status is 2 for wrong arguments, 1 after any problem and 0
// otherwise. With --check, files in the folder that the generators do not produce are not looked
// at.
int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[argc - 1];
    Corpus corpus;
    analysis_corpus(corpus);
    device_model_corpus(corpus);
    scheduler_corpus(corpus);
    codec_corpus(corpus);
    request_file_corpus(corpus);

    int problems = 0;
    for (const auto& [name, content] : corpus.files) {
        const std::string path = root + "/" + name;
        if (check) {
            if (!same_file(path, content)) {
                std::fprintf(stderr, "out of date: %s\n", path.c_str());
                ++problems;
            }
            continue;
        }
        // mkdir fails when the folder is already there, so its result is ignored; a folder that
        // could not be made shows up when write_file() fails. Only the last level is created, so
        // the parent of the corpus folder must exist.
        mkdir(root.c_str(), 0755);
        mkdir((root + "/" + name.substr(0, name.find('/'))).c_str(), 0755);
        if (!write_file(path, content)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++problems;
        }
    }
    std::printf("%zu seed files %s\n", corpus.files.size(), check ? "checked" : "written");
    return problems == 0 ? 0 : 1;
}
