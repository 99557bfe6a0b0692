/*
 * Runs the analyser on a built reply and checks its effects against a model. analyse() marks the
 * request, loads the frame, snapshots the block and records what the call changed, printed and
 * answered. The model side replays a list of writes on the snapshot, and expect_whole_and_cut
 * compares the two for a full reply and for shortened ones, where only the writes whose characters
 * arrived may show.
 */
#include "support/reply_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "support/block_diff.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace analyser_test {

namespace {

// The receive area past the receive length, filled with kFill and (under AddressSanitizer)
// unreadable while it lives. The last few bytes of the area share a shadow granule with the
// receive length and stay readable; the frames of these tests are far shorter or fill the area.
class ReceiveAreaFence {
public:
    // The receive length must already be set, because the fence starts there. Filling comes before
    // poisoning, since the region may not be touched afterwards.
    explicit ReceiveAreaFence(PortBuffers* port)
        : start_(port->receiveArea + port->receiveLength), size_(sizeof port->receiveArea - port->receiveLength) {
        std::memset(start_, kFill, size_);
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(start_, size_);
#endif
    }
    // The next receive() clears the whole area, so it must be accessible again by then.
    ~ReceiveAreaFence() {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(start_, size_);
#endif
    }
    ReceiveAreaFence(const ReceiveAreaFence&) = delete;
    ReceiveAreaFence& operator=(const ReceiveAreaFence&) = delete;

private:
    char* start_;
    std::size_t size_;
};

}  // namespace

// The high byte of type is CID1 and the low byte CID2: 0x4A42 gives 0x4A and 0x42. The snapshot
// follows in_flight(), so the command tag set there is not counted as a change by the analyser.
Outcome analyse(HostRecords& host, std::uint16_t type, std::string_view frame, std::uint8_t serial) {
    host.in_flight(static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), serial);
    host.receive(frame);
    Outcome o;
    o.before = support::snapshot(host.block());
    {
        ReceiveAreaFence fence(host.port());
        o.out = support::capture_stdout([&] { o.result = host.analyse(); });
    }
    o.changed = support::changed_fields(o.before.data(), host.block());
    o.text = host.result();
    // Keeps only what follows the line with the last CMD_TYPE=; if the marker or its line end is
    // absent, printed is left untouched.
    const std::size_t last = o.out.rfind("CMD_TYPE=");
    const std::size_t end = last == std::string::npos ? std::string::npos : o.out.find("\r\n", last);
    if (end != std::string::npos) o.printed = o.out.substr(end + 2);
    return o;
}

void prime(HostRecords& host) {
    DeviceBlock* b = host.block();
    for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s) {
        b->signal[s].value = kOldValue;
        b->signal[s].eventValue = kOldEvent;
        b->config[s].disabled = 0;
    }
}

// For example, own 3 and own_index 2 give device code 203.
HostRecords primed(unsigned own, unsigned own_index) {
    HostRecords host(static_cast<int>(100 * own_index + own));
    prime(host);
    return host;
}

// A state covers two fields: states {5} gives value[5] and eventValue[5].
Fields fields(std::initializer_list<int> values, std::initializer_list<int> states, std::initializer_list<int> disabled) {
    Fields out;
    for (const int n : values) out.insert("value[" + std::to_string(n) + "]");
    for (const int n : states) {
        out.insert("value[" + std::to_string(n) + "]");
        out.insert("eventValue[" + std::to_string(n) + "]");
    }
    for (const int n : disabled) out.insert("disabled[" + std::to_string(n) + "]");
    return out;
}

// Replays the first count writes on a copy, in list order. The order matters: a Disabled write of
// 1 turns a later State write to that signal into a no-op, while Value writes go through
// regardless.
DeviceBlock after_writes(const DeviceBlock& before, const Writes& writes, std::size_t count) {
    DeviceBlock b = before;
    for (std::size_t i = 0; i < count && i < writes.size(); ++i) {
        const Write& w = writes[i];
        SignalRecord& s = b.signal[w.signal];
        switch (w.kind) {
            case Write::Value: s.value = w.value; break;
            case Write::State:
                if (b.config[w.signal].disabled == 1) break;
                s.value = w.value;
                s.eventValue = w.event;
                break;
            case Write::Disabled: b.config[w.signal].disabled = static_cast<std::uint8_t>(w.value); break;
        }
    }
    return b;
}

// An empty answer means the actual block equals the earlier one with all the writes applied.
Fields differences_from_all(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual) {
    const std::vector<DeviceBlock> want{after_writes(before, writes, writes.size())};
    return support::changed_fields(want.data(), &actual);
}

// Raises each need to the largest before it, so {4, 10, 6, 12} becomes {4, 10, 10, 12} and a cut
// reply always allows a leading run of the writes.
std::vector<std::size_t> in_order(std::vector<std::size_t> needs) {
    for (std::size_t i = 1; i < needs.size(); ++i) needs[i] = std::max(needs[i], needs[i - 1]);
    return needs;
}

std::string filler(std::mt19937& rng, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(n, '0');
    for (char& c : s) c = kDigits[pick(rng, 0, 15)];
    return s;
}

// '3' and 'f' give 3 * 16 + 15 = 63; a character that is not a hex digit counts as 0.
std::uint8_t byte_of(char high, char low) {
    const auto nibble = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        return 0;
    };
    return static_cast<std::uint8_t>(nibble(high) * 16 + nibble(low));
}

void expect_whole_and_cut(std::mt19937& rng, std::uint8_t cid1, const ModelCase& c, unsigned own, unsigned whole_index,
                          unsigned cut_index) {
    // The cut loop relies on these: it counts entries of needs to take that many writes, and it
    // stops at the first need not met, which is correct only for a sorted list.
    ASSERT_EQ(c.needs.size(), c.writes.size()) << "the case says what each write needs";
    ASSERT_TRUE(std::is_sorted(c.needs.begin(), c.needs.end()));
    ASSERT_TRUE(c.text.empty() || !c.text_needs.empty()) << "the case says what its text needs";
    {
        HostRecords host = primed(own, whole_index);
        const auto o = analyse(host, c.type, support::reply(cid1, c.info));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(differences_from_all(o.before[0], c.writes, *host.block()), fields({}));
        EXPECT_EQ(o.text, c.text);
        EXPECT_TRUE(host.canaries_intact());
    }
    // Four random cuts, then a cut at the end of each write's and each text's characters and one
    // a character before it.
    std::vector<std::size_t> cuts;
    for (int cut = 0; cut < 4; ++cut) cuts.push_back(pick(rng, 0, static_cast<unsigned>(c.info.size())));
    const auto around = [&](std::size_t n) {
        // A need beyond INFO cannot be a cut position, and for 0 there is no character before it:
        // n - 1 would wrap round.
        if (n > c.info.size()) return;
        cuts.push_back(n);
        if (n > 0) cuts.push_back(n - 1);
    };
    for (const std::size_t n : c.needs) around(n);
    for (const auto& [n, length] : c.text_needs) around(n);
    for (const std::size_t keep : cuts) {
        // Each cut gets a newly primed host, so writes from one cut cannot hide a missing write in
        // the next.
        HostRecords host = primed(own, cut_index);
        const auto o = analyse(host, c.type, support::reply(cid1, c.info.substr(0, keep)));
        EXPECT_EQ(o.result, 1) << "cut to " << keep;
        // With needs {4, 10, 10, 12}, keeping 9 characters allows 1 write and keeping 10 allows 3.
        std::size_t held = 0;
        while (held < c.needs.size() && c.needs[held] <= keep) ++held;
        const Writes made(c.writes.begin(), c.writes.begin() + static_cast<std::ptrdiff_t>(held));
        EXPECT_EQ(differences_from_all(o.before[0], made, *host.block()), fields({})) << "cut to " << keep;
        // The last entry that fits wins, so text_needs has to run from short to long; if none
        // fits, the expected text is empty.
        std::size_t text_length = 0;
        for (const auto& [n, length] : c.text_needs)
            if (n <= keep) text_length = length;
        EXPECT_EQ(o.text, c.text.substr(0, text_length)) << "cut to " << keep;
        EXPECT_TRUE(host.canaries_intact());
    }
}

}  // namespace analyser_test
