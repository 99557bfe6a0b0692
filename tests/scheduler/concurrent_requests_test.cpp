// Request files written by another process while the host loop runs, and set-requests raised
// between the calls, against the device model in process.
//
// The writer (a forked child) drops configuration request files as a well-behaved writer does:
// the content complete under a temporary name first, then renamed into place, and only when the
// previous file of that name has been consumed. The host loop meanwhile runs exchange after
// exchange (CMDSend_0960, the device model's answer, DataAnalyse_0960) and raises set-requests
// now and then, one to three at a time. Afterwards:
//   - every file's value reached the device exactly once, in the order written per file name;
//   - every set-request went out exactly once, the first pending one in the walk's order first,
//     and while any was pending no configuration command went out;
//   - a call that sent a configuration command sent the first row of the table among the files
//     that were waiting before the call;
//   - every used file is gone.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analyser/intake.h"
#include "devsim/device_model.h"
#include "harness/analyse_case.h"
#include "harness/sandbox.h"
#include "harness/send_case.h"
#include "host/device_block.h"
#include "scheduler/scheduler.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "testkit/acknowledgements.h"

namespace {

// ---- What the writer writes --------------------------------------------------------------------

// Files with a command of their own (CID2 and parameter code unique), spread over the table.
struct Stream {
    const char* name;
    int row;  // position in the walk over the 61 files (0-based)
    unsigned cid2, code;
    enum { Address, Text, Byte, Port } kind;
    unsigned width;  // text field width
};

constexpr Stream kStreams[] = {
    {"set_local_ip", 0, 0x8B, 0x80, Stream::Address, 0},   {"set_local_mask", 1, 0x8B, 0x81, Stream::Address, 0},
    {"set_module_type", 5, 0x84, 0x9A, Stream::Text, 30},  {"set_operator", 8, 0x84, 0x9D, Stream::Byte, 0},
    {"set_apnname", 13, 0x84, 0x8E, Stream::Text, 20},     {"set_radius_port", 21, 0x8B, 0x85, Stream::Port, 0},
    {"set_RoomID", 25, 0x8D, 0x80, Stream::Text, 30},      {"set_description", 27, 0x8D, 0x82, Stream::Text, 50},
    {"set_DEVID5", 35, 0x8D, 0x8A, Stream::Text, 30},      {"set_scport1", 52, 0x84, 0x81, Stream::Port, 0},
    {"set_vpnip2", 58, 0x84, 0x87, Stream::Address, 0},    {"set_vpnpsw2", 60, 0x84, 0x89, Stream::Text, 20},
};
constexpr int kStreamCount = sizeof kStreams / sizeof kStreams[0];
constexpr int kValuesPerStream = 150;

// The k-th value of a stream: its text in the file and the bytes after the parameter code.
struct Value {
    std::string text;
    std::string bytes;
};

Value value_of(const Stream& s, int k) {
    Value v;
    switch (s.kind) {
        case Stream::Address: {
            const int a = 1 + k / 200, b = k % 200 + 1;
            v.text = "10." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(s.row + 1);
            v.bytes = {10, static_cast<char>(a), static_cast<char>(b), static_cast<char>(s.row + 1)};
            break;
        }
        case Stream::Text:
            v.text = std::string(s.name + 4) + "-" + std::to_string(k);
            v.bytes = v.text.substr(0, s.width) + std::string(s.width - std::min<std::size_t>(v.text.size(), s.width), '\0');
            break;
        case Stream::Byte:
            v.text = std::to_string(k % 4);
            v.bytes = std::string(1, static_cast<char>(k % 4));
            break;
        case Stream::Port: {
            const int port = 1000 + 7 * k;
            v.text = std::to_string(port);
            v.bytes = {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
            break;
        }
    }
    return v;
}

// The writer: one file per stream at a time, each renamed into place once the one before is gone.
[[noreturn]] void run_writer(const std::string& dir) {
    int written[kStreamCount] = {};
    for (int left = kStreamCount * kValuesPerStream; left > 0;) {
        for (int i = 0; i < kStreamCount; ++i) {
            if (written[i] == kValuesPerStream) continue;
            const std::string final_path = dir + "/" + kStreams[i].name;
            struct stat st {};
            if (lstat(final_path.c_str(), &st) == 0 || errno != ENOENT) continue;  // not consumed yet
            const std::string temporary = dir + "/.writing-" + kStreams[i].name;
            const std::string content = "info=" + value_of(kStreams[i], written[i]).text + "\n";
            const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) _exit(2);
            close(fd);
            if (rename(temporary.c_str(), final_path.c_str()) != 0) _exit(3);
            ++written[i];
            --left;
        }
        usleep(200);
    }
    _exit(0);
}

// ---- What the host raises ----------------------------------------------------------------------

struct SetPlan {
    int signal;
    double setpoint;
};

std::vector<SetPlan> planned_set_requests() {
    std::vector<SetPlan> plan;
    for (int round = 0; round < 8; ++round) {
        for (int u = 0; u < 7; ++u) {
            plan.push_back({137 + u, 1.0 + (u + round) % 2});
            plan.push_back({17 + u, 53.5});
            plan.push_back({29 + u, 1234});
            plan.push_back({84 + u, 43});
            plan.push_back({125 + u, 100.0 + round});
        }
        for (const int n : {1, 145, 147, 149, 134, 3, 4}) plan.push_back({n, n == 145 ? 253.0 : 12.0});
    }
    return plan;
}

// The signal a set command's tag names.
int tagged_signal(std::int32_t tag) {
    const std::uint16_t type = host::tag_type(tag);
    const std::uint8_t serial = host::tag_serial(tag);
    if (type == 0x8049) return serial == 0x80 ? 3 : serial == 0x81 ? 4 : -1;
    return testkit::acknowledged_signal(type, serial);
}

int stream_of_name(const std::string& name) {
    for (int i = 0; i < kStreamCount; ++i)
        if (name == kStreams[i].name) return i;
    return -1;
}

int stream_of_command(unsigned cid2, unsigned code) {
    for (int i = 0; i < kStreamCount; ++i)
        if (kStreams[i].cid2 == cid2 && kStreams[i].code == code) return i;
    return -1;
}

// The smallest row among the request files in the folder (temporary names do not count).
int first_waiting_row(const std::string& dir) {
    int first = 1000;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const int s = stream_of_name(e->d_name);
            if (s >= 0 && kStreams[s].row < first) first = kStreams[s].row;
        }
        closedir(d);
    }
    return first;
}

class Stdout {
public:
    Stdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Stdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(ConcurrentRequests, EveryFileAndEverySetRequestReachesTheDeviceExactlyOnceInOrder) {
    // The poll cycle reads the device's clock, and a taken clock reply runs "date -s": a stand-in
    // first on PATH keeps the machine's clock out of it.
    fuzzing::prepare_sandbox();
    const int date_runs_before = fuzzing::date_runs();
    support::RequestFolder folder;
    support::HostRecords host(101);
    host.block()->fullPoll = 1;
    devsim::DeviceModel device;
    const std::vector<SetPlan> plan = planned_set_requests();

    std::fflush(nullptr);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) run_writer(folder.dir());

    std::vector<std::string> failures;  // gathered, reported after the writer is gone
    auto fail = [&failures](std::string what) {
        if (failures.size() < 10) failures.push_back(std::move(what));
    };
    std::size_t raised = 0;
    int exchanges = 0, sets_sent = 0, configurations_sent = 0, polls = 0, taken = 0, clock_replies = 0;
    bool writer_done = false;
    int writer_status = 0;
    {
        Stdout quiet;
        constexpr int kMaxExchanges = 40000;
        for (; exchanges < kMaxExchanges; ++exchanges) {
            // Now and then the host raises one to three set-requests, setpoint first.
            if (exchanges % 3 == 0) {
                for (int k = 0; k < 1 + exchanges % 3 && raised < plan.size(); ++k) {
                    SignalRecord& s = host::signal(host.block(), plan[raised].signal);
                    if (s.setRequest == 1) break;
                    s.setpoint = plan[raised].setpoint;
                    s.setRequest = 1;
                    ++raised;
                }
            }
            std::vector<int> pending;
            for (const int n : fuzzing::set_request_signals())
                if (host::signal(host.block(), n).setRequest == 1) pending.push_back(n);
            const int first_row = first_waiting_row(folder.dir());
            if (!writer_done && waitpid(writer, &writer_status, WNOHANG) == writer) writer_done = true;
            if (writer_done && pending.empty() && raised == plan.size() && first_row == 1000) break;

            const int result = host.send();
            const std::string request = host.transmitted();
            const unsigned cid1 = static_cast<unsigned>(std::stoul(request.substr(5, 2), nullptr, 16));
            if (!pending.empty()) {
                const int taken_signal = tagged_signal(host.block()->commandTag);
                if (result != 66 || taken_signal != pending.front())
                    fail("call " + std::to_string(exchanges) + ": signal " + std::to_string(pending.front()) +
                         " was first in line, the call sent signal " + std::to_string(taken_signal));
                for (std::size_t i = 1; i < pending.size(); ++i)
                    if (host::signal(host.block(), pending[i]).setRequest != 1) fail("a later set-request was taken too");
                ++sets_sent;
            } else if (result == 66 && cid1 == 0xD5) {
                const unsigned cid2 = static_cast<unsigned>(std::stoul(request.substr(7, 2), nullptr, 16));
                const int s = stream_of_command(cid2, host::tag_serial(host.block()->commandTag));
                if (s < 0 || kStreams[s].row > first_row)
                    fail("call " + std::to_string(exchanges) + " sent a row behind one that was waiting");
                ++configurations_sent;
            } else if (result == 1) {
                ++polls;
            } else {
                fail("call " + std::to_string(exchanges) + ": unexpected result " + std::to_string(result));
            }

            const std::string reply = device.answer(request);
            host.receive(reply);
            if (host.analyse() == 1) {
                ++taken;
                if (host::tag_type(host.block()->commandTag) == 0x404D) ++clock_replies;
            }
        }
    }
    if (!writer_done) {
        kill(writer, SIGKILL);
        waitpid(writer, &writer_status, 0);
        FAIL() << "the writer did not finish within the exchanges allowed: files were not consumed";
    }
    ASSERT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0) << "the writer failed";
    for (const std::string& f : failures) ADD_FAILURE() << f;

    // What the device received: per file name the values in the order written, each once.
    std::vector<std::vector<std::string>> got(kStreamCount);
    int set_commands = 0;
    for (const devsim::Received& r : device.received()) {
        if (r.cid1 == 0xD5 && (r.cid2 == 0x84 || r.cid2 == 0x8B || r.cid2 == 0x8D)) {
            const int s = r.info.empty() ? -1 : stream_of_command(r.cid2, static_cast<unsigned char>(r.info[0]));
            ASSERT_GE(s, 0) << "a configuration command nobody asked for";
            got[s].push_back(r.info.substr(1));
        } else if ((r.cid1 == 0xD8 && (r.cid2 == 0x49 || r.cid2 == 0x83)) || ((r.cid1 == 0x42 || r.cid1 == 0x46) && r.cid2 == 0x49)) {
            ++set_commands;
        }
    }
    for (int s = 0; s < kStreamCount; ++s) {
        std::vector<std::string> want;
        for (int k = 0; k < kValuesPerStream; ++k) want.push_back(value_of(kStreams[s], k).bytes);
        EXPECT_EQ(got[s], want) << kStreams[s].name;
    }
    EXPECT_EQ(configurations_sent, kStreamCount * kValuesPerStream);
    EXPECT_EQ(sets_sent, static_cast<int>(plan.size()));
    EXPECT_EQ(set_commands, static_cast<int>(plan.size()));
    EXPECT_EQ(raised, plan.size());
    EXPECT_TRUE(folder.names().empty()) << "files left behind";
    EXPECT_TRUE(host.canaries_intact());
    EXPECT_EQ(fuzzing::date_runs() - date_runs_before, clock_replies) << "a clock reply ran another date";
    std::printf("%d exchanges: %d configuration commands, %d set commands, %d polls; %d replies taken (%d clock)\n",
                exchanges, configurations_sent, sets_sent, polls, taken, clock_replies);
}

}  // namespace
