// devsim as a program: its fault options and addresses reach the line as the options say. A
// client here sends request frames over devsim's pseudo-terminal and reads the replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/frame.h"
#include "programs.h"
#include "serial/serial_line.h"
#include "support/frames.h"

namespace {

using programs::Device;
using programs::Scratch;

// The line devsim serves, opened as a host opens it (invalid when devsim named none).
serial::Fd open_line(const Device& devsim) {
    if (devsim.line().empty()) return {};
    return serial::open_line(devsim.line(), serial::LineSettings{});
}

std::string ask(int fd, std::uint8_t adr) {
    serial::write_all(fd, support::frame(adr, 0x40, 0x42, "FF"));
    return serial::read_reply(fd, serial::ReadLimits{.first_byte_ms = 300});
}

// One letter per reply: S silence, B bad checksum, A another ADR, . the reply as it should be.
char letter(const std::string& reply) {
    if (reply.empty()) return 'S';
    const devsim::ParsedFrame p = devsim::parse_frame(reply);
    if (!p.checksum_ok) return 'B';
    return p.adr == 1 ? '.' : 'A';
}

// Every fault option counts, each with its own count or period, reply by reply.
TEST(DevsimCli, FaultOptionsAccumulate) {
    struct Case {
        std::vector<std::string> options;
        const char* replies;  // one letter per reply
    } cases[] = {
        // The counts one after the other, then the period's replies that fell under them.
        {{"--fault", "silence:2", "--fault", "bad-checksum", "--fault-every", "other-adr:2"}, "SSBAAA."},
        // Two periods side by side; where both fall due, the second takes the next reply.
        {{"--fault-every", "bad-checksum:2", "--fault-every", "other-adr:3"}, ".BAB.BABA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        const Scratch s(CLI_TMP_ROOT);
        const Device devsim(s, DEVSIM_PATH, c.options);
        const serial::Fd line = open_line(devsim);
        ASSERT_TRUE(line) << devsim.errors();
        std::string got;
        for (std::size_t i = 0; c.replies[i] != '\0'; ++i) got += letter(ask(line.get(), 1));
        EXPECT_EQ(got, c.replies);
    }
}

TEST(DevsimCli, AddressesMakeABusOfDevicesOfTheirOwn) {
    const Scratch s(CLI_TMP_ROOT);
    const Device devsim(s, DEVSIM_PATH, {"--address", "1", "--address", "2"});
    const serial::Fd line = open_line(devsim);
    ASSERT_TRUE(line) << devsim.errors();
    const devsim::ParsedFrame one = devsim::parse_frame(ask(line.get(), 1));
    const devsim::ParsedFrame two = devsim::parse_frame(ask(line.get(), 2));
    ASSERT_TRUE(one.well_formed() && two.well_formed());
    EXPECT_EQ(one.adr, 1);
    EXPECT_EQ(two.adr, 2);
    EXPECT_NE(one.info, two.info);
    EXPECT_EQ(ask(line.get(), 3), "");
}

TEST(DevsimCli, AddressesThatCannotMakeABusAreRefused) {
    const std::vector<std::string> cases[] = {{"--address", "1", "--address", "1"}, {"--address", "-1", "--address", "2"}};
    for (const auto& c : cases) {
        const Scratch s(CLI_TMP_ROOT);
        Device devsim(s, DEVSIM_PATH, c);
        EXPECT_EQ(devsim.exit_status(), 2) << c[3];
        EXPECT_NE(devsim.errors().find("--address"), std::string::npos) << devsim.errors();
    }
}

}  // namespace
