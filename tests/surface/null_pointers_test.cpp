// Every export of the shared library called as a careless host would: with each pointer null in
// turn (and the signal writers with a number below 0). Each call must come back with the result
// the header names, write nothing into the records that were passed, and hand nothing null to the
// C library (the sanitizer build runs the same table).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Lithium_Battey.h"
#include "support/host_records.h"
#include "support/scratch_folder.h"

namespace {

// A non-zero fill lets the byte comparison catch a call that clears a record; over zeroed memory
// such a write would go unseen.
constexpr unsigned char kFill = 0x5A;  // every byte of every record the call may not write

// The host's records, every byte a known value, and a copy to compare with after the call.
struct Records {
    // Kept on the heap because a DeviceBlock takes 103920 bytes and each row of the table builds
    // two Records. The unique_ptr members also make Records non-copyable, so comparisons have to
    // go through get() to reach the bytes instead of the pointers.
    std::unique_ptr<DeviceBlock> block = std::make_unique<DeviceBlock>();
    std::unique_ptr<PortBuffers> port = std::make_unique<PortBuffers>();
    SerialSettings serial{};
    char text[DRV0960_RESULT_TEXT_SIZE] = {};
    uint8_t address[4] = {};

    // Two default-built Records come out alike byte for byte, and the test relies on that: it
    // builds a second one as the reference. The memset calls cover whole objects, padding
    // included, so memcmp does not trip over indeterminate bytes.
    Records() {
        std::memset(block.get(), kFill, sizeof *block);
        // Has to follow the memset, which would overwrite it; the same goes for timeoutCount and,
        // below, for receiveLength.
        block->deviceCode = 101;
        block->timeoutCount = 3;  // a reply would reset serial: the null ones must not
        std::memset(port.get(), kFill, sizeof *port);
        // Announces 16 received bytes while the buffers hold nothing but fill, so the length is a
        // small number and not one made of 0x5A bytes.
        port->receiveLength = 16;
        std::memset(&serial, kFill, sizeof serial);
        // Stops one byte short, so the zero from the initializer stays as terminator and text is a
        // valid string of x's. Its first byte is therefore not '\0' before the call, which the
        // check for an emptied text needs.
        std::memset(text, 'x', sizeof text - 1);
        std::memset(address, kFill, sizeof address);
    }
};

// Compares raw bytes, so n must be the size of the record itself (sizeof *r.block), not of the
// pointer that holds it.
bool same(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// What a call may change besides its result: nothing, or only resultText's first byte.
enum class Leaves { All, AllButEmptiedText };

// One row of the table. run gets fresh Records and widens whatever the export returns to long
// long, so int, uint8_t and int32_t results share one column: a uint8_t 255 stays 255, an int -1
// stays -1. Exports returning void yield a fixed 0 after the call, so for them want only shows
// that the call came back.
struct Case {
    const char* call;
    std::function<long long(Records&)> run;
    long long want;
    // Defaults to the strict case; only rows that hand DataAnalyse_0960 a real text along with a
    // null elsewhere override it.
    Leaves leaves = Leaves::All;
};

TEST(NullPointers, EveryExportAnswersWithItsDocumentedResultAndWritesNothing) {
    support::ScratchFolder scratch;
    // Names a file that does not exist yet. The writefile rows with null text get this path, so a
    // file created there would show up in scratch.names().
    const std::string path = scratch.path("written");
    // writefile takes a char*, hence the cast. The pointer leads into path, which must stay alive
    // and unchanged while the rows run.
    char* file = const_cast<char*>(path.c_str());
    char some_text[] = "abc";
    // Reduces a returned pointer to 0 for null and 1 for anything else, so SIGNAL_ID fits the long
    // long column and a want of 0 means null.
    const auto ptr = [](const void* p) { return p == nullptr ? 0LL : 1LL; };
    // clang-format off
    const Case cases[] = {
        {"CMDSend_0960(0, NULL, port)",             [](Records& r) { return CMDSend_0960(0, nullptr, r.port.get()); }, 0},
        {"CMDSend_0960(0, block, NULL)",            [](Records& r) { return CMDSend_0960(0, r.block.get(), nullptr); }, 0},
        {"CMDSend_0960(3, NULL, port)",             [](Records& r) { return CMDSend_0960(3, nullptr, r.port.get()); }, 0},
        {"CMDSend_0960(3, block, NULL)",            [](Records& r) { return CMDSend_0960(3, r.block.get(), nullptr); }, 0},
        {"CMDSend_0960(1, NULL, NULL)",             [](Records&) { return CMDSend_0960(1, nullptr, nullptr); }, 0},
        {"DataAnalyse_0960(NULL, port, serial, text)", [](Records& r) { return DataAnalyse_0960(nullptr, r.port.get(), &r.serial, r.text); }, 2, Leaves::AllButEmptiedText},
        {"DataAnalyse_0960(block, NULL, serial, text)", [](Records& r) { return DataAnalyse_0960(r.block.get(), nullptr, &r.serial, r.text); }, 2, Leaves::AllButEmptiedText},
        {"DataAnalyse_0960(block, port, NULL, text)", [](Records& r) { return DataAnalyse_0960(r.block.get(), r.port.get(), nullptr, r.text); }, 2, Leaves::AllButEmptiedText},
        {"DataAnalyse_0960(block, port, serial, NULL)", [](Records& r) { return DataAnalyse_0960(r.block.get(), r.port.get(), &r.serial, nullptr); }, 2},
        {"DataAnalyse_0960(NULL, NULL, NULL, NULL)", [](Records&) { return DataAnalyse_0960(nullptr, nullptr, nullptr, nullptr); }, 2},
        {"Read_Own_INDEX(NULL)",                    [](Records&) { return Read_Own_INDEX(nullptr); }, 255},
        {"Read_Own_S_INDEX(NULL)",                  [](Records&) { return Read_Own_S_INDEX(nullptr); }, 255},
        {"Check_Send_Out(NULL)",                    [](Records&) { return Check_Send_Out(nullptr); }, -1},
        {"Check_OwnData(NULL, tag)",                [](Records&) { return Check_OwnData(nullptr, 0x01D04700); }, -1},
        {"ClearRecvBuf(NULL)",                      [](Records&) { ClearRecvBuf(nullptr); return 0LL; }, 0},
        {"ClearSendBuf(NULL)",                      [](Records&) { ClearSendBuf(nullptr); return 0LL; }, 0},
        {"Bauset(NULL, ...)",                       [](Records&) { return Bauset(nullptr, 9600, 8, 1, 0); }, -1},
        {"SIGNAL_ID(NULL, 0)",                      [&](Records&) { return ptr(SIGNAL_ID(nullptr, 0)); }, 0},
        {"SIGNAL_ID(block, -1)",                    [&](Records& r) { return ptr(SIGNAL_ID(r.block.get(), -1)); }, 0},
        {"SIGNAL_ID(block, INT_MIN)",               [&](Records& r) { return ptr(SIGNAL_ID(r.block.get(), INT_MIN)); }, 0},
        {"ALARM_flag(NULL, 5, ...)",                [](Records&) { return ALARM_flag(nullptr, 5, 1, 2.0); }, -1},
        {"ALARM_flag(block, -1, ...)",              [](Records& r) { return ALARM_flag(r.block.get(), -1, 1, 2.0); }, -1},
        {"ALARM_flag(block, INT_MIN, ...)",         [](Records& r) { return ALARM_flag(r.block.get(), INT_MIN, 1, 2.0); }, -1},
        {"Alarm_Value_RST(NULL, 5, ...)",           [](Records&) { return Alarm_Value_RST(nullptr, 5, 60.0f, 0); }, -1},
        {"Alarm_Value_RST(block, -150, ...)",       [](Records& r) { return Alarm_Value_RST(r.block.get(), -150, 60.0f, 0); }, -1},
        {"Create_File(NULL)",                       [](Records&) { return Create_File(nullptr); }, -1},
        {"Delete_File(NULL)",                       [](Records&) { return Delete_File(nullptr); }, -1},
        {"IPINFO_CHECK(NULL, out)",                 [](Records& r) { return IPINFO_CHECK(nullptr, r.address); }, 0},
        {"IPINFO_CHECK(text, NULL)",                [](Records&) { return IPINFO_CHECK("192.168.1.10", nullptr); }, 0},
        {"Check_is_string(NULL)",                   [](Records&) { return Check_is_string(nullptr); }, 0},
        {"strtotime(NULL)",                         [](Records&) { return strtotime(nullptr); }, -1},
        {"writefile(NULL, 0, path)",                [&](Records&) { return writefile(nullptr, 0, file); }, -1},
        {"writefile(NULL, 1, path)",                [&](Records&) { return writefile(nullptr, 1, file); }, -1},
        {"writefile(text, 0, NULL)",                [&](Records&) { return writefile(some_text, 0, nullptr); }, -1},
        {"writefile(NULL, 1, NULL)",                [](Records&) { return writefile(nullptr, 1, nullptr); }, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Built anew for each row, so bytes written by one call cannot fail or hide the result of
        // the next.
        Records r;
        const Records before;
        long long result = 0;
        // The result leaves through the captured variable because capture_stdout's own return
        // value is the printed text.
        const std::string out = support::capture_stdout([&] { result = c.run(r); });
        EXPECT_EQ(result, c.want);
        EXPECT_TRUE(same(r.block.get(), before.block.get(), sizeof *r.block)) << "block written";
        EXPECT_TRUE(same(r.port.get(), before.port.get(), sizeof *r.port)) << "port written";
        EXPECT_TRUE(same(&r.serial, &before.serial, sizeof r.serial)) << "serial settings written";
        EXPECT_TRUE(same(r.address, before.address, sizeof r.address)) << "address written";
        // Where the text may be emptied, byte 0 is left out of the comparison and checked on its
        // own; the comparison then starts at byte 1 and covers sizeof text - 1 bytes. Elsewhere it
        // starts at 0 and covers them all, so even an emptied text fails.
        const std::size_t text_from = c.leaves == Leaves::AllButEmptiedText ? 1 : 0;
        if (text_from == 1) {
            EXPECT_EQ(r.text[0], '\0') << "an earlier message left in resultText";
        }
        EXPECT_TRUE(same(r.text + text_from, before.text + text_from, sizeof r.text - text_from)) << "resultText written";
        EXPECT_EQ(out, "") << "printed";
        // The folder is shared by the whole table, so a file left by one row fails the rows after
        // it too; the first failing trace names the culprit.
        EXPECT_TRUE(scratch.names().empty()) << "a file was written";
    }
}

}  // namespace
