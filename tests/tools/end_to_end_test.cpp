// End to end: the shared library loaded by path, as the host loads it, driven over a
// pseudo-terminal against the device model. The device serves the master side in a thread;
// the host stand-in owns the slave side.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>

#include "devsim/device_model.h"
#include "hostsim/host.h"
#include "hostsim/plugin.h"
#include "hostsim/recording.h"
#include "hostsim/request_folder.h"
#include "serial/serial_line.h"
#include "support/pty_host.h"
#include "support/signal_scales.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"
#include "testkit/environment.h"

namespace {
// What each line was last asked for, by descriptor (tcsetattr below).
std::mutex g_asked_lock;
std::map<int, termios> g_asked;
}  // namespace

// Every termios setting of this program goes through here (the tools' line code is linked in),
// so that a test reads back what was asked of a line, parity and character size included.
extern "C" int tcsetattr(int fd, int when, const termios* t) {
    using Real = int (*)(int, int, const termios*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    {
        const std::lock_guard<std::mutex> guard(g_asked_lock);
        g_asked[fd] = *t;
    }
    return real(fd, when, t);
}

namespace {

using devsim::Fault;

// What the plug-in stores for a raw word of signal `number` in a block with this deviceCode, as
// the signal map's number decoding of that signal gives it.
double word_value(int device_code, int number, double raw) {
    return support::word_value(device_code, number, static_cast<std::uint16_t>(static_cast<long>(raw)));
}

// The exchanges of one block, in order.
std::vector<std::uint16_t> types_of(const std::vector<hostsim::Exchange>& exchanges, int block) {
    std::vector<std::uint16_t> types;
    for (const auto& ex : exchanges)
        if (ex.block == block) types.push_back(ex.type);
    return types;
}

// The requests of a full cycle from pollStep 0 for a block of this deviceCode.
std::vector<std::uint16_t> cycle_of(int device_code) {
    const testkit::CycleTypes cycle = testkit::cycle_types(testkit::BlockCode{device_code}.own_index());
    return {std::begin(cycle.type), std::end(cycle.type)};
}

// The result the plug-in gives a reply of the device model: taken unless its gate is shut for the block.
int result_for(const hostsim::Exchange& ex, int device_code) {
    const testkit::Command* c = testkit::find_command(ex.type);
    return c == nullptr || testkit::gate_open(c->gate, {device_code}, ex.reply.size()) ? 1 : 2;
}

// One request folder and one date stand-in for the whole test process.
struct Environment {
    std::unique_ptr<hostsim::RequestFolder> folder;
    std::unique_ptr<testkit::StandInDate> date;

    static Environment& get() {
        static Environment e = [] {
            Environment env;
            env.folder = std::make_unique<hostsim::RequestFolder>(hostsim::RequestFolder::make_private());
            env.date = std::make_unique<testkit::StandInDate>();
            return env;
        }();
        return e;
    }
};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(hostsim::HostConfig config, int timeout_ms = 300) {
        stop_device();
        rig_.reset();
        env_ = &Environment::get();
        env_->date->forget();
        model_.site().clock = devsim::calendar_seconds(2024, 6, 1, 8, 30, 0);
        model_.site().clock_running = false;
        config.limits.first_byte_ms = timeout_ms;
        late_ms_ = timeout_ms * 3 / 2;  // a late reply comes half as long again after the time-out
        rig_ = std::make_unique<support::PtyHost>(
            PLUGIN_PATH,
            [this](std::string_view r) {
                std::string reply = model_.answer(r);
                if (model_.late()) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms_));
                return reply;
            },
            config);
        host_ = &rig_->host();
    }

    void TearDown() override { stop_device(); }

    void stop_device() {
        if (rig_) rig_->device().stop();
    }

    template <typename F>
    auto with_model(F f) {
        const std::lock_guard<std::mutex> guard(rig_->device().lock());
        return f(model_);
    }

    std::vector<std::string> date_calls() const { return env_->date->calls(); }

    hostsim::HostConfig full_poll() {
        hostsim::HostConfig c;
        c.full_poll = true;
        return c;
    }

    int late_ms_ = 0;
    Environment* env_ = nullptr;
    devsim::DeviceModel model_;
    std::unique_ptr<support::PtyHost> rig_;
    hostsim::Host* host_ = nullptr;
};

std::string message_of(const std::vector<hostsim::Exchange>& exchanges, int block, std::uint16_t type) {
    for (const auto& ex : exchanges)
        if (ex.block == block && ex.type == type) return ex.message;
    return "(no exchange)";
}

TEST_F(EndToEnd, AWholeCycleDecodesTheSite) {
    start(full_poll());
    const devsim::Site site = model_.site();
    const auto exchanges = host_->cycle();

    // A whole cycle for each of the two transmitting blocks; the unit-1 block's gates refuse the
    // identifier text and both read-backs.
    ASSERT_EQ(exchanges.size(), 2u * testkit::kExchangesPerCycle);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(types_of(exchanges, k), cycle_of(host_->block(k)->deviceCode)) << "block " << k;
    int gated = 0;
    for (const auto& ex : exchanges) {
        const int want = result_for(ex, host_->block(ex.block)->deviceCode);
        gated += want == 2 ? 1 : 0;
        EXPECT_EQ(ex.result, want) << "block " << ex.block << " type " << std::hex << ex.type;
    }
    EXPECT_GT(gated, 0);  // the unit-1 block's identifier list and read-backs

    const double kUnwritten = NAN;
    const double clock = 1717230600.0;  // 2024-06-01 08:30:00 in UTC, the test's zone
    // clang-format off
    struct Case {
        int signal;
        double value;       // NaN: not written
        bool word = false;  // value is the raw word, stored at the signal map's scale
    };
    const auto word = [](int signal, double raw) { return Case{signal, raw, true}; };
    const Case cases[] = {
        // block 0 = unit 0
        word(1, site.params42.s1),
        {2, clock},
        word(3, site.battery_params.s3),
        word(4, site.battery_params.s4),
        word(5, site.modules[0].s5),
        word(6, site.modules[0].s6),
        word(7, site.modules[0].s7),
        word(8, site.units42[0].s8),
        word(9, site.units42[0].s9),
        {10, clock},
        word(12, site.batteries[0].totals[2]),
        word(13, site.units80[0].s13),
        {16, 7},
        word(17, site.settings[0].s17),
        word(23, site.settings[6].s17),
        {53, 0.0}, {55, 1.0}, {59, 0.0},
        {60, 4.0},
        {61, 0.0}, {62, 0.0},
        word(65, site.batteries[0].temps.back()),
        word(66, site.batteries[1].temps.back()),
        {70, 43}, {76, 41}, {77, 202}, {84, 43}, {91, 202},
        {99, 0.0}, {101, 0.0}, {102, 1.0}, {104, 0.0}, {105, 0.0},
        {107, 1.0}, {108, 0.0}, {109, 0.0}, {110, 0.0},
        {113, 0.0}, {114, 0.0}, {115, 0.0}, {116, 1.0},
        word(118, site.settings[0].s118),
        word(125, site.settings[0].s125),
        word(133, site.params42.s133), word(134, site.params42.s133),
        {135, 0.0}, {136, 1.0},
        {144, 253}, {145, 253},
        word(146, site.params42.s147), word(147, site.params42.s147),
        word(148, site.params42.s149), word(149, site.params42.s149),
        // block 1 = unit 1: its own module, unit and battery records
        word(150 + 5, site.modules[1].s5),
        word(150 + 8, site.units42[1].s8),
        {150 + 9, kUnwritten},  // only the unit-0 block stores signal 9
        word(150 + 13, site.units80[1].s13),
        {150 + 16, 6},
        {150 + 60, 3.0},
        {150 + 62, 1.0}, {150 + 109, 1.0}, {150 + 110, 1.0},
        {150 + 101, 1.0}, {150 + 102, 0.0}, {150 + 104, 1.0},
        {150 + 114, 1.0}, {150 + 116, 0.0},
    };
    // clang-format on
    for (const auto& c : cases) {
        const double got = host_->signal(c.signal).value;
        const double want = c.word ? word_value(host_->block(c.signal / 150)->deviceCode, c.signal % 150, c.value) : c.value;
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << "signal " << c.signal << " = " << got;
        } else {
            EXPECT_EQ(got, want) << "signal " << c.signal;
        }
    }

    EXPECT_EQ(message_of(exchanges, 0, 0x4642), "726SOBSetid1_2UID:BUID1_0:LB48100-2306A-0001;BUID1_1:LB48100-2306A-0002;");
    EXPECT_EQ(message_of(exchanges, 1, 0x4642), "");
    EXPECT_EQ(message_of(exchanges, 0, 0xD047),
              "PSetid1_4UID:PUID0:FSU-CTRL-7731;PUID1:RECT-A-4821;PUID2:LB48100-2306A-0001;PUID3:LB48100-2306A-0002;");
    const std::string net = message_of(exchanges, 0, 0xD583);
    EXPECT_EQ(net.rfind("NETWORKSET:DATAIP0:10.20.30.40;DATAPORT0:8080;DATAIP1:10.20.30.41;", 0), 0u) << net;
    EXPECT_NE(net.find(";VPN0PSWR:Vpn#Pass1;"), std::string::npos) << net;  // the host gets the password itself
    EXPECT_NE(net.find(";MODULEMAC:A4:5E:60:1B:2C:3D;SIM:89860012345678901234;OPERATER:1;"), std::string::npos);
    const std::string station = message_of(exchanges, 0, 0xD58C);
    EXPECT_EQ(station.rfind("STATIONINFO:JFID:ROOM-0001;ZHANZHIID:SITE-4471;ZHANZHINAME:North Ridge telecom site;", 0), 0u);
    EXPECT_NE(station.find(";SCPSW:Sc#Pass77;DEVID1:NR4471-DEV-01;"), std::string::npos) << station;
    EXPECT_NE(station.find(";DEVID20:NR4471-DEV-20;"), std::string::npos) << station;

    // Every clock reply asked for the device's time; the stand-in set nothing.
    EXPECT_EQ(date_calls(), (std::vector<std::string>{"[-s][2024-06-01 08:30:00]", "[-s][2024-06-01 08:30:00]"}));
}

TEST_F(EndToEnd, SetCommandsComeBackAsSetok) {
    struct Case {
        int signal;
        double setpoint;
        bool (*applied)(const devsim::Site&);
    } cases[] = {
        {17, 53.5, [](const devsim::Site& s) { return s.settings[0].s17 == 535; }},
        {19, 52.0, [](const devsim::Site& s) { return s.settings[2].s17 == 520; }},
        {137, 2, [](const devsim::Site& s) { return s.settings[0].control == 0xF0; }},
        {31, 1234, [](const devsim::Site& s) { return s.settings[2].d883[0] == 1234; }},
        {112, 7, [](const devsim::Site& s) { return s.settings[1].d883[1] == 7; }},
        {86, 54, [](const devsim::Site& s) { return s.settings[2].code1 == 2; }},
        {91, 203, [](const devsim::Site& s) { return s.settings[0].code2 == 2; }},
        {118, 40.5, [](const devsim::Site& s) { return s.settings[0].s118 == 4050; }},
        {125, 300, [](const devsim::Site& s) { return s.settings[0].s125 == 300; }},
        {1, 53.5, [](const devsim::Site& s) { return s.params42.s1 == 5350; }},
        {145, 254, [](const devsim::Site& s) { return s.params42.code145 == 2; }},
        {147, 35, [](const devsim::Site& s) { return s.params42.s147 == 35; }},
        {149, 44.5, [](const devsim::Site& s) { return s.params42.s149 == 4450; }},
        {134, 56.2, [](const devsim::Site& s) { return s.params42.s133 == 5620; }},
    };
    for (const auto& c : cases) {
        host_->request_set(c.signal, c.setpoint);
        const auto ex = host_->exchange(0);
        ASSERT_EQ(ex.size(), 1u);
        EXPECT_EQ(ex[0].send_result, 66) << c.signal;
        EXPECT_EQ(ex[0].result, 1) << c.signal;
        char want[32];
        std::snprintf(want, sizeof want, "Setok:1;SIG%03d", c.signal);
        EXPECT_EQ(ex[0].message, want);
        EXPECT_TRUE(with_model([&](devsim::DeviceModel& m) { return c.applied(m.site()); })) << c.signal;
    }

    // Signal 3 goes out as CID1 0x46; its tag's type 0x8049 has no decoder, so the device's
    // acknowledgement is rejected and no text reaches the host.
    host_->request_set(3, 120);
    const auto ex = host_->exchange(0);
    EXPECT_EQ(ex[0].request.substr(5, 4), "4649");
    EXPECT_EQ(ex[0].type, 0x8049);
    EXPECT_EQ(ex[0].result, 2);
    EXPECT_EQ(ex[0].message, "");
    EXPECT_EQ(with_model([](devsim::DeviceModel& m) { return m.site().battery_params.s3; }), 120);
}

TEST_F(EndToEnd, ASetValueIsReadBackInTheNextCycle) {
    start(full_poll());
    host_->request_set(17, 53.5);
    const auto exchanges = host_->cycle();
    EXPECT_EQ(exchanges.front().message, "Setok:1;SIG017");
    EXPECT_EQ(host_->signal(17).value, word_value(100, 17, 535));
    EXPECT_EQ(host_->signal(18).value, word_value(100, 18, 540));
    EXPECT_FALSE(date_calls().empty());  // the clock read met the stand-in
}

TEST_F(EndToEnd, RequestFilesReachTheDeviceAndAreRemoved) {
    const hostsim::RequestFolder& folder = *env_->folder;
    struct Case {
        const char* file;
        const char* value;
        bool (*applied)(const devsim::Site&);
    } cases[] = {
        {"set_local_ip", "192.168.1.10",
         [](const devsim::Site& s) {
             return s.network.local_ip == devsim::Ip{192, 168, 1, 10};
         }},
        {"set_scport1", "5000", [](const devsim::Site& s) { return s.network.dataport0 == 5000; }},
        {"set_RoomID", "ROOM-B", [](const devsim::Site& s) { return s.station.jfid == "ROOM-B"; }},
        {"set_DEVID3", "NR4471-DEV-X3", [](const devsim::Site& s) { return s.station.devid[2] == "NR4471-DEV-X3"; }},
    };
    // The command a configuration file becomes.
    const auto command_of = [](const std::string& file) {
        for (const testkit::ConfigurationFile& f : testkit::configuration_files())
            if (f.name == file) return testkit::command_type(testkit::kConfigurationCid1, f.cid2);
        ADD_FAILURE() << "no configuration file " << file;
        return std::uint16_t{0};
    };
    for (const auto& c : cases) {
        folder.drop(c.file, c.value);
        const auto ex = host_->exchange(0);
        EXPECT_EQ(ex[0].send_result, 66) << c.file;
        EXPECT_EQ(ex[0].type, command_of(c.file)) << c.file;
        EXPECT_EQ(ex[0].result, 1) << c.file;
        EXPECT_EQ(ex[0].message, "") << c.file;
        EXPECT_FALSE(folder.exists(c.file)) << c.file;
        EXPECT_TRUE(with_model([&](devsim::DeviceModel& m) { return c.applied(m.site()); })) << c.file;
    }

    // The clock: signal 2's set-request together with its file.
    folder.drop(testkit::kGivenTimeFile, "1700000000");
    host_->request_set(2, 0);
    auto ex = host_->exchange(0);
    EXPECT_EQ(ex[0].type, 0x424E);
    EXPECT_EQ(ex[0].message, "Setok:1;SIG002");
    EXPECT_FALSE(folder.exists(testkit::kGivenTimeFile));
    EXPECT_EQ(with_model([](devsim::DeviceModel& m) { return m.site().clock; }), 1700000000);

    // The key is sent until its writer takes the file back.
    folder.drop(testkit::kKeyFile, "K7Q2ZX");
    ex = host_->exchange(0);
    EXPECT_EQ(ex[0].type, testkit::kKeyForwardType);
    EXPECT_EQ(ex[0].result, 1);
    EXPECT_TRUE(folder.exists(testkit::kKeyFile));
    EXPECT_EQ(with_model([](devsim::DeviceModel& m) { return m.site().key; }), "K7Q2ZX");
    folder.remove(testkit::kKeyFile);
    ex = host_->exchange(0);
    EXPECT_EQ(ex[0].type, 0xD047);  // back to polling
}

TEST_F(EndToEnd, EveryFaultGivesTheIntakeResultAndTheNextReplyIsTaken) {
    // fullPoll 0: every request is the identifier read, whose text shows what was decoded.
    const auto good = host_->exchange(0);
    ASSERT_EQ(good[0].result, 1);
    const std::string text = good[0].message;
    ASSERT_FALSE(text.empty());

    // clang-format off
    struct Case {
        Fault fault;
        int result;
        bool decoded;  // the reply's text came through unchanged
    } cases[] = {
        {Fault::BadChecksum, 2, false},      {Fault::Rtn04, 2, false},       {Fault::StrayByte, 1, true},
        {Fault::TrailingLineFeed, 1, true},  {Fault::LowerCaseChecksum, 1, true}, {Fault::SpacesInInfo, 1, true},
        {Fault::CutShort, 3, false},         {Fault::Garbage, 3, false},     {Fault::Silence, 3, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const char* name = devsim::fault_name(c.fault);
        with_model([&](devsim::DeviceModel& m) { m.inject(c.fault); });
        const auto ex = host_->exchange(0);
        EXPECT_EQ(ex[0].result, c.result) << name;
        EXPECT_EQ(ex[0].message, c.decoded ? text : "") << name;
        if (c.fault == Fault::LowerCaseChecksum) {
            EXPECT_TRUE(devsim::parse_frame(ex[0].reply).checksum_lower);
        }
        if (c.fault == Fault::Silence) {
            // The host asks again after the miss and the repeat is answered.
            ASSERT_EQ(ex.size(), 2u);
            EXPECT_EQ(ex[0].timeout_count, 1u);
            EXPECT_EQ(ex[1].result, 1);
        } else {
            EXPECT_EQ(ex.size(), 1u) << name;
        }
        const auto next = host_->exchange(0);
        EXPECT_EQ(next.back().result, 1) << "after " << name;
        EXPECT_EQ(next.back().message, text) << "after " << name;
        EXPECT_EQ(host_->block(0)->timeoutCount, 0) << "after " << name;
    }
}

// A line's settings as they were last asked of it (tcsetattr) and as the line then holds them:
// a pseudo-terminal keeps the speed and the stop bits but always holds 8 bits without parity.
std::string describe_termios(const termios& t) {
    const std::map<speed_t, int> bauds = {{B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
    const std::map<tcflag_t, int> sizes = {{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};
    const auto baud = bauds.find(cfgetospeed(&t));
    const char parity = (t.c_cflag & PARENB) == 0 ? 'N' : (t.c_cflag & PARODD) != 0 ? 'O' : 'E';
    return std::to_string(baud == bauds.end() ? -1 : baud->second) + " " + std::to_string(sizes.at(t.c_cflag & CSIZE)) + parity +
           ((t.c_cflag & CSTOPB) != 0 ? "2" : "1") + (cfgetispeed(&t) == cfgetospeed(&t) ? "" : " (input speed differs)");
}

std::string line_settings_of(int fd) {
    termios asked{};
    {
        const std::lock_guard<std::mutex> guard(g_asked_lock);
        const auto it = g_asked.find(fd);
        if (it == g_asked.end()) return "never set";
        asked = it->second;
    }
    termios held{};
    if (tcgetattr(fd, &held) != 0) return "no termios";
    if (cfgetospeed(&held) != cfgetospeed(&asked) || (held.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB))
        return describe_termios(asked) + " (the line holds " + describe_termios(held) + ")";
    return describe_termios(asked);
}

// Whatever the line held before, the fall-back leaves it at 9600 8N1, as read back from the line.
TEST_F(EndToEnd, ThreeMissedRepliesGiveTheSerialFallBack) {
    struct Case {
        serial::LineSettings line;
        const char* read_back;
    } cases[] = {
        {{.baud = 19200}, "19200 8N1"},
        {{.baud = 4800, .data_bits = 7, .stop_bits = 2, .parity = 1}, "4800 7O2"},
        {{.baud = 2400, .parity = 2}, "2400 8E1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_back);
        hostsim::HostConfig config;
        config.line = c.line;
        start(config);
        EXPECT_EQ(line_settings_of(rig_->line()), c.read_back);
        with_model([](devsim::DeviceModel& m) { m.inject(Fault::Silence, 3); });
        const auto ex = host_->exchange(0);
        ASSERT_EQ(ex.size(), 3u);
        EXPECT_EQ(ex[0].result, 3);
        EXPECT_EQ(ex[1].result, 3);
        EXPECT_EQ(ex[2].result, 4);
        EXPECT_EQ(ex[2].timeout_count, 3u);
        EXPECT_TRUE(ex[2].serial_applied);
        EXPECT_EQ(serial::describe(host_->line()), "9600 8N1");
        EXPECT_EQ(line_settings_of(rig_->line()), "9600 8N1");
        EXPECT_EQ(host_->block(0)->timeoutCount, 0);
        // The line is back at 9600 8N1 and the next request is answered.
        EXPECT_EQ(host_->exchange(0).back().result, 1);
    }
}

TEST_F(EndToEnd, ALateReplyIsNeverTakenForTheNextRequest) {
    // No repeats: after a miss the host goes on with another request, which is where a late
    // reply did harm. Every sixth reply of the cycle comes late.
    hostsim::HostConfig config = full_poll();
    config.retries = 0;
    start(config, 150);
    with_model([](devsim::DeviceModel& m) { m.inject_every(Fault::Late, 6); });
    const auto late_run = host_->cycle();
    std::size_t missed = 0, discarded = 0;
    for (const auto& ex : late_run) {
        missed += ex.reply.empty() ? 1 : 0;
        discarded += ex.discarded;
    }
    ASSERT_GE(missed, 5u);
    EXPECT_GT(discarded, 0u);  // the late replies came, and were dropped
    std::vector<double> seen(2 * DRV0960_SIGNALS_PER_BLOCK);
    for (std::size_t n = 0; n < seen.size(); ++n) seen[n] = host_->signal(static_cast<int>(n)).value;

    // A set command right after a late reply: its acknowledgement is the device's own.
    const auto s17 = with_model([](devsim::DeviceModel& m) { return m.site().settings[0].s17; });
    with_model([](devsim::DeviceModel& m) {
        m.clear_faults();
        m.inject(Fault::Late);
    });
    ASSERT_EQ(host_->exchange(0)[0].reply, "");
    host_->request_set(17, 53.5);
    const auto set = host_->exchange(0);
    ASSERT_EQ(set[0].send_result, 66);
    EXPECT_EQ(set[0].reply, devsim::reply_frame(1, 0xD8, 0, ""));
    EXPECT_GT(set[0].discarded, 0u);
    EXPECT_EQ(set[0].message, "Setok:1;SIG017");
    with_model([&](devsim::DeviceModel& m) { m.site().settings[0].s17 = s17; });  // the site as it was

    // Every value the late run wrote is the one a quiet line gives.
    start(full_poll());
    host_->cycle();
    for (std::size_t n = 0; n < seen.size(); ++n) {
        if (std::isnan(seen[n])) continue;
        EXPECT_EQ(seen[n], host_->signal(static_cast<int>(n)).value) << "signal " << n;
    }
}

TEST_F(EndToEnd, ARecordedCycleReplaysAsItRanLive) {
    hostsim::HostConfig config = full_poll();
    config.limits.first_byte_ms = 300;
    start(config);
    with_model([](devsim::DeviceModel& m) {
        m.inject(Fault::Silence, 1);
        m.inject_every(Fault::CutShort, 6);
    });
    const std::string path = env_->folder->path() + "/.cycle.rec";
    hostsim::RunSetup setup;
    setup.devices.front().units = config.devices.front().units;
    setup.full_poll = true;
    std::vector<hostsim::Exchange> live_run;
    std::vector<std::string> live_tables;
    hostsim::LineTally live_tally;
    {
        hostsim::SerialLine serial(rig_->line(), config.limits);
        hostsim::RecordingLine recording(serial, hostsim::create_recording_file(path, true), path, setup);
        hostsim::Host live(rig_->plugin(), recording, config);
        live.request_set(17, 53.5);
        live_run = live.cycle();
        recording.finish();
        for (int k = 0; k < live.block_count(); ++k) live_tables.push_back(hostsim::format_table(live.written(k)));
        live_tally = live.tally();
    }
    hostsim::ReplayLine replay(hostsim::read_recording(path));
    std::remove(path.c_str());
    hostsim::Host again(rig_->plugin(), replay, config);
    again.request_set(17, 53.5);
    const auto replayed = again.cycle();

    ASSERT_EQ(replayed.size(), live_run.size());
    for (std::size_t i = 0; i < live_run.size(); ++i) {
        const hostsim::Exchange& a = live_run[i];
        const hostsim::Exchange& b = replayed[i];
        EXPECT_EQ(b.request, a.request) << i;
        EXPECT_EQ(b.reply, a.reply) << i;
        EXPECT_EQ(b.result, a.result) << i;
        EXPECT_EQ(b.message, a.message) << i;
        EXPECT_EQ(b.attempt, a.attempt) << i;
        EXPECT_EQ(b.timeout_count, a.timeout_count) << i;
        EXPECT_EQ(b.divergence, "") << i;
    }
    for (int k = 0; k < again.block_count(); ++k)
        EXPECT_EQ(hostsim::format_table(again.written(k)), live_tables[static_cast<std::size_t>(k)]) << "block " << k;
    EXPECT_EQ(hostsim::format_tally(again.tally()), hostsim::format_tally(live_tally));
    EXPECT_EQ(again.tally().missed, live_tally.missed);
    EXPECT_EQ(again.tally().taken, live_tally.taken);
    EXPECT_EQ(replay.remaining(), 0u);
    EXPECT_EQ(live_tally.missed, 1u);
}

// A capture that starts with another host's set command and then goes on mid-cycle.
TEST(Replay, ARequestNotRecordedIsPassedOverOrAlignedOrStopsAStrictReplay) {
    Environment::get();
    const std::string capture =
        "> ~1001D849800805010217FBF5\\r\n< ~1001D8000000FDA2\\r\n"
        "> ~10014144E002FFFD0E\\r\n< ~10014100C0220002000004000000000000040000000001F737\\r\n";
    hostsim::Plugin plugin(PLUGIN_PATH);
    hostsim::HostConfig config;
    config.devices = {{100, 1}};
    config.full_poll = true;
    {
        hostsim::ReplayLine line(hostsim::parse_recording(capture, "tap.plain"));
        hostsim::Host host(plugin, line, config);
        const auto ex = host.exchange(0);
        ASSERT_EQ(ex.size(), 1u);
        EXPECT_EQ(ex[0].type, 0x4144);
        EXPECT_EQ(ex[0].result, 1);
        const std::string& d = ex[0].divergence;
        EXPECT_NE(d.find("the recording holds ~1001D849800805010217FBF5\\r"), std::string::npos) << d;
        EXPECT_NE(d.find("the recorded exchange is passed over"), std::string::npos) << d;
        EXPECT_NE(d.find("went on from the poll step that sends it (pollStep 5)"), std::string::npos) << d;
        EXPECT_EQ(host.tally().divergences, 2u);
        EXPECT_EQ(line.remaining(), 0u);
        EXPECT_THROW(host.exchange(0), hostsim::RecordingEnded);
    }
    {
        // Passed over, and the plug-in's own request is the next one recorded: no poll step moves.
        const std::string own_next =
            "> ~1001D849800805010217FBF5\\r\n< ~1001D8000000FDA2\\r\n"
            "> ~10014042E002FFFD11\\r\n< "
            "~1001400000C400020100E60000000001F414E8000000000000000000000000000000000000000000000000000000000201000000010100000100E40000000"
            "001F314E400000000000000000000000000000000000000000000000000000000020100000001010000D82C\\r\n";
        hostsim::ReplayLine line(hostsim::parse_recording(own_next, "tap.plain"));
        hostsim::Host host(plugin, line, config);
        const auto ex = host.exchange(0);
        EXPECT_EQ(ex[0].type, 0x4042);
        EXPECT_EQ(ex[0].poll_step, 1);
        EXPECT_EQ(ex[0].result, 1);
        EXPECT_EQ(host.tally().divergences, 1u) << ex[0].divergence;
        EXPECT_EQ(ex[0].divergence.find("went on"), std::string::npos) << ex[0].divergence;
    }
    {
        // hostsim's own recording says the plug-in rejected this reply: the replay shows that.
        const std::string own =
            "hostsim-recording 1 units=1 full-poll=1\n> 0.0 ~10014042E002FFFD11\\r\n< 0.1 "
            "~1001400000C400020100E60000000001F414E8000000000000000000000000000000000000000000000000000000000201000000010100000100E40000000"
            "001F314E400000000000000000000000000000000000000000000000000000000020100000001010000D82C\\r\n"
            "= block=0 attempt=0 result=2 timeouts=0 message=\nend exchanges=1\n";
        hostsim::ReplayLine line(hostsim::parse_recording(own, "site.rec"));
        hostsim::Host host(plugin, line, config);
        const auto ex = host.exchange(0);
        EXPECT_EQ(ex[0].result, 1);
        EXPECT_EQ(ex[0].divergence, "replay: the recording (line 2) says: result 2 rejected");
    }
    config.strict = true;
    hostsim::ReplayLine line(hostsim::parse_recording(capture, "tap.plain"));
    hostsim::Host host(plugin, line, config);
    try {
        host.exchange(0);
        ADD_FAILURE() << "a strict replay went on";
    } catch (const hostsim::Diverged& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("exchange 1, block 0: the plug-in sends ~10014042E002FFFD11\\r"), std::string::npos) << what;
        EXPECT_NE(what.find("the recording holds ~1001D849800805010217FBF5\\r"), std::string::npos) << what;
    }
}

}  // namespace

// Two devices on one line, at addresses 1 and 2, each with its own site: one exchange loop
// polls the blocks of both, and every reply lands in its own device's blocks.
TEST(Bus, TwoDevicesOnOneLineEachFillTheirOwnBlocks) {
    Environment::get();
    devsim::DeviceModel first, second;
    second.site().address = 2;
    second.site().settings[0].s17 = 481;
    second.site().params42.s1 = 4212;
    ASSERT_NE(first.site().settings[0].s17, 481);
    hostsim::HostConfig config;
    config.full_poll = true;
    config.devices = {{100, 2}, {200, 2}};
    config.limits.first_byte_ms = 300;
    support::PtyHost rig(
        PLUGIN_PATH,
        [&](std::string_view request) {
            // ADR, the third and fourth characters, picks the device; the other stays silent.
            const bool to_second = request.size() > 4 && request.substr(3, 2) == "02";
            return (to_second ? second : first).answer(request);
        },
        config);
    hostsim::Host& host = rig.host();
    ASSERT_EQ(host.block_count(), 4);
    EXPECT_EQ(host.block(2)->deviceCode, 200);
    EXPECT_EQ(host.first_block_of(1), 2);
    const auto exchanges = host.cycle();

    // Each block walks its cycle once. The blocks of own index 2 ask the stand-ins instead of the
    // read-backs; only the unit-1 blocks' identifier lists and device 100's unit-1 read-backs are
    // refused, by their gates.
    ASSERT_EQ(exchanges.size(), 4u * testkit::kExchangesPerCycle);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(types_of(exchanges, k), cycle_of(host.block(k)->deviceCode)) << "block " << k;
    int gated = 0;
    for (const auto& ex : exchanges) {
        const int code = host.block(ex.block)->deviceCode;
        const int want = result_for(ex, code);
        gated += want == 2 ? 1 : 0;
        EXPECT_EQ(ex.result, want) << "deviceCode " << code << " type " << std::hex << ex.type;
        EXPECT_EQ(ex.request.substr(3, 2), code < 200 ? "01" : "02");
    }
    EXPECT_GT(gated, 0);
    EXPECT_EQ(host.signal(17).value, word_value(100, 17, first.site().settings[0].s17));
    EXPECT_EQ(host.signal(300 + 17).value, word_value(200, 17, 481));
    EXPECT_EQ(host.signal(1).value, word_value(100, 1, first.site().params42.s1));
    EXPECT_EQ(host.signal(300 + 1).value, word_value(200, 1, 4212));
}
