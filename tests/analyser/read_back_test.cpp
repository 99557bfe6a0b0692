#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"

namespace {

using namespace analyser_test;

// The network reply's fields in their order, by size; 'A' address (4 bytes), 'P' port (2),
// 'B' decimal byte, 'T' trimmed text, '-' unread.
struct Field {
    const char* key;
    // The station table adds 'S', text that ends at its first zero byte.
    char kind;
    // Size in INFO bytes, each sent as two hex characters.
    std::size_t bytes;
    bool password;
};
// Positions follow from the order alone, as each field starts where the sizes before it end, so a
// changed size moves every later field. The sizes add up to 304 bytes, or 608 INFO characters.
const Field kNetwork[] = {
    {"DATAIP0", 'A', 4, false},   {"DATAPORT0", 'P', 2, false},  {"DATAIP1", 'A', 4, false},   {"DATAPORT1", 'P', 2, false},
    {"VPN0IP", 'A', 4, false},    {"VPN0USER", 'T', 20, false},  {"VPN0PSWR", 'T', 20, true},  {"VPN1IP", 'A', 4, false},
    {"VPN1USER", 'T', 20, false}, {"VPN1PSWR", 'T', 20, true},   {"", '-', 4, false},          {"NETTYPE", 'B', 1, false},
    {"APNNAME", 'T', 20, false},  {"APNUSER", 'T', 20, false},   {"APNPSWR", 'T', 20, true},   {"SOIP", 'A', 4, false},
    {"SOPORT", 'P', 2, false},    {"DATAIP2", 'A', 4, false},    {"DATAPORT2", 'P', 2, false}, {"VPN2IP", 'A', 4, false},
    {"VPN2USER", 'T', 20, false}, {"VPN2PSWR", 'T', 20, true},   {"FSUVPNIP", 'A', 4, false},  {"FSUPUBLICIP", 'A', 4, false},
    {"MODULE", 'T', 30, false},   {"MODULEMAC", 'T', 20, false}, {"SIM", 'T', 20, false},      {"OPERATER", 'B', 1, false},
    {"SIGNAL", 'B', 1, false},    {"FORMAT", 'B', 1, false},     {"REGISTER", 'B', 1, false},  {"REGISTER4G", 'B', 1, false},
};

// Six fixed fields of 200 bytes and twenty device fields of 30 make 800 bytes, or 1600 INFO
// characters.
std::vector<Field> station_fields() {
    std::vector<Field> f = {{"JFID", 'S', 30, false},   {"ZHANZHIID", 'S', 30, false}, {"ZHANZHINAME", 'S', 50, false},
                            {"JFNAME", 'S', 50, false}, {"SCUSER", 'S', 20, false},    {"SCPSW", 'S', 20, true}};
    // Field keeps a bare pointer to its key, so the names are literals that outlive this call;
    // keys put together in a local string would dangle.
    static const char* const kDevices[] = {"DEVID1",  "DEVID2",  "DEVID3",  "DEVID4",  "DEVID5",  "DEVID6",  "DEVID7",
                                           "DEVID8",  "DEVID9",  "DEVID10", "DEVID11", "DEVID12", "DEVID13", "DEVID14",
                                           "DEVID15", "DEVID16", "DEVID17", "DEVID18", "DEVID19", "DEVID20"};
    for (const char* d : kDevices) f.push_back({d, 'S', 30, false});
    return f;
}

// INFO from raw field contents (missing fields and missing bytes are zero bytes).
std::string info_of(const std::vector<Field>& fields, const std::map<std::string, std::string>& raw) {
    std::string info;
    for (const Field& f : fields) {
        std::string bytes(f.bytes, '\0');
        // Contents longer than the field make the string grow here, and the substr below cuts it
        // back, so the fields after it keep their places.
        if (const auto it = raw.find(f.key); it != raw.end()) bytes.replace(0, it->second.size(), it->second);
        info += hex(bytes.substr(0, f.bytes));
    }
    return info;
}
// A vector copy of the table, so that info_of and model take both replies' fields through one
// type.
const std::vector<Field> kNetworkFields(std::begin(kNetwork), std::end(kNetwork));

struct Texts {
    std::string text, console;
};

// The texts by the read-back rules, from the frame exactly as received: a byte not wholly below
// the receive length is 0.
Texts model(const std::string& frame, const char* label, const std::vector<Field>& fields) {
    const auto b = [&](std::size_t p) -> unsigned { return p + 1 < frame.size() ? byte_of(frame[p], frame[p + 1]) : 0u; };
    Texts t{label, label};
    // INFO starts after 13 characters, and p counts characters, hence the steps of two per byte
    // below.
    std::size_t p = 13;
    for (const Field& f : fields) {
        std::string v;
        if (f.kind == 'A') {
            v = std::to_string(b(p)) + "." + std::to_string(b(p + 2)) + "." + std::to_string(b(p + 4)) + "." + std::to_string(b(p + 6));
        } else if (f.kind == 'P') {
            v = std::to_string(b(p) * 256 + b(p + 2));
        } else if (f.kind == 'B') {
            v = std::to_string(b(p));
        } else if (f.kind == 'T') {
            for (std::size_t j = 0; j < f.bytes; ++j) {
                const unsigned c = b(p + 2 * j);
                // Zero bytes are dropped wherever they stand, but the character '0' only while
                // nothing has been kept yet: "00ad" becomes "ad", while "100" stays whole.
                if (c == 0 || (c == '0' && v.empty())) continue;
                v += static_cast<char>(c);
            }
        } else if (f.kind == 'S') {
            // Everything after the first zero byte is lost, and leading '0' characters stay,
            // unlike in the trimmed kind.
            for (std::size_t j = 0; j < f.bytes && b(p + 2 * j) != 0; ++j) v += static_cast<char>(b(p + 2 * j));
        }
        if (f.kind != '-') {
            t.text += std::string(f.key) + ":" + v + ";";
            // The mask does not depend on the contents, so an empty password shows as *** too.
            t.console += std::string(f.key) + ":" + (f.password ? "***" : v) + ";";
        }
        // Moves on by the full size, also for unread fields and for texts that ended early;
        // otherwise the later fields would be read from wrong places.
        p += 2 * f.bytes;
    }
    return t;
}

// Tests compare the whole captured output with this, so a second line or a missing line end fails
// them.
std::string console_line(const std::string& text) { return "so DataOut :" + text + "\r\n"; }

// ---- Network configuration ---------------------------------------------------------------------

TEST(ReadBack, NetworkReplyOfZeroCharacters) {
    HostRecords host(100);
    const auto o = analyse(host, 0xD583, support::reply(0xD5, std::string(608, '0')));
    // Written out in full rather than taken from model, so the keys, their order and the
    // separators are pinned by hand.
    const std::string want =
        "NETWORKSET:DATAIP0:0.0.0.0;DATAPORT0:0;DATAIP1:0.0.0.0;DATAPORT1:0;VPN0IP:0.0.0.0;VPN0USER:;"
        "VPN0PSWR:;VPN1IP:0.0.0.0;VPN1USER:;VPN1PSWR:;NETTYPE:0;APNNAME:;APNUSER:;APNPSWR:;SOIP:0.0.0.0;"
        "SOPORT:0;DATAIP2:0.0.0.0;DATAPORT2:0;VPN2IP:0.0.0.0;VPN2USER:;VPN2PSWR:;FSUVPNIP:0.0.0.0;"
        "FSUPUBLICIP:0.0.0.0;MODULE:;MODULEMAC:;SIM:;OPERATER:0;SIGNAL:0;FORMAT:0;REGISTER:0;REGISTER4G:0;";
    std::string masked = want;
    for (const char* key : {"VPN0PSWR:", "VPN1PSWR:", "APNPSWR:", "VPN2PSWR:"})
        masked.insert(masked.find(key) + std::string(key).size(), "***");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, want);
    EXPECT_EQ(o.printed, console_line(masked));
    EXPECT_EQ(o.changed, Fields{});
}

TEST(ReadBack, NetworkNumbersAndTrimmedTexts) {
    // clang-format off
    struct Case { const char* name; std::map<std::string, std::string> raw; std::map<std::string, std::string> want; } cases[] = {
        {"port 0x1F90", {{"DATAPORT0", "\x1F\x90"}}, {{"DATAPORT0", "8080"}}},
        {"largest numbers", {{"SOPORT", "\xFF\xFF"}, {"DATAIP2", "\xC0\xA8\x01\xFE"}, {"REGISTER4G", "\xFF"}},
         {{"SOPORT", "65535"}, {"DATAIP2", "192.168.1.254"}, {"REGISTER4G", "255"}}},
        {"leading 0s go", {{"APNNAME", "00ad"}}, {{"APNNAME", "ad"}}},
        {"zero bytes go anywhere", {{"APNNAME", std::string("a\0b", 3)}}, {{"APNNAME", "ab"}}},
        {"0s after the start stay", {{"SIM", "100"}}, {{"SIM", "100"}}},
        {"mixed", {{"SIM", std::string("0\0" "0a0\0" "0", 7)}}, {{"SIM", "a00"}}},
        {"only 0s", {{"MODULEMAC", std::string(20, '0')}}, {{"MODULEMAC", ""}}},
        {"each field trimmed on its own", {{"VPN0USER", "x"}, {"VPN0PSWR", "00u"}}, {{"VPN0USER", "x"}, {"VPN0PSWR", "u"}}},
        {"30 bytes of module", {{"MODULE", std::string(30, 'M')}}, {{"MODULE", std::string(30, 'M')}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        HostRecords host(110);  // own index 1, sub-index 0
        const std::string frame = support::reply(0xD5, info_of(kNetworkFields, c.raw));
        ASSERT_EQ(frame.size(), 626u);
        const auto o = analyse(host, 0xD583, frame);
        EXPECT_EQ(o.result, 1) << c.name;
        for (const auto& [key, value] : c.want)
            EXPECT_NE(o.text.find(";" + key + ":" + value + ";"), std::string::npos) << c.name << " " << key;
        // The model comparison also covers the fields that a case does not list.
        const Texts want = model(frame, "NETWORKSET:", kNetworkFields);
        EXPECT_EQ(o.text, want.text) << c.name;
        EXPECT_EQ(o.printed, console_line(want.console)) << c.name;
    }
}

TEST(ReadBack, PasswordsAreMaskedOnTheConsoleOnly) {
    HostRecords host(100);
    // The semicolon inside the first password goes into the result text unescaped, so the pairs
    // cannot be split on semicolons alone.
    const std::map<std::string, std::string> raw = {
        {"VPN0PSWR", "se;cret"}, {"VPN1PSWR", "p"}, {"APNPSWR", std::string(20, 'A')}, {"VPN2PSWR", ""}, {"VPN0USER", "user"}};
    const auto o = analyse(host, 0xD583, support::reply(0xD5, info_of(kNetworkFields, raw)));
    for (const char* piece : {";VPN0PSWR:se;cret;", ";VPN1PSWR:p;", ";VPN2PSWR:;", ";VPN0USER:user;"})
        EXPECT_NE(o.text.find(piece), std::string::npos) << piece;
    EXPECT_NE(o.text.find(";APNPSWR:" + std::string(20, 'A') + ";"), std::string::npos);
    for (const char* piece : {";VPN0PSWR:***;", ";VPN1PSWR:***;", ";APNPSWR:***;", ";VPN2PSWR:***;", ";VPN0USER:user;"})
        EXPECT_NE(o.printed.find(piece), std::string::npos) << piece;
    // A lone p would be found in other places of the output, so the short password is searched for
    // together with the end of its key.
    for (const char* secret : {"se;cret", "AAAA", "PSWR:p;"}) EXPECT_EQ(o.printed.find(secret), std::string::npos);
}

// ---- Station information -----------------------------------------------------------------------

TEST(ReadBack, StationText) {
    const std::vector<Field> fields = station_fields();
    // The contents probe the untrimmed kind: a full field without a zero byte, a zero byte in
    // front that hides the rest, a leading '0' that stays, and a percent sign that must come out
    // as plain text on the console.
    std::map<std::string, std::string> raw = {{"JFID", std::string(30, 'J')},
                                              {"ZHANZHIID", std::string("\0late", 5)},
                                              {"ZHANZHINAME", "n;a%sm\xE4"},
                                              {"SCUSER", "0user"},
                                              {"SCPSW", "pw;d"},
                                              {"DEVID1", "first"},
                                              {"DEVID20", std::string(30, '2')}};
    HostRecords host(100);
    const std::string frame = support::reply(0xD5, info_of(fields, raw));
    ASSERT_EQ(frame.size(), 1618u);
    const auto o = analyse(host, 0xD58C, frame);
    EXPECT_EQ(o.result, 1);
    std::string want = "STATIONINFO:JFID:" + std::string(30, 'J') +
                       ";ZHANZHIID:;ZHANZHINAME:n;a%sm\xE4;JFNAME:;"
                       "SCUSER:0user;SCPSW:pw;d;DEVID1:first;";
    // Devices 2 to 19 have no contents, so they are zero bytes and print as empty values.
    for (int k = 2; k <= 19; ++k) want += "DEVID" + std::to_string(k) + ":;";
    want += "DEVID20:" + std::string(30, '2') + ";";
    EXPECT_EQ(o.text, want);
    std::string masked = want;
    // The 11 characters are the key, the password with its own semicolon and the closing
    // semicolon.
    masked.replace(masked.find("SCPSW:pw;d;"), 11, "SCPSW:***;");
    EXPECT_EQ(o.printed, console_line(masked));
    EXPECT_EQ(o.changed, Fields{});
}

// The longest text of each read-back (every text field full, every number at its widest) is the
// whole text by the rules, within resultText, and nothing is written past the host's records.
TEST(ReadBack, LongestTexts) {
    struct Case {
        const char* label;
        std::uint16_t type;
        std::vector<Field> fields;
    } cases[] = {
        {"NETWORKSET:", 0xD583, kNetworkFields},
        {"STATIONINFO:", 0xD58C, station_fields()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<std::string, std::string> raw;
        for (const Field& f : c.fields) raw[f.key] = std::string(f.bytes, f.kind == 'T' || f.kind == 'S' ? 'x' : '\xFF');
        HostRecords host(100);
        const std::string frame = support::reply(0xD5, info_of(c.fields, raw));
        const auto o = analyse(host, c.type, frame);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.text, model(frame, c.label, c.fields).text);
        EXPECT_LT(o.text.size(), static_cast<std::size_t>(DRV0960_RESULT_TEXT_SIZE));
        EXPECT_TRUE(host.canaries_intact());
    }
}

// Random field contents (zero bytes and "0" characters often), random cuts of the reply: the
// texts follow the read-back rules over the frame as received, never past its length.
TEST(ReadBack, RandomRepliesAndCuts) {
    Random rng(0xD583);
    const std::vector<Field> station = station_fields();
    for (int round = 0; round < 300; ++round) {
        const bool network = round % 2 == 0;
        const std::vector<Field>& fields = network ? kNetworkFields : station;
        std::map<std::string, std::string> raw;
        for (const Field& f : fields) {
            std::string bytes(f.bytes, '\0');
            for (char& c : bytes) {
                const unsigned pick = below(rng, 4);
                // A quarter of the bytes are zero and another quarter '0', so trimming and early
                // ends occur in most fields; the rest take any byte value.
                c = pick == 0 ? '\0' : pick == 1 ? '0' : static_cast<char>(below(rng, 256));
            }
            raw[f.key] = bytes;
        }
        std::string info = info_of(fields, raw);
        // Parity picks the reply and the remainder by four the cut, so both kinds run whole and
        // cut.
        if (round % 4 >= 2) {
            const unsigned shortest = network ? 0 : 1025 - 18;  // the station gate wants more than 1024
            // For the station reply INFO keeps at least 1007 characters, a frame of 1025. The
            // added 1 lets the full length come up as well.
            info.resize(shortest + below(rng, static_cast<unsigned>(info.size() - shortest) + 1));
        }
        HostRecords host(100);
        const std::string frame = support::reply(0xD5, info);
        const auto o = analyse(host, network ? 0xD583 : 0xD58C, frame);
        const Texts want = model(frame, network ? "NETWORKSET:" : "STATIONINFO:", fields);
        // A cut reply is still accepted: the missing bytes read as zero and the text keeps all its
        // keys.
        ASSERT_EQ(o.result, 1) << "round " << round;
        ASSERT_EQ(o.text, want.text) << "round " << round;
        ASSERT_EQ(o.printed, console_line(want.console)) << "round " << round;
        ASSERT_TRUE(host.canaries_intact());
    }
}

}  // namespace
