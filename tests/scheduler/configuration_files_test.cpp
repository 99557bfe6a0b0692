/*
 * Drops request files into a temporary folder, runs send calls on a fake host block and checks the
 * return value, the transmitted frame, the block's command tag and which files are left. A
 * well-formed value is sent as one D5 command by a block with device code 101, which returns 66
 * and removes the file. A refused value, or a block with code 201, leaves the file and sends the
 * ordinary poll request with result 1. Later tests cover table order, odd file types and how the
 * DRV0960_REQUEST_DIR setting is read, so the folder helper must exist before the send call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "files/request_folder.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/configuration_files.h"

namespace {

using support::HostRecords;
using support::polling_host;
using support::RequestFolder;

// With no command to send, a fresh block falls through to the poll cycle, and this is the first
// request of that cycle. Matching it shows that the file had no effect on the wire.
std::string poll_step_1(int adr) { return support::frame(static_cast<std::uint8_t>(adr), 0x40, 0x42, "FF"); }

// ---- The 61 files, as the test side lists them (testkit/configuration_files.h) -----------------

using Kind = testkit::ValueKind;
using File = testkit::ConfigurationFile;

// Fixed-width text is cut at the width and padded with zero bytes: "AB" at width 4 becomes
// 41420000.
std::string field(const std::string& value, unsigned width) {
    std::string bytes = value.substr(0, width);
    bytes.resize(width, '\0');
    return support::hex(bytes);
}

// One trial: the text after "info=" and the hex expected behind the command code byte, which the
// caller puts in front.
struct Value {
    std::string text;
    std::string info_after_code;  // empty: not accepted
};

// Accepted and refused values of each kind, with the bytes an accepted one becomes.
std::vector<Value> values_for(const File& f) {
    switch (f.kind) {
        case Kind::Address: return {{"192.168.1.10", "C0A8010A"}, {"10.0.0.5 x", "0A000005"}, {"300.1.1.1", ""}, {"0.0.0.0", ""}, {"", ""}};
        // Blanks inside the value are kept and overlong text is cut, but a tab, a non-ASCII byte
        // or an empty value refuses the whole file.
        case Kind::Printable: {
            const std::string long_text(f.width + 9, 'M');
            return {{"AB-12 x", field("AB-12 x", f.width)},
                    {long_text, field(long_text, f.width)},
                    {"caf\xC3\xA9", ""},
                    {"", ""},
                    {"tab\there", ""}};
        }
        // Unlike the printable kind, this one passes non-ASCII bytes through and accepts an empty
        // value, which becomes a field of zero bytes.
        case Kind::Text: {
            const std::string long_text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
            return {{"ROOM-A", field("ROOM-A", f.width)},
                    {long_text, field(long_text, f.width)},
                    {"", field("", f.width)},
                    {"caf\xC3\xA9", field("caf\xC3\xA9", f.width)}};
        }
        case Kind::Byte: {
            std::vector<Value> out;
            // Without a list, any number goes out as its low 8 bits: 300 - 256 = 44, hex 2C, and
            // -1 gives FF. Text that is no number counts as 0.
            if (f.accepted.empty()) return {{"0", "00"}, {"255", "FF"}, {"-1", "FF"}, {"300", "2C"}, {"x", "00"}};
            for (const int b : f.accepted) {
                out.push_back({std::to_string(b), support::hex_byte(static_cast<unsigned>(b))});
                out.push_back({std::to_string(b + 256), support::hex_byte(static_cast<unsigned>(b))});  // low 8 bits
            }
            // Adds the smallest byte value that is not on the list as a refused trial; a list of 0
            // and 1 would give 2. One is enough, hence the break.
            for (int b = 0; b < 256; ++b) {
                bool listed = false;
                for (const int a : f.accepted) listed = listed || a == b;
                if (!listed) {
                    out.push_back({std::to_string(b), ""});
                    break;
                }
            }
            // This trial holds only while no list contains 12; otherwise it would contradict the
            // accepted entry made above.
            out.push_back({"12", ""});
            return out;
        }
        // The low 16 bits are sent as they are: 70000 - 65536 = 4464, hex 1170.
        case Kind::PortBits: return {{"1812", "0714"}, {"65535", "FFFF"}, {"70000", "1170"}, {"-1", "FFFF"}, {"", "0000"}};
        // Here the high byte comes from a division by 256 that rounds toward zero, which differs
        // from the plain bits for negative numbers. For -1 the quotient is 0, giving 00FF; for
        // -300 it is -1 with low byte D4, giving FFD4 where the bits would give FED4.
        case Kind::PortDivided: return {{"5000", "1388"}, {"65535", "FFFF"}, {"70000", "1170"}, {"-1", "00FF"}, {"-300", "FFD4"}};
    }
    // A new kind needs its own case above, since an empty list means the loop over values runs no
    // trial for it.
    return {};
}

TEST(ConfigurationFiles, EveryFileEveryKindOfValueBothOwnIndexes) {
    // The list is held to the names the plug-in looks for by the request sweep's idle call
    // (tests/files/request_sweep_test.cpp); here every one of them is tried.
    const std::vector<File>& files = testkit::configuration_files();
    ASSERT_FALSE(files.empty());
    for (const File& f : files) {
        for (const Value& v : values_for(f)) {
            const bool accepted = !v.info_after_code.empty();
            // Both blocks see the same file, but only 101 may act on it, so an accepted value
            // under 201 takes the same branch as a refused one.
            for (const int code : {101, 201}) {
                SCOPED_TRACE(testing::Message() << f.name << " info=" << v.text << " deviceCode " << code);
                RequestFolder folder;
                folder.put(f.name, "info=" + v.text + "\n");
                HostRecords host = polling_host(code);
                const support::Sent s = support::send_captured(host);
                if (accepted && code == 101) {
                    EXPECT_EQ(s.result, 66);
                    EXPECT_EQ(host.transmitted(),
                              support::frame(1, 0xD5, static_cast<std::uint8_t>(f.cid2), support::hex_byte(f.code) + v.info_after_code));
                    // The tag packs own index, D5, CID2 and command code into one byte each. For
                    // set_local_ip that is 01, D5, 8B and 80.
                    EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x01D50000u | f.cid2 << 8 | f.code);
                    // A configuration command does not use up a poll step, so the cycle goes on
                    // where it was.
                    EXPECT_EQ(host.block()->pollStep, 0);
                    EXPECT_TRUE(folder.names().empty());
                } else {
                    EXPECT_EQ(s.result, 1);
                    EXPECT_EQ(host.transmitted(), poll_step_1(code / 100));
                    EXPECT_EQ(folder.names(), std::set<std::string>{f.name});  // left for a later call
                    EXPECT_EQ(folder.content(f.name), "info=" + v.text + "\n");
                }
            }
        }
        // No value at all: removed by every block, nothing sent.
        for (const std::string content : {"", "value=1\n", "inf"}) {
            for (const int code : {101, 201}) {
                SCOPED_TRACE(testing::Message() << f.name << " holding '" << content << "' deviceCode " << code);
                RequestFolder folder;
                folder.put(f.name, content);
                HostRecords host = polling_host(code);
                EXPECT_EQ(support::send_captured(host).result, 1);
                EXPECT_EQ(host.transmitted(), poll_step_1(code / 100));
                EXPECT_TRUE(folder.names().empty());
            }
        }
    }
}

// The frames are written out in full, so a mistake shared by support::frame and the sender still
// shows. In the first, 600A holds the length 00A for ten info characters, and its leading 6 brings
// the digit sum to 16. The characters between "~" and the checksum add up to 04B2, and 10000 -
// 04B2 gives FB4E.
TEST(ConfigurationFiles, WorkedFrames) {
    struct Case {
        const char* name;
        const char* content;
        const char* frame;
        std::uint32_t tag;
    } cases[] = {
        {"set_local_ip", "info=192.168.1.10\n", "~1001D58B600A80C0A8010AFB4E\r", 0x01D58B80},
        {"set_operator", "info=3\n", "~1001D584C0049D03FCA2\r", 0x01D5849D},
        {"set_operator", "info=259\n", "~1001D584C0049D03FCA2\r", 0x01D5849D},
        {"set_radius_port", "info=1812\n", "~1001D58BA006850714FC3B\r", 0x01D58B85},
        {"set_scport1", "info=5000\n", "~1001D584A006811388FC45\r", 0x01D58481},
        {"set_RoomID", "info=ROOM-A\n", "~1001D58DF03E80524F4F4D2D41000000000000000000000000000000000000000000000000F145\r", 0x01D58D80},
        {"set_DEVID3", "info=X\n", nullptr, 0x01D58D88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestFolder folder;
        folder.put(c.name, c.content);
        HostRecords host = polling_host(101);
        EXPECT_EQ(support::send_captured(host).result, 66);
        // A null frame means that only the tag and the removal of the file are checked for that
        // row.
        if (c.frame) {
            EXPECT_EQ(host.transmitted(), c.frame);
        }
        EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), c.tag);
        EXPECT_FALSE(folder.has(c.name));
    }
}

// The files are created in an order unlike the table's, so the expected sequence can only come
// from the table. Three of the addresses end in their row number: hex 11, 12 and 28 are rows 17,
// 18 and 40.
TEST(ConfigurationFiles, OneCommandPerCallInTableOrder) {
    RequestFolder folder;
    folder.put("set_vpnip2", "info=10.0.0.40\n");        // row 40
    folder.put("set_fsu_mask", "info=10.0.0.18\n");      // row 18, the neighbour of row 17
    folder.put("set_fsu_ip", "info=10.0.0.17\n");        // row 17, same command as row 1
    folder.put("set_local_mask", "info=255.255.0.0\n");  // row 2
    folder.put("set_local_ip", "info=300.0.0.1\n");      // row 1, refused: does not hold the others up
    folder.put("set_DEVID21", "info=X\n");               // not one of the request files
    HostRecords host = polling_host(101);
    const std::vector<std::string> want = {
        support::frame(1, 0xD5, 0x8B, "81FFFF0000"),
        support::frame(1, 0xD5, 0x8B, "800A000011"),
        support::frame(1, 0xD5, 0x8B, "810A000012"),
        support::frame(1, 0xD5, 0x84, "870A000028"),
    };
    for (const std::string& frame : want) {
        EXPECT_EQ(support::send_captured(host).result, 66);
        EXPECT_EQ(host.transmitted(), frame);
    }
    // With the four valid files used up, the refused one and the unknown name remain, and the call
    // goes back to polling.
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"set_local_ip", "set_DEVID21"}));
}

TEST(ConfigurationFiles, UnusualFilesHaveADefinedOutcome) {
    RequestFolder folder;
    folder.put("target", "info=192.168.1.10\n");
    ASSERT_EQ(symlink(folder.path("target").c_str(), folder.path("set_local_ip").c_str()), 0);
    ASSERT_EQ(mkdir(folder.path("set_local_mask").c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a sender that opened
    // it would hang here.
    ASSERT_EQ(mkfifo(folder.path("set_local_gateway").c_str(), 0600), 0);
    // The explicit length of 15 keeps the bytes behind the zero, where a plain C string would end.
    // The literal is split because "\05" would be read as a single octal escape.
    folder.put("set_fsu_vpnip", std::string("info=10.0.0.\0"
                                            "5\n",
                                            15));
    // "info=" is found in the middle of a line, and the value may end with the file instead of a
    // line break.
    folder.put("set_fsu_publicip", "no line end, then info=10.9.8.7");
    HostRecords host = polling_host(101);

    // The link, the folder and the FIFO are no regular files: left alone, unread and in place. The
    // value cut short by a zero byte is refused and stays.
    EXPECT_EQ(support::send_captured(host).result, 66);
    EXPECT_EQ(host.transmitted(), support::frame(1, 0xD5, 0x84, "990A090807"));
    EXPECT_EQ(support::send_captured(host).result, 1);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"target", "set_local_ip", "set_local_mask", "set_local_gateway", "set_fsu_vpnip"}));
    EXPECT_EQ(folder.content("target"), "info=192.168.1.10\n");
}

// A sender that remembered the folder from its first call would miss the file in the first folder
// once the second is gone.
TEST(RequestFolder, SettingIsReadOnEveryCall) {
    RequestFolder first;
    first.put("set_local_ip", "info=1.1.1.1\n");
    {
        RequestFolder second;  // now the setting
        second.put("set_local_ip", "info=2.2.2.2\n");
        HostRecords host = polling_host(101);
        EXPECT_EQ(support::send_captured(host).result, 66);
        EXPECT_EQ(host.transmitted(), support::frame(1, 0xD5, 0x8B, "8002020202"));
    }
    HostRecords host = polling_host(101);
    EXPECT_EQ(support::send_captured(host).result, 66);
    EXPECT_EQ(host.transmitted(), support::frame(1, 0xD5, 0x8B, "8001010101"));
}

TEST(RequestFolder, UnsetOrEmptySettingMeansTmp) {
    // The setenv and unsetenv calls below may invalidate the pointer from getenv, so the text is
    // copied first. Afterwards the pointer only tells a set variable from an unset one.
    const char* before = std::getenv("DRV0960_REQUEST_DIR");
    const std::string saved = before != nullptr ? before : "";
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "unset" : "empty");
        if (unset)
            unsetenv("DRV0960_REQUEST_DIR");
        else
            setenv("DRV0960_REQUEST_DIR", "", 1);
        files::RequestFolder folder;  // the path it builds; the real /tmp is never looked at
        const files::RequestPath path = folder.path("set_local_ip");
        ASSERT_TRUE(path.valid());
        EXPECT_STREQ(path.c_str(), "/tmp/set_local_ip");
    }
    if (before != nullptr)
        setenv("DRV0960_REQUEST_DIR", saved.c_str(), 1);
    else
        unsetenv("DRV0960_REQUEST_DIR");
}

TEST(RequestFolder, OverlongSettingReachesNoFile) {
    RequestFolder folder;
    folder.put("set_local_ip", "info=1.1.1.1\n");
    folder.put("TimeSetFromServer", "");
    // The same folder, spelt longer with "/." steps: 255 characters work, 256 do not.
    std::string padded = folder.dir();
    while (padded.size() + 2 <= 255) padded += "/.";
    if (padded.size() < 255) padded += "/";
    ASSERT_EQ(padded.size(), 255u);
    // The overlong setting has to come first: it leaves both files in place for the second pass,
    // which uses them up.
    for (const std::string& setting : {padded + "/", padded}) {
        SCOPED_TRACE(setting.size());
        setenv("DRV0960_REQUEST_DIR", setting.c_str(), 1);
        HostRecords host = polling_host(101);
        host.request_set(2, 0);
        const support::Sent s = support::send_captured(host);
        if (setting.size() > 255) {
            EXPECT_EQ(s.result, 1);
            EXPECT_EQ(host.transmitted(), poll_step_1(1));
            // The pending set request is not served or cleared either.
            EXPECT_EQ(host.block()->signal[2].setRequest, 1);
            EXPECT_EQ(folder.names(), (std::set<std::string>{"set_local_ip", "TimeSetFromServer"}));
        } else {
            EXPECT_EQ(s.result, 1);
            EXPECT_EQ(static_cast<std::uint32_t>(host.block()->commandTag), 0x01424E01u);
            EXPECT_EQ(support::send_captured(host).result, 66);
            EXPECT_EQ(folder.names(), std::set<std::string>{"TimeSet"});
        }
    }
}

}  // namespace
