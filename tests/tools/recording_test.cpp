// Recordings of the line: what hostsim writes reads back byte for byte, captures made by other
// tools pair requests with replies, and a broken file is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include <cstdio>
#include <deque>
#include <string>
#include <unistd.h>
#include <utility>

#include "hostsim/host.h"
#include "hostsim/recording.h"

namespace {

using hostsim::Recording;
using hostsim::RecordingError;

// A line whose replies are given in advance.
class ScriptedLine : public hostsim::Line {
public:
    explicit ScriptedLine(std::deque<std::string> replies) : replies_(std::move(replies)) {}
    // Replies go out in the order given, whatever the request says. The script must hold one reply
    // for each call, because front() and pop_front() on an empty deque are undefined.
    std::string transact(const hostsim::Exchange&) override {
        std::string r = replies_.front();
        replies_.pop_front();
        return r;
    }
    void configure(const serial::LineSettings&) override {}

private:
    std::deque<std::string> replies_;
};

// The process id keeps test programs that run at the same time from writing to each other's files.
std::string scratch_file(const char* name) { return std::string(testing::TempDir()) + "/" + name + "." + std::to_string(getpid()); }

TEST(Recording, WhatIsWrittenReadsBackByteForByte) {
    hostsim::RunSetup setup;
    // The values strain the header's format: a space in the plug-in's name, and further down a
    // request value with a space and a semicolon, and a request that has no value at all.
    setup.plugin = "lib with space.so";
    setup.plugin_size = 1234;
    setup.plugin_hash = "00ff00ff00ff00ff";
    setup.line = "/dev/ttyS1";
    setup.devices = {{7, 3}};
    setup.full_poll = true;
    setup.baud = 19200;
    setup.retries = 1;
    setup.timeout_ms = 250;
    setup.cycles = 4;
    setup.tz = "Europe/Berlin";
    // 0.1 has no exact binary form, so the later comparison for equality holds only if enough
    // digits are written to restore the same double.
    setup.sets = {{17, 53.5}, {2, 0.1}};
    setup.requests = {{"set_RoomID", "Room B; north", true}, {"set_time_from_sc_setpoint", "", false}};

    // The bytes are those a text format could lose: a high byte, a backslash, a space, CR and LF,
    // an empty reply, and a NUL. The third request is built with its length, 4, because a plain
    // literal would end at the NUL.
    struct Case {
        std::string request, reply, message;
    } cases[] = {
        {"~1001D0470000FD9F\r", "\xFF~1001D000 0\\1\r\n", " Setok:1;SIG017 "},
        {"~10014042E002FFFD11\r", "", ""},  // nothing came
        {std::string("~\0\x7F\x80", 4), "#@!%&*?Z$X\r", "VPN0PSWR:secret;VPN1IP:1.2.3.4;"},
    };
    const std::string path = scratch_file("round-trip.rec");
    {
        // The inner block ends the life of the recording line before the file is read. live is
        // declared first, so it outlives the recording that forwards to it.
        ScriptedLine live({cases[0].reply, cases[1].reply, cases[2].reply});
        hostsim::RecordingLine recording(live, hostsim::create_recording_file(path, true), path, setup);
        int attempt = 0;
        for (const Case& c : cases) {
            // The attempts run 0, 1, 2, which lets the checks below tell whether the exchanges
            // kept their order.
            hostsim::Exchange ex;
            ex.block = 2;
            ex.attempt = attempt++;
            ex.request = c.request;
            // Each exchange passes through the recording twice: transact() fetches the reply from
            // the scripted line, and analysed() gets the same exchange once its outcome is filled
            // in.
            ex.reply = recording.transact(ex);
            ex.result = 3;
            ex.timeout_count = 1;
            ex.discarded = 148;
            ex.message = c.message;
            recording.analysed(ex);
        }
        // This must follow the last exchange, since the reader refuses a recording that stops
        // without its end line.
        recording.finish();
    }
    const Recording r = hostsim::read_recording(path);
    // The file goes before the checks, so an ASSERT that leaves the test early does not leave it
    // behind.
    std::remove(path.c_str());

    ASSERT_TRUE(r.setup);
    EXPECT_EQ(r.kind, Recording::Kind::Own);
    // The recording stamps when it began; everything else of the header comes back as set.
    hostsim::RunSetup read_back = *r.setup;
    // The start is in seconds since 1970; 1e9 fell in 2001, so a real clock is past it.
    EXPECT_GT(read_back.start, 1e9);
    read_back.start = 0;
    // Comparing the two header lines covers what header_line() writes, but would not show a field
    // it left out. The single fields are therefore compared as well.
    EXPECT_EQ(hostsim::header_line(read_back), hostsim::header_line(setup));
    EXPECT_EQ(r.setup->plugin, setup.plugin);
    EXPECT_EQ(r.setup->devices.front().units, 3);
    EXPECT_EQ(r.setup->timeout_ms, 250);
    EXPECT_EQ(r.setup->sets, setup.sets);  // the setpoints come back exactly
    ASSERT_EQ(r.setup->requests.size(), 2u);
    EXPECT_EQ(r.setup->requests[0].value, "Room B; north");
    EXPECT_FALSE(r.setup->requests[1].has_value);
    ASSERT_EQ(r.exchanges.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.exchanges[i].request, cases[i].request) << i;
        EXPECT_EQ(r.exchanges[i].reply, cases[i].reply) << i;
        EXPECT_EQ(r.exchanges[i].attempt, static_cast<int>(i));
        EXPECT_EQ(r.exchanges[i].block, 2);
        EXPECT_EQ(r.exchanges[i].discarded, 148u);
    }
    EXPECT_EQ(r.exchanges[0].message, " Setok:1;SIG017 ");
    EXPECT_EQ(r.exchanges[2].message, "VPN0PSWR:***;VPN1IP:1.2.3.4;");  // as the view shows it
}

TEST(Recording, PlainCapturesPairEachRequestWithWhatFollowsIt) {
    // Eight frames give four exchanges. The leading reply has no request and is dropped, A has one
    // reply, the first B has none, the second B has two pieces, and C is still open when the text
    // ends.
    const Recording r = hostsim::parse_recording(
        "# tapped at the site\n"
        "< ~reply-of-a-request-before-the-capture\\r\n"
        "> 08:00:00.100 ~A\\r\n"
        "< 08:00:00.150 ~ra\\r\n"
        "\n"
        "> ~B\\r\n"
        "> ~B\\r\n"
        "< ~rb-first-half\n"
        "< ~rb-second-half\\r\n"
        "> ~C\\r\n",
        "tap.plain");
    EXPECT_EQ(r.kind, Recording::Kind::Plain);
    EXPECT_FALSE(r.setup);
    ASSERT_EQ(r.exchanges.size(), 4u);
    EXPECT_EQ(r.exchanges[0].request, "~A\r");
    EXPECT_EQ(r.exchanges[0].reply, "~ra\r");
    EXPECT_EQ(r.exchanges[1].reply, "");  // asked again: the first had no reply
    // Pieces are joined as they stand until the next request, even though the first one has no CR.
    EXPECT_EQ(r.exchanges[2].reply, "~rb-first-half~rb-second-half\r");
    EXPECT_EQ(r.exchanges[3].request, "~C\r");
    EXPECT_EQ(r.exchanges[3].reply, "");
    // A plain capture holds only the bytes on the line, so there is no result of an analysis to
    // report.
    EXPECT_FALSE(r.exchanges[0].has_outcome);
    // Times of day give the reply's time from its request; untimed lines give none.
    EXPECT_NEAR(r.exchanges[0].timing.end_ms, 50, 1e-6);
    // replied_at is in seconds from the first timed frame, unlike end_ms: 08:00:00.150 less
    // 08:00:00.100 is 0.05.
    EXPECT_NEAR(r.exchanges[0].replied_at, 0.05, 1e-9);
    // A negative time means that none is known, which keeps it apart from a real time of 0.
    EXPECT_LT(r.exchanges[2].timing.first_byte_ms, 0);
}

TEST(Recording, SocatDumpsAreReadFromTheirHexColumns) {
    // The request arrived in two pieces, the reply in two; then a request without a reply.
    const Recording r = hostsim::parse_recording(
        "> 2026/12/24 02:01:20.000617287  length=5 from=0 to=4\n"
        " 7e 32 30 30 31                                   ~2001\n"
        "--\n"
        "> 2026/12/24 02:01:20.000617300  length=2 from=5 to=6\n"
        " 41 0d                                            A.\n"
        "--\n"
        "< 2026/12/24 02:01:20.000819508  length=19 from=0 to=18\n"
        " 68 65 6c 6c 6f 20 74 68 65 72 65 01 02 0d 0a 7e  hello there....~\n"
        " 32 30 0d                                         20.\n"
        "--\n"
        "< 2026/12/24 02:01:20.000819600  length=1 from=19 to=19\n"
        " 58                                               X\n"
        "--\n"
        "> 2026/12/24 02:01:21.000000000  length=2 from=7 to=8\n"
        " 42 0d                                            B.\n"
        "--\n",
        "line.socat");
    EXPECT_EQ(r.kind, Recording::Kind::Socat);
    // Blocks of one direction that follow each other are one message: 5 and 2 bytes make the first
    // request, 19 and 1 its reply. The change back to a request starts the second exchange.
    ASSERT_EQ(r.exchanges.size(), 2u);
    EXPECT_EQ(r.exchanges[0].request, "~2001A\r");
    // A CR does not end the reply here: bytes after it, and the later block with the X, still
    // belong to it.
    EXPECT_EQ(r.exchanges[0].reply, "hello there\x01\x02\r\n~20\rX");
    EXPECT_EQ(r.exchanges[1].request, "B\r");
    EXPECT_EQ(r.exchanges[1].reply, "");
    // The times: from the request's last piece to the reply's first piece and to the piece
    // with the CR; the recording starts with its first block (read in the local zone, UTC here).
    EXPECT_NEAR(r.exchanges[0].timing.first_byte_ms, 0.202208, 1e-3);
    // From .000617300 to .000819508 is 0.202208 ms. It equals the time of the first byte because
    // the CR already lies in the first reply block, and the later X does not move it.
    EXPECT_NEAR(r.exchanges[0].timing.end_ms, 0.202208, 1e-3);
    // A double of this size resolves steps of about a quarter of a microsecond, so the nanoseconds
    // of the stamp cannot come back exactly.
    EXPECT_NEAR(r.start, 1798077680.000617287, 1e-3);
    // Counted from the first block of the recording, not from the request's last piece: .000819600
    // less .000617287 is 0.000202313 s.
    EXPECT_NEAR(r.exchanges[0].replied_at, 0.000202313, 1e-6);  // its last piece
}

TEST(Recording, TheTimesAndTheInterruptionOfARunComeBack) {
    // The outcome line gives its times in whole microseconds, and they come back in milliseconds:
    // 4210 becomes 4.21 and 49870 becomes 49.87.
    const std::string text =
        "hostsim-recording 1 plugin=lib.so units=1 device=200:2 start=1717230600.000\n"
        "> 0.000 ~A\\r\n< 0.052 ~B\\r\n= block=0 attempt=0 result=1 timeouts=0 discarded=0 first-byte-us=4210 end-us=49870 "
        "message=\n"
        "end exchanges=1 interrupted=2\n";
    const Recording r = hostsim::parse_recording(text, "stopped.rec");
    ASSERT_EQ(r.exchanges.size(), 1u);
    EXPECT_DOUBLE_EQ(r.exchanges[0].timing.first_byte_ms, 4.21);
    EXPECT_DOUBLE_EQ(r.exchanges[0].timing.end_ms, 49.87);
    EXPECT_EQ(r.interrupted, 2);
    // units= describes the first device and device= adds another, so one device= field makes two
    // devices, with 200 in second place.
    ASSERT_EQ(r.setup->devices.size(), 2u);
    EXPECT_EQ(r.setup->devices[1].device_code, 200);
    EXPECT_EQ(r.setup->devices[1].units, 2);
    EXPECT_DOUBLE_EQ(r.start, 1717230600.0);
}

TEST(Recording, AnExistingFileIsWrittenOverOnlyWhenAskedTo) {
    const std::string path = scratch_file("existing.rec");
    std::ofstream(path) << "kept\n";
    // Reading the old text back afterwards shows that the refusal came before the file was
    // emptied.
    EXPECT_THROW(hostsim::create_recording_file(path, false), std::runtime_error);
    std::ifstream kept(path);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");
    std::FILE* out = hostsim::create_recording_file(path, true);
    // An ASSERT, because the fclose below must not be given a null pointer. The open file belongs
    // to the caller, who has to close it.
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fclose(out), 0);
    std::ifstream emptied(path);
    // Nothing was written in between, so an end of file at once shows that creating the file
    // emptied it.
    EXPECT_EQ(emptied.peek(), std::ifstream::traits_type::eof());
    std::remove(path.c_str());
}

TEST(Recording, ABrokenFileIsRefusedWithTheLineThatIsWrong) {
    const std::string header = "hostsim-recording 1 plugin=lib.so units=1\n";
    const std::string one = "> 0.000 ~A\\r\n< 0.010 ~B\\r\n= block=0 attempt=0 result=1 timeouts=0 message=\n";
    // clang-format off
    struct Case {
        // Remarks and blank lines count in the line reported. Lengths are taken after the escapes
        // are read: a tilde, 5000 letters and a CR make 5002. Quoted text is escaped again, so a
        // backslash appears doubled. Without device fields, deviceCode 100 has two blocks of 150
        // signals, hence 0 to 299.
        std::string text, error;
    } cases[] = {
        {header + one, "r:4: the recording ends in the middle (after 1 exchanges, without its end line)"},
        {header + one + "> 0.020 ~10014", "r:5: the recording is cut short in the middle of this line"},
        {header + "> 0.000 ~A\\r\n", "r:2: the recording ends in the middle (after 1 exchanges, without its end line)"},
        {"hostsim-recording 2 plugin=lib.so\n" + one + "end exchanges=1\n",
         "r:1: format version 2 is not known (this hostsim reads version 1)"},
        {"hostsim-recording one\n", "r:1: the format version wants a whole number, not 'one'"},
        {header + "garbage\n", "r:2: not a line of a recording: 'garbage'"},
        {header + "# a remark\n\n>0.000 ~A\n", "r:4: not a line of a recording: '>0.000 ~A'"},
        {header + "< 0.010 ~B\\r\n", "r:2: expected a request line ('>') or the end line, found '< 0.010 ~B\\\\r'"},
        {header + "> 0.000 ~A\\q\n", "r:2: unknown escape \\q"},
        {header + "> 0.000 ~A\\x4\n", "r:2: \\x wants two hex digits"},
        {header + one + "end exchanges=2\n", "r:5: the end line counts 2 exchanges, the recording holds 1"},
        {header + one + "end exchanges=1\n> 0.0 ~A\n", "r:6: a line after the end line"},
        {"hostsim-recording 1 colour=blue\n", "r:1: unknown header field 'colour'"},
        {"hostsim-recording 1 set=900=1\nend exchanges=0\n", "r:1: set 900: no signal 900 in the 2 block(s) of deviceCode 100 (0 to 299)"},
        {"hostsim-recording 1 device=200:1 set=17=1\nend exchanges=0\n", "r:1: set 17: several devices are on the line; name the device, 100:17 for the first"},
        {"> ~A\\r\n< ~B\\r\nnoise\n", "r:3: not a line of a plain capture ('> [TIME] BYTES' or '< [TIME] BYTES'): 'noise'"},
        {"> 2026/12/24 02:01:20.000617287  length=3 from=0 to=2\n 7e 32                 ~2\n--\n",
         "r:1: the block holds 2 bytes, its header says length=3"},
        {"> 2026/12/24 02:01:20.000617287  length=3 from=0 to=2\n 7e 32 30              ~20\nxyz\n",
         "r:3: not a line of a socat -x -v capture: 'xyz'"},
        {"> 2026/12/24 02:01:20.000617287  length=1 from=0 to=0\n 7e                     ~\n--\n"
         "> 2026/12/24 02:01:20.000617300  length=1 from=2 to=2\n 41                     A\n--\n",
         "r:4: from=2 does not follow on from the request block before (its next byte is 1): a block is missing or out of order"},
        {"< 2026/12/24 02:01:20.000617287  length=1 from=0 to=0\n 7e                     ~\n--\n"
         "< 2026/12/24 02:01:20.000617300  length=1 from=0 to=0\n 41                     A\n--\n",
         "r:4: from=0 does not follow on from the reply block before (its next byte is 1): a block is missing or out of order"},
        // The first reply block cut out: the next one starts where it ended.
        {"> 2026/12/24 02:01:20.000617287  length=1 from=0 to=0\n 7e                     ~\n--\n"
         "< 2026/12/24 02:01:20.000617300  length=1 from=5 to=5\n 41                     A\n--\n",
         "r:4: from=5: the capture's first reply block starts after byte 0: the blocks before it are missing"},
        // A request and its reply swapped: the time runs backwards.
        {"< 2026/12/24 02:01:20.000700000  length=1 from=0 to=0\n 41                     A\n--\n"
         "> 2026/12/24 02:01:20.000617287  length=1 from=0 to=0\n 7e                     ~\n--\n",
         "r:4: the time stamp runs backwards from the block before: blocks swapped or out of order"},
        {"> 2026/12/24 02:01:20.000617287  length=1 from=0 to=3\n 7e                     ~\n--\n",
         "r:1: to=3 does not fit from=0 and length=1"},
        {"> ~" + std::string(5000, 'A') + "\\r\n", "r:1: a frame of 5002 characters, longer than the 4096 a reply can have"},
        {header + "> 0.000 ~A\\r\n< 0.010 " + std::string(4097, 'B') + "\n", "r:3: a frame of 4097 characters, longer than the 4096 a reply can have"},
        {header + one + "end exchanges=1 interrupted=x\n", "r:5: interrupted wants a whole number, not 'x'"},
        {"", "r:0: the recording holds nothing"},
        {"# only a remark\n", "r:1: the recording holds nothing"},
        {"\x7f" "ELF\x01\x01", "r:1: not a recording (neither hostsim's, nor a plain capture, nor socat -x -v): '\\x7FELF\\x01\\x01'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each text has its own try block, so a refusal ends only that case and the loop goes on.
        try {
            hostsim::parse_recording(c.text, "r");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RecordingError& e) {
            // The whole message is compared, so a change to its wording or to the line it names
            // fails here.
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

}  // namespace
