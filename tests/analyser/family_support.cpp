/*
 * Runs one device reply through the analyser against a primed block, and works out both what
 * changed and what a model says should have changed. A test primes the block; analyse() then puts
 * the request in flight, delivers the frame, takes a snapshot, runs the decoder and compares.
 * after_writes() replays an expected write list on that snapshot for the comparison helpers.
 * FakeDate and Zone alter the environment of the whole process, so they must be alive during the
 * call under test.
 */
#include "family_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "support/block_diff.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace family {

namespace {

// Under AddressSanitizer: the receive area past the receive length is poisoned while it lives, so
// a decoder reading past the frame fails at once. (The last few bytes of the area share a shadow
// granule with the receive length and stay readable; the frames of these tests are far shorter.)
class ReceiveAreaFence {
public:
    // Takes the receive length as it stands, so it must be built after the frame is delivered. The
    // bounds are kept because the destructor has to unpoison exactly those bytes.
    explicit ReceiveAreaFence(PortBuffers* port) {
#if defined(__SANITIZE_ADDRESS__)
        start_ = port->receiveArea + port->receiveLength;
        size_ = sizeof port->receiveArea - port->receiveLength;
        ASAN_POISON_MEMORY_REGION(start_, size_);
#else
        (void)port;
#endif
    }
    ~ReceiveAreaFence() {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(start_, size_);
#endif
    }
    ReceiveAreaFence(const ReceiveAreaFence&) = delete;
    ReceiveAreaFence& operator=(const ReceiveAreaFence&) = delete;

private:
#if defined(__SANITIZE_ADDRESS__)
    char* start_ = nullptr;
    std::size_t size_ = 0;
#endif
};

}  // namespace

// Clearing the disabled byte lets state writes through, but it also means that a decoder writing
// disabled 0 shows no change after priming.
void prime(support::HostRecords& host) {
    DeviceBlock* b = host.block();
    for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s) {
        b->signal[s].value = kOldValue;
        b->signal[s].eventValue = kOldEvent;
        b->config[s].disabled = 0;
    }
}

Outcome analyse(support::HostRecords& host, std::uint16_t type, const std::string& frame, std::uint8_t serial) {
    host.in_flight(static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), serial);
    host.receive(frame);
    Outcome o;
    // Taken after the request and the frame are in place, so that what those two steps write is
    // not counted as the decoder's change.
    o.before = support::snapshot(host.block());
    {
        ReceiveAreaFence fence(host.port());
        o.out = support::capture_stdout([&] { o.result = host.analyse(); });
    }
    o.changed = support::changed_fields(o.before.data(), host.block());
    o.text = host.result();
    return o;
}

std::set<std::string> fields(std::initializer_list<int> values, std::initializer_list<int> states,
                             std::initializer_list<int> disabled) {
    std::set<std::string> out;
    for (const int n : values) out.insert("value[" + std::to_string(n) + "]");
    for (const int n : states) {
        out.insert("value[" + std::to_string(n) + "]");
        out.insert("eventValue[" + std::to_string(n) + "]");
    }
    for (const int n : disabled) out.insert("disabled[" + std::to_string(n) + "]");
    return out;
}

DeviceBlock after_writes(const DeviceBlock& before, const Writes& writes, std::size_t count) {
    DeviceBlock b = before;
    for (std::size_t i = 0; i < count && i < writes.size(); ++i) {
        const Write& w = writes[i];
        SignalRecord& s = b.signal[w.signal];
        switch (w.kind) {
            case Write::Value: s.value = w.value; break;
            case Write::State:
                // This reads the copy, so a Disabled write earlier in the list already blocks the
                // state. Only the byte 1 blocks, and Value writes pass regardless.
                if (b.config[w.signal].disabled == 1) break;
                s.value = w.value;
                s.eventValue = w.event;
                break;
            case Write::Disabled: b.config[w.signal].disabled = static_cast<std::uint8_t>(w.value); break;
        }
    }
    return b;
}

std::set<std::string> differences_from_all(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual) {
    const std::vector<DeviceBlock> want{after_writes(before, writes, writes.size())};
    return support::changed_fields(want.data(), &actual);
}

bool is_after_a_prefix(const DeviceBlock& before, const Writes& writes, const DeviceBlock& actual) {
    std::vector<DeviceBlock> want(1);
    // k runs from 0 (block untouched) to all writes. For writes to 5 and then 7, a change of 5
    // alone passes and a change of 7 alone does not.
    for (std::size_t k = 0; k <= writes.size(); ++k) {
        want[0] = after_writes(before, writes, k);
        if (support::changed_fields(want.data(), &actual).empty()) return true;
    }
    return false;
}

std::string filler(std::mt19937& rng, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(n, '0');
    for (char& c : s) c = kDigits[pick(rng, 0, 15)];
    return s;
}

unsigned pick(std::mt19937& rng, unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
}

FakeDate::FakeDate() {
    std::string templ = testing::TempDir() + "fake_date_XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder for the fake date program";
        return;
    }
    dir_ = templ;
    const std::string script = dir_ + "/date";
    {
        // The stream must be closed before the script runs: buffered text would be missing, and
        // Linux refuses to execute a file that is open for writing.
        std::ofstream f(script);
        f << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << dir_ << "/calls'\n"
             "printf '\\n' >> '" << dir_ << "/calls'\n";
    }
    chmod(script.c_str(), 0700);
    if (const char* path = std::getenv("PATH")) {
        had_path_ = true;
        saved_path_ = path;
    }
    // Alone on PATH: whatever happens, no other date program can be found.
    setenv("PATH", dir_.c_str(), 1);
}

FakeDate::~FakeDate() {
    if (had_path_) setenv("PATH", saved_path_.c_str(), 1);
    else unsetenv("PATH");
    if (dir_.empty()) return;
    // rmdir needs an empty folder, so the files go first. There is no calls file if date was never
    // run, and that failure is ignored.
    std::remove((dir_ + "/calls").c_str());
    std::remove((dir_ + "/date").c_str());
    rmdir(dir_.c_str());
}

std::vector<std::string> FakeDate::calls() const {
    // No calls file means no calls: the first getline fails and the list stays empty.
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/calls");
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
}

Zone::Zone(const char* tz) {
    // An unset TZ means the system's zone while an empty one means UTC, so had_ keeps the two
    // apart for the destructor.
    if (const char* old = std::getenv("TZ")) {
        had_ = true;
        saved_ = old;
    }
    setenv("TZ", tz, 1);
    tzset();
}

Zone::~Zone() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace family
