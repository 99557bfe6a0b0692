// The test side's command catalogue (testkit/commands.h) against the library: for every command
// type, whether the intake takes a well-formed reply under each CID1 rule and gate, for blocks of
// the configuration index and of another, of the first unit and of another.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/frames.h"
#include "support/host_records.h"
#include "testkit/commands.h"
#include "testkit/intake.h"

namespace {

TEST(CommandCatalogue, EachReplyIsTakenOrRefusedAsTheCatalogueSays) {
    std::set<testkit::Refusal> seen;
    for (const testkit::Command& c : testkit::kCommands) {
        const std::uint8_t own = testkit::cid1_of(c.type);
        for (const std::uint8_t cid1 : {own, static_cast<std::uint8_t>(own == 0x80 ? 0x40 : 0x80)}) {
            // A short reply and one past the station read-back's least length.
            for (const std::size_t info_bytes : {4u, 600u}) {
                for (const int code : {100, 101, 200, 201}) {
                    SCOPED_TRACE(testing::Message() << std::hex << "type " << c.type << " reply CID1 " << unsigned{cid1} << std::dec << ", "
                                                    << info_bytes << " INFO bytes, deviceCode " << code);
                    const std::string frame = support::reply(cid1, std::string(2 * info_bytes, '0'));
                    const testkit::Refusal want = testkit::read_reply(frame, c.type, testkit::BlockCode{code}).refusal;
                    seen.insert(want);
                    support::HostRecords host(code);
                    host.in_flight(own, testkit::cid2_of(c.type));
                    host.receive(frame);
                    int result = -1;
                    support::capture_stdout([&] { result = host.analyse(); });
                    EXPECT_EQ(result, testkit::analysis_result(want));
                }
            }
        }
    }
    // The table reached every way a well-formed reply is taken or refused by its command.
    const std::set<testkit::Refusal> ways = {testkit::Refusal::None, testkit::Refusal::Cid1, testkit::Refusal::Gate,
                                             testkit::Refusal::NoDecoder};
    EXPECT_EQ(seen, ways);
}

}  // namespace
