// hostsim's reading of a reply against the plug-in's result: the shared library loaded by path
// gets replies built here (good, broken in each way, or another unit's), over a pseudo-terminal,
// and the counters must give the reason the frame shows and never contradict the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "devsim/device_model.h"
#include "hostsim/counters.h"
#include "hostsim/host.h"
#include "hostsim/plugin.h"
#include "serial/serial_line.h"
#include "support/frames.h"
#include "support/pty_host.h"
#include "testkit/frame.h"

namespace {

using hostsim::Reject;

class ReplyReading : public testing::Test {
protected:
    void SetUp() override {
        hostsim::HostConfig config;
        config.limits.first_byte_ms = 200;
        config.retries = 0;
        rig_ = std::make_unique<support::PtyHost>(
            PLUGIN_PATH,
            [this](std::string_view request) {
                if (replies_.empty()) return std::string();
                std::string r = replies_.front();
                replies_.pop_front();
                return r.empty() ? model_.answer(request) : r;
            },
            config);
        host_ = &rig_->host();
    }

    // The next replies, in order; "" lets the device model answer.
    void queue(std::initializer_list<std::string> replies) {
        const std::lock_guard<std::mutex> guard(rig_->device().lock());
        replies_.insert(replies_.end(), replies.begin(), replies.end());
    }

    devsim::DeviceModel model_;
    std::deque<std::string> replies_;
    std::unique_ptr<support::PtyHost> rig_;
    hostsim::Host* host_ = nullptr;
};

TEST_F(ReplyReading, EveryReasonAgreesWithThePluginsResult) {
    // fullPoll 0: every request of either block is the identifier read 0xD047.
    const std::string good = model_.answer(support::frame(0x01, 0xD0, 0x47, ""));
    ASSERT_FALSE(good.empty());
    std::string bad_sum = good;
    bad_sum[bad_sum.size() - 2] = bad_sum[bad_sum.size() - 2] == '0' ? '1' : '0';
    const std::string info = good.substr(13, good.size() - 18);
    // LCHKSUM spoilt, CHKSUM made anew over it.
    std::string body = good.substr(1, good.size() - 6);
    body[8] = body[8] == 'F' ? 'E' : 'F';
    const std::string wrong_length = "~" + body + support::hex_word(support::checksum_of(body)) + "\r";

    struct Case {
        const char* what;
        int block;
        std::string reply;
        int result;
        Reject reason;
    } cases[] = {
        {"good", 0, good, 1, Reject::None},
        {"stray byte and line feed", 0, "\x7F" + good + "\n", 1, Reject::None},
        {"no frame", 0, "noise\r", 3, Reject::NoFrame},
        {"cut", 0, good.substr(0, 40), 3, Reject::NoFrame},
        {"too short", 0, "~1001D000000ABC\r", 2, Reject::Length},
        {"checksum", 0, bad_sum, 2, Reject::Checksum},
        {"RTN 05", 0, support::reply(0xD0, "", 0x05), 2, Reject::Rtn},
        {"another group", 0, support::reply(0x42, info), 2, Reject::Cid1},
        {"unit 1's block", 1, good, 2, Reject::Gate},
        {"wrong LENGTH, right CHKSUM", 0, wrong_length, 1, Reject::None},
    };
    hostsim::Counters counters({100, 101});
    for (const Case& c : cases) {
        queue({c.reply});
        const auto ex = host_->exchange(c.block);
        ASSERT_EQ(ex.size(), 1u) << c.what;
        EXPECT_EQ(ex[0].result, c.result) << c.what;
        const hostsim::Verdict v = counters.count(ex[0]);
        EXPECT_EQ(v.reason, c.reason) << c.what << ": " << hostsim::reject_name(v.reason);
    }
    // A set-request of signal 3 goes out with a type that nothing decodes.
    host_->request_set(3, 120);
    queue({""});
    const auto set = host_->exchange(0);
    EXPECT_EQ(set[0].result, 2);
    const hostsim::Verdict no_decoder = counters.count(set[0]);
    EXPECT_EQ(no_decoder.reason, Reject::NoDecoder);

    for (const auto& b : counters.blocks()) EXPECT_EQ(b.disagreements, 0u) << b.device_code;
    EXPECT_EQ(counters.blocks()[0].length_field_wrong, 1u);
    EXPECT_EQ(counters.blocks()[0].taken, 3u);
    // Unit 1's gate and the set command without a decoder refuse by design, never as rejections;
    // the stray byte and the line feed of the second case are signs of the line.
    EXPECT_TRUE(no_decoder.by_design);
    const hostsim::BlockCounters& unit0 = counters.blocks()[0];
    const hostsim::BlockCounters& unit1 = counters.blocks()[1];
    EXPECT_EQ(unit1.rejected_total(), 0u);
    EXPECT_EQ(unit1.by_design, (std::map<std::uint16_t, unsigned>{{0xD047, 1}}));
    EXPECT_EQ(unit0.by_design, (std::map<std::uint16_t, unsigned>{{0x8049, 1}}));
    EXPECT_EQ(unit0.rejected_total(), 6u);  // the six frames spoilt above
    EXPECT_EQ(unit0.byte_before_soi, 1u);
    EXPECT_EQ(unit0.byte_after_cr, 1u);
}

TEST(ReplyQuality, TheSignsOfATroubledLineAreReadFromTheFrame) {
    const std::string request = support::frame(0x01, 0x40, 0x42, "");
    const std::string good = support::reply(0x40, "0011");
    std::string lower = good;
    for (std::size_t i = lower.size() - 5; i + 1 < lower.size(); ++i)
        if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = static_cast<char>(lower[i] + 0x20);
    struct Case {
        const char* what;
        std::string reply;
        bool hostsim::LineQuality::*sign;  // nullptr: none
    } cases[] = {
        {"clean", good, nullptr},
        {"stray byte", "\x7F" + good, &hostsim::LineQuality::byte_before_soi},
        {"line feed", good + "\n", &hostsim::LineQuality::byte_after_cr},
        {"spaces", testkit::frame_text(0x10, 0x01, 0x40, 0x00, "00 1"), &hostsim::LineQuality::spaces_in_info},
        {"lower case", lower, &hostsim::LineQuality::lower_case_checksum},
        {"another ADR", testkit::frame_text(0x10, 0x02, 0x40, 0x00, "0011"), &hostsim::LineQuality::other_adr},
        {"another VER", testkit::frame_text(0x21, 0x01, 0x40, 0x00, "0011"), &hostsim::LineQuality::other_ver},
    };
    constexpr bool hostsim::LineQuality::*kSigns[] = {
        &hostsim::LineQuality::byte_before_soi,     &hostsim::LineQuality::byte_after_cr, &hostsim::LineQuality::spaces_in_info,
        &hostsim::LineQuality::lower_case_checksum, &hostsim::LineQuality::other_adr,     &hostsim::LineQuality::other_ver,
    };
    for (const Case& c : cases) {
        const hostsim::LineQuality q = hostsim::read_reply(c.reply, 0x4042, 100, request).quality;
        for (const auto sign : kSigns) EXPECT_EQ(q.*sign, sign == c.sign) << c.what;
    }
}

// A line whose device writes scripted pieces after each request, with pauses between them.
class ScriptedPty : public testing::Test {
protected:
    struct Piece {
        std::string bytes;
        int pause_ms;  // before the piece
    };
    void answer_with(std::vector<Piece> pieces) {
        device_ = std::thread([this, pieces = std::move(pieces)] {
            char buf[64];
            pollfd p{pty_.master.get(), POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0 || ::read(pty_.master.get(), buf, sizeof buf) <= 0) return;
            for (const Piece& piece : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(piece.pause_ms));
                serial::write_all(pty_.master.get(), piece.bytes);
            }
        });
    }
    void TearDown() override {
        if (device_.joinable()) device_.join();
    }
    // Waits until the line's input queue holds count bytes: what the device wrote reaches it
    // through the kernel a moment later, later still on a loaded machine. False after 5 s.
    bool line_holds(int count) const {
        for (int waited_ms = 0; waited_ms < 5000; ++waited_ms) {
            int pending = 0;
            if (::ioctl(line_.get(), FIONREAD, &pending) == 0 && pending >= count) return pending == count;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    serial::Pty pty_ = serial::open_pty();
    serial::Fd line_ = serial::open_line(pty_.slave_path, {});
    std::thread device_;
};

TEST_F(ScriptedPty, AReplyEndsAtItsCrAndOneByteOrAfterAGap) {
    // Far longer than the defaults (20 ms after the CR, a 100 ms gap), so that a loaded machine
    // does not make such a gap by chance between pieces 2 ms apart.
    serial::ReadLimits limits;
    limits.after_cr_ms = 500;
    limits.between_bytes_ms = 500;
    hostsim::SerialLine line(line_.get(), limits);
    hostsim::Exchange ex;
    ex.request = support::frame(0x01, 0x40, 0x42, "");
    // A long reply whose characters come 2 ms apart is read whole: only a gap ends it.
    std::vector<Piece> slow = {{"~", 30}};
    for (int i = 0; i < 150; ++i) slow.push_back({"AB", 2});  // 0.3 s in all
    slow.push_back({"\r", 2});
    // The one byte after the CR is taken with the reply, no more. The pause before it is long
    // enough that the CR has been read alone, so that "Y" is left on the line, as "X" is.
    slow.push_back({"\nY", 100});
    slow.push_back({"X", 100});  // nor anything later
    answer_with(slow);
    std::string ab;
    for (int i = 0; i < 150; ++i) ab += "AB";
    EXPECT_EQ(line.transact(ex), "~" + ab + "\r\n");
    const hostsim::ReplyTiming t = line.timing();
    // Counted from the moment the request has left the line: the device's 30 ms pause, less the
    // 18.75 ms that the 18 characters of the request take at 9600 baud.
    EXPECT_GE(t.first_byte_ms, 8);
    EXPECT_GT(t.end_ms, t.first_byte_ms);
    TearDown();
    ASSERT_TRUE(line_holds(2));

    // Without a CR the reply ends at the gap; what comes later is dropped before the next
    // request and counted.
    answer_with({{"~ABC", 0}, {"DEF\r", 1500}});
    EXPECT_EQ(line.transact(ex), "~ABC");
    EXPECT_EQ(line.discarded(), 2u);  // "YX", left on the line by the reply before
    TearDown();
    ASSERT_TRUE(line_holds(4));
    answer_with({{"~OK\r", 0}});
    EXPECT_EQ(line.transact(ex), "~OK\r");
    EXPECT_EQ(line.discarded(), 4u);  // "DEF\r"
}

TEST_F(ReplyReading, MissesThenTheFallBack) {
    // The host asks twice again after a miss; the third miss in a row brings the fall-back.
    hostsim::HostConfig config;
    config.limits.first_byte_ms = 100;
    config.retries = 2;
    rig_->restart(config);
    host_ = &rig_->host();
    hostsim::Counters counters({100, 101});
    for (const auto& e : host_->exchange(0)) counters.count(e);  // nothing queued: silence
    const auto& b = counters.blocks()[0];
    EXPECT_EQ(b.exchanges, 3u);
    EXPECT_EQ(b.missed, 3u);
    EXPECT_EQ(b.fall_backs, 1u);
    EXPECT_EQ(b.rejected_total(), 0u);
    EXPECT_NE(counters.why_nothing_taken().find("3 missed"), std::string::npos) << counters.why_nothing_taken();
}

}  // namespace
