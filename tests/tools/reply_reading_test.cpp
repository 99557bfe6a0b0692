// hostsim's reading of a reply against the plug-in's result: the shared library loaded by path
// gets replies built here (good, broken in each way, or another unit's), over a pseudo-terminal,
// and the counters must give the reason the frame shows and never contradict the plug-in.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "devsim/device_model.h"
#include "hostsim/counters.h"
#include "hostsim/host.h"
#include "hostsim/plugin.h"
#include "serial/serial_line.h"
#include "support/frames.h"
#include "support/pty_device.h"

namespace {

using hostsim::Reject;

class ReplyReading : public testing::Test {
protected:
    void SetUp() override {
        plugin_ = std::make_unique<hostsim::Plugin>(PLUGIN_PATH);
        hostsim::HostConfig config;
        config.limits.first_byte_ms = 200;
        config.retries = 0;
        line_ = serial::open_line(device_.slave_path(), config.line);
        host_ = std::make_unique<hostsim::Host>(*plugin_, line_.get(), config);
    }

    // The next replies, in order; "" lets the device model answer.
    void queue(std::initializer_list<std::string> replies) {
        const std::lock_guard<std::mutex> guard(device_.lock());
        replies_.insert(replies_.end(), replies.begin(), replies.end());
    }

    devsim::DeviceModel model_;
    std::deque<std::string> replies_;
    support::PtyDevice device_{[this](std::string_view request) {
        if (replies_.empty()) return std::string();
        std::string r = replies_.front();
        replies_.pop_front();
        return r.empty() ? model_.answer(request) : r;
    }};
    std::unique_ptr<hostsim::Plugin> plugin_;
    serial::Fd line_;
    std::unique_ptr<hostsim::Host> host_;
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
    EXPECT_EQ(counters.count(set[0]).reason, Reject::NoDecoder);

    for (const auto& b : counters.blocks()) EXPECT_EQ(b.disagreements, 0u) << b.device_code;
    EXPECT_EQ(counters.blocks()[0].length_field_wrong, 1u);
    EXPECT_EQ(counters.blocks()[0].taken, 3u);
}

TEST_F(ReplyReading, MissesThenTheFallBack) {
    // The host asks twice again after a miss; the third miss in a row brings the fall-back.
    hostsim::HostConfig config;
    config.limits.first_byte_ms = 100;
    config.retries = 2;
    host_ = std::make_unique<hostsim::Host>(*plugin_, line_.get(), config);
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
