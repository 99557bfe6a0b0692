// The diagnostic lines of both entries, quoted once: what each call prints on standard output,
// whole. The other tests assert what the calls do and leave these lines to this table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/reply_support.h"
#include "support/frames.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/configuration_files.h"

namespace {

using namespace analyser_test;

// What DataAnalyse_0960 prints for a reply to the request (type, serial) in flight.
std::string analysed(HostRecords host, std::uint16_t type, const std::string& frame, std::uint8_t serial = 0) {
    // Takes the host by value, so a case can pass a fresh one or move in one it has prepared, and
    // nothing it changes reaches the next case. The result code is dropped; only the printed text
    // counts here.
    return analyse(host, type, frame, serial).out;
}

// What CMDSend_0960 prints in a block of this deviceCode, after the set-request of signal n when n
// is given.
std::string sent(int code, int mode = 0, int n = 0, double setpoint = 0.0) {
    HostRecords host = support::polling_host(code);
    // n of 0 means no set-request, so this helper cannot raise one for signal 0. The request has
    // to be in place before the call below, which prints it in its raw form: 53.5 on signal 17
    // comes out as 535, and 40000 on signal 147 as -25536, which is 40000 - 65536 in a signed
    // 16-bit word.
    if (n != 0) host.request_set(n, setpoint);
    return support::send_captured(host, mode).out;
}

// Holds only for a block of deviceCode 100 with no missed replies. Cases with another code or
// count spell the lines out, since both numbers are part of the text.
const std::string kTaken = "\r\n0560--TIME_OUT-DLY-0-0\r\nMY_OWN_ID:0\r\n";
// The Chinese words mean "set the current time". The comparison is byte by byte, so the encoding
// this source is saved in matters.
const std::string kClockLine = "SET 设置当前时间\r\n";

// The table stores functions, so nothing runs until the loop at the end reaches a case. All cases
// share the folder, the zone and the fake date program, and whatever one leaves in the folder is
// there for the next; the order of the rows therefore matters when a case writes files.
TEST(DiagnosticLines, EachCallPrintsItsLines) {
    // The clock case prints epoch seconds worked out from a local time. 2024-12-31 23:59:59 is
    // 1735689599 only in UTC, so the zone of the machine must not come through.
    Zone zone("UTC0");
    // Calls that set the clock run the date program, and this one takes its place for the whole
    // table.
    FakeDate date;
    support::RequestFolder folder;
    // A call with signal 2's set-request raised and its file holding this.
    const auto given_time = [&folder](const char* content) {
        folder.put(testkit::kGivenTimeFile, content);
        // The setpoint is 0 in each of these calls, so the times printed can only come from the
        // file.
        return sent(101, 0, 2, 0);
    };
    // What follows these two lines shows how far a call got. Without "info=" it stops after the
    // ReadPtr line, with an empty value after the first time_read line. Text that is no number
    // counts as 0 and still goes on to the clock line.
    const std::string kGivenTimeLines = std::string("OWNID=1\r\n") + testkit::kGivenTimeFile + "===\r\n";
    // clang-format off
    struct Case { const char* name; std::function<std::string()> run; std::string want; } cases[] = {
        {"a reply taken", [] { return analysed(HostRecords(103), 0xD58B, support::reply(0xD5, "80"), 0x80); },
         "\r\n0560--TIME_OUT-DLY-0-0\r\nMY_OWN_ID:3\r\nCMD_SERIAL=80 CMD_TYPE=d58b\r\nCMD_TYPE=d58b\r\n"},
        {"another block's reply", [] {
             // Written out by hand because the analyse helper puts the request in flight in the
             // host's own block. Here the tag holds type D58B and serial 80 under a top byte of
             // 02, while the block has deviceCode 101. The frame itself is well formed, so the tag
             // alone leads to the -1, and no CMD_SERIAL line follows.
             HostRecords host(101);
             host.receive(support::reply(0xD5, "80"));
             host.block()->commandTag = 0x02D58B80;
             return support::capture_stdout([&] { host.analyse(); });
         },
         "\r\n0560--TIME_OUT-DLY-0-0\r\nMY_OWN_ID:-1\r\n"},
        {"too many missed replies", [] {
             // A count of 3 makes the call print its time-out line a second time and end before
             // the own id, although a good reply is waiting. The line gives the delay first and
             // the count after it.
             HostRecords host(101);
             host.block()->timeoutCount = 3;
             host.block()->timeoutDelay = 250;
             return analysed(std::move(host), 0xD58B, support::reply(0xD5, "80"));
         },
         "\r\n0560--TIME_OUT-DLY-250-3\r\n\r\n0560--TIME_OUT-DLY-250-3\r\n"},
        {"a return code other than 00", [] { return analysed(HostRecords(100), 0xD58B, support::reply(0xD5, "80", 0x04), 0x80); },
         kTaken + "CMD_SERIAL=80 CMD_TYPE=d58b\r\n\r\n0560-------:rtn error"},
        {"the device's clock", [] { return analysed(primed(0), 0x404D, support::reply(0x40, "07E80C1F173B3B")); },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=404d\r\nCMD_TYPE=404d\r\ntimeBuf[0]=0x07\r\ntimeBuf[1]=0xe8\r\n"
                  "TimeReadBuf22222=2024-12-31 23:59:59\r\nTimeReadBuf233333=1735689599\r\n"},
        {"parameters", [] { return analysed(primed(0), 0x4247, support::reply(0x42, std::string(108, '0') + "05")); },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=4247\r\nCMD_TYPE=4247\r\ncae 4247 P_NUM=5\r\n"},
        {"battery identifiers", [] { return analysed(primed(0), 0x4642, support::reply(0x46, "000000")); },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=4642\r\nCMD_TYPE=4642\r\n726so DataOut :726SOBSetid1_0UID:\r\n"},
        {"battery states", [] { return analysed(primed(1), 0x4644, support::reply(0x46, "000002" + std::string(100, '0'))); },
         "\r\n0560--TIME_OUT-DLY-0-0\r\nMY_OWN_ID:1\r\nCMD_SERIAL=00 CMD_TYPE=4644\r\nCMD_TYPE=4644\r\n4644:battery\r\n"
         "OFFSET=0,M_NUM=2,m=0,P_NUM=0,OwnID=1\r\nOFFSET=0,M_NUM=2,m=0,P_NUM=0,OwnID=1,i=0\r\n"
         "OFFSET=68,M_NUM=2,m=0,P_NUM=0,OwnID=1,i=1\r\n"},
        {"battery states, units after the own one", [] { return analysed(primed(0), 0x4644, support::reply(0x46, "000002" + std::string(100, '0'))); },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=4644\r\nCMD_TYPE=4644\r\n4644:battery\r\n"
                  "OFFSET=0,M_NUM=2,m=0,P_NUM=0,OwnID=0\r\nOFFSET=0,M_NUM=2,m=0,P_NUM=0,OwnID=0,i=0\r\n"
                  "OFFSET=68,M_NUM=2,m=0,P_NUM=0,OwnID=0,i=1\r\n"},
        {"the device's identifiers, whole", [] {
             // ABCD with its 25 zero bytes makes 29 bytes, or 58 characters. The next case sends
             // the same reply without the zero bytes, and neither identifier line appears: the
             // record must be there in full before anything is printed.
             return analysed(HostRecords(100), 0xD047, support::reply(0xD0, std::string(38, 'E') + "01" + hex("ABCD" + std::string(25, '\0'))));
         },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=d047\r\nCMD_TYPE=d047\r\n"
                  "so DataOut :PSetid1_1UID:PUID0:ABCD;\r\nso DataOut :PSetid1_1UID:PUID0:ABCD;\r\n"},
        {"the device's identifiers, cut", [] { return analysed(HostRecords(100), 0xD047, support::reply(0xD0, std::string(38, 'E') + "01" + hex("ABCD"))); },
         kTaken + "CMD_SERIAL=00 CMD_TYPE=d047\r\nCMD_TYPE=d047\r\n"},
        {"a poll request", [] { return sent(101); }, "OWNID=1\r\n"},
        {"a block that does not transmit", [] { return sent(105); }, "OWNID=5\r\n"},
        {"a deviceCode below 100", [] { return sent(99); }, "OWNID=-1\r\n"},
        {"mode 3", [] { return sent(101, 3); }, ""},
        {"a unit's value set", [] { return sent(101, 0, 17, 53.5); }, "OWNID=1\r\n17SetValue=535\r\n"},
        {"a global value set", [] { return sent(101, 0, 147, 40000); }, "OWNID=1\r\nsssssssss-25536\r\n"},
        {"a set command without a line", [] { return sent(101, 0, 137, 1); }, "OWNID=1\r\n"},
        {"the given time", [&] { return given_time("info=1700000000\n"); },
         kGivenTimeLines + "SET ReadPtr=1700000000===\r\nSET time_read=1700000000.000000===\r\n"
                           "SET time_read=1700000000.000000===\r\nSET time_read=1700000000===\r\n" + kClockLine},
        {"a given time with a fraction", [&] { return given_time("info=1700000000.9"); },
         kGivenTimeLines + "SET ReadPtr=1700000000.9===\r\nSET time_read=1700000000.900000===\r\n"
                           "SET time_read=1700000000.900000===\r\nSET time_read=1700000000===\r\n" + kClockLine},
        {"a given time before the epoch", [&] { return given_time("info=-1"); },
         kGivenTimeLines + "SET ReadPtr=-1===\r\nSET time_read=-1.000000===\r\nSET time_read=-1.000000===\r\n"
                           "SET time_read=-1===\r\n" + kClockLine},
        {"a given time that is no number", [&] { return given_time("info=abc"); },
         kGivenTimeLines + "SET ReadPtr=abc===\r\nSET time_read=0.000000===\r\nSET time_read=0.000000===\r\n"
                           "SET time_read=0===\r\n" + kClockLine},
        {"a given time without a value", [&] { return given_time("info=\n"); },
         kGivenTimeLines + "SET ReadPtr====\r\nSET time_read=0.000000===\r\n"},
        {"a given-time file without info=", [&] { return given_time("time=1700000000\n"); },
         kGivenTimeLines + "SET ReadPtr=(null)===\r\n"},
        {"an empty given-time file", [&] { return given_time(""); }, kGivenTimeLines + "SET ReadPtr=(null)===\r\n"},
        {"the unit's time", [&] {
             // The content is no time at all; that the file exists is enough to bring the clock
             // line, with no set-request raised. The same call without the file prints only
             // OWNID=1, as in the poll case above.
             folder.put(testkit::kUnitTimeFile, "anything");
             std::string out = sent(101);
             // Removed after the output is captured and before the case returns, so that a later
             // row does not start with it.
             std::remove(folder.path("TimeSet").c_str());  // the mark it leaves
             return out;
         },
         "OWNID=1\r\n" + kClockLine},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.name;
}

}  // namespace
