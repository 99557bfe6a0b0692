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
//
// The second group of tests replaces files that are still waiting, as writers do when a value
// changes again before the plug-in took the last one, with writer and host processes on one CPU
// (as on a single-core board) and with one or two host processes sharing the folder.

// Folder reads with 64-bit positions also on the 32-bit board: a 32-bit readdir() ends early, as
// at the folder's end, at an entry whose position does not fit (ext4's hashed positions).
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analyser/intake.h"
#include "devsim/device_model.h"
#include "harness/analyse_case.h"
#include "harness/sandbox.h"
#include "harness/send_case.h"
#include "host/exchange_records.h"
#include "scheduler/scheduler.h"
#include "support/host_records.h"
#include "support/captured_output.h"
#include "support/request_folder.h"
#include "testkit/acknowledgements.h"
#include "testkit/configuration_files.h"

namespace {

// ---- What the writer writes --------------------------------------------------------------------

// Files with a command of their own (CID2 and parameter code unique), spread over the table;
// their place in the walk, command and kind are testkit's, by name.
constexpr const char* kStreamNames[] = {"set_local_ip", "set_local_mask",  "set_module_type", "set_operator",
                                        "set_apnname",  "set_radius_port", "set_RoomID",      "set_description",
                                        "set_DEVID5",   "set_scport1",     "set_vpnip2",      "set_vpnpsw2"};
constexpr int kStreamCount = sizeof kStreamNames / sizeof kStreamNames[0];

struct Stream {
    const char* name;
    int row;  // position in the walk over the configuration files (0-based)
    unsigned cid2, code;
    enum { Address, Text, Byte, Port } kind;
    unsigned width;  // text field width
};

// The row of testkit's table of this name, and its place in the walk.
std::pair<const testkit::ConfigurationFile*, int> configuration_file(const std::string& name) {
    const auto& files = testkit::configuration_files();
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].name == name) return {&files[i], static_cast<int>(i)};
    ADD_FAILURE() << name << " is no configuration file";
    return {&files.front(), 0};
}

const std::vector<Stream> kStreams = [] {
    using K = testkit::ValueKind;
    std::vector<Stream> streams;
    for (const char* name : kStreamNames) {
        const auto [f, row] = configuration_file(name);
        const auto kind = f->kind == K::Address                                 ? Stream::Address
                          : f->kind == K::Byte                                  ? Stream::Byte
                          : f->kind == K::PortBits || f->kind == K::PortDivided ? Stream::Port
                                                                                : Stream::Text;
        streams.push_back({name, row, f->cid2, f->code, kind, f->width});
    }
    return streams;
}();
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

using Stdout = support::QuietStdout;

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
            // The writer's end first: once it has ended, the folder holds all it will ever hold.
            if (!writer_done && waitpid(writer, &writer_status, WNOHANG) == writer) writer_done = true;
            const int first_row = first_waiting_row(folder.dir());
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
    EXPECT_EQ(folder.names(), std::set<std::string>{}) << "files left behind";
    EXPECT_TRUE(host.canaries_intact());
    EXPECT_EQ(fuzzing::date_runs() - date_runs_before, clock_replies) << "a clock reply ran another date";
    std::printf("%d exchanges: %d configuration commands, %d set commands, %d polls; %d replies taken (%d clock)\n", exchanges,
                configurations_sent, sets_sent, polls, taken, clock_replies);
}

// ---- Updates renamed over files that are still waiting ------------------------------------------

// The replacing writer's files: one address (every fifth value refused, never the last) and
// texts; their commands are testkit's, by name.
struct UpdatedFile {
    const char* name;
    unsigned cid2, code;
    bool address;
};
constexpr const char* kUpdatedNames[] = {"set_local_ip", "set_RoomID", "set_description", "set_DEVID5", "set_vpnpsw2"};
constexpr int kUpdatedCount = sizeof kUpdatedNames / sizeof kUpdatedNames[0];
const std::vector<UpdatedFile> kUpdated = [] {
    std::vector<UpdatedFile> files;
    for (const char* name : kUpdatedNames) {
        const testkit::ConfigurationFile* f = configuration_file(name).first;
        files.push_back({name, f->cid2, f->code, f->kind == testkit::ValueKind::Address});
    }
    return files;
}();

// Updates in all: 5,000 by default (about a second per test even under emulation, and enough to
// show lost updates by the dozen where a file is removed by name), or DRV0960_CONCURRENT_UPDATES
// (20,000 takes 2 to 6 s per test).
int updates_in_all() {
    const char* asked = std::getenv("DRV0960_CONCURRENT_UPDATES");
    const int n = asked != nullptr ? static_cast<int>(std::strtol(asked, nullptr, 10)) : 5000;
    return n > kUpdatedCount ? n : kUpdatedCount;
}

bool refused(int file, int k, int last) { return kUpdated[file].address && k % 5 == 3 && k != last; }

std::string update_text(int file, int k, int last) {
    if (!kUpdated[file].address) return "u" + std::to_string(k);
    if (refused(file, k, last)) return "300.1.1." + std::to_string(k % 250);
    return "10." + std::to_string(k / 250) + "." + std::to_string(k % 250) + ".1";
}

// What the processes report through one pipe: a sent update (with the host's number) or one that
// the writer's rename replaced before anyone took it.
struct Report {
    enum : std::int32_t { Sent, Replaced } what;
    std::int32_t file, k, host;
};

void report(int fd, const Report& r) {
    if (write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(5);
}

// The value an update's file held, from its content ("info=<text>").
int update_of_content(int file, const std::string& content) {
    const std::string text = content.substr(5, content.find('\n') - 5);
    if (!kUpdated[file].address) return std::stoi(text.substr(1));
    const std::size_t a = text.find('.'), b = text.find('.', a + 1), c = text.find('.', b + 1);
    if (text.substr(0, a) == "300") return -1;  // refused: which one does not matter
    return std::stoi(text.substr(a + 1, b - a - 1)) * 250 + std::stoi(text.substr(b + 1, c - b - 1));
}

// Renames each update into place whether or not the one before was taken. When a file is still
// there it is exchanged atomically with the new one, so the writer learns which update it replaced.
[[noreturn]] void run_replacing_writer(const std::string& dir, int per_file, int out) {
    const int last = per_file - 1;
    for (int k = 0; k < per_file; ++k) {
        for (int f = 0; f < kUpdatedCount; ++f) {
            const std::string final_path = dir + "/" + kUpdated[f].name;
            const std::string temporary = dir + "/.writing-" + kUpdated[f].name;
            const std::string content = "info=" + update_text(f, k, last) + "\n";
            const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) _exit(2);
            close(fd);
            if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0) continue;
            if (errno != EEXIST) _exit(3);
            if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(), RENAME_EXCHANGE) != 0) {
                if (errno != ENOENT) _exit(4);
                // Taken between the two renames: the name is free now.
                if (rename(temporary.c_str(), final_path.c_str()) != 0) _exit(3);
                continue;
            }
            std::string replaced(256, '\0');
            const int back = open(temporary.c_str(), O_RDONLY);
            const ssize_t got = back < 0 ? -1 : ::read(back, replaced.data(), replaced.size());
            if (got <= 0) _exit(6);
            close(back);
            unlink(temporary.c_str());
            const int r = update_of_content(f, replaced.substr(0, static_cast<std::size_t>(got)));
            if (r >= 0) report(out, {Report::Replaced, f, r, -1});
        }
        usleep(static_cast<useconds_t>(k % 7 * 15));
    }
    _exit(0);
}

int updated_file_of_command(unsigned cid2, unsigned code) {
    for (int f = 0; f < kUpdatedCount; ++f)
        if (kUpdated[f].cid2 == cid2 && kUpdated[f].code == code) return f;
    return -1;
}

// The update a configuration command carries, read back from its INFO bytes (after the code).
int update_of_command(int file, const std::string& info) {
    if (kUpdated[file].address) return static_cast<unsigned char>(info[2]) * 250 + static_cast<unsigned char>(info[3]);
    return std::stoi(info.substr(2, info.find('\0') - 2));  // after the code and the "u"
}

// Anything but the writer's temporary files left in the folder: request files or claimed ones.
bool folder_holds_requests(const std::string& dir) {
    bool any = false;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n.rfind(".writing-", 0) != 0) any = true;
        }
        closedir(d);
    }
    return any;
}

// A host process: exchanges until the writer is done and nothing is left to take.
[[noreturn]] void run_host(int host_number, const std::string& done_flag, const std::string& dir, int out) {
    support::HostRecords host(101);
    host.block()->fullPoll = 1;
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    for (long call = 0; call < 50'000'000; ++call) {
        const int result = host.send();
        const std::string request = host.transmitted();
        const unsigned cid1 = static_cast<unsigned>(std::stoul(request.substr(5, 2), nullptr, 16));
        if (result == 66 && cid1 == 0xD5) {
            const unsigned cid2 = static_cast<unsigned>(std::stoul(request.substr(7, 2), nullptr, 16));
            std::string info;
            for (std::size_t p = 13; p + 5 < request.size(); p += 2)
                info.push_back(static_cast<char>(std::stoul(request.substr(p, 2), nullptr, 16)));
            const int f = updated_file_of_command(cid2, static_cast<unsigned char>(info[0]));
            if (f < 0) _exit(7);
            report(out, {Report::Sent, f, update_of_command(f, info), host_number});
        } else if (access(done_flag.c_str(), F_OK) == 0 && !folder_holds_requests(dir)) {
            _exit(0);
        }
    }
    _exit(8);
}

// Every CPU but the first of this process's set taken away while it lives.
class OneCpu {
public:
    OneCpu() {
        CPU_ZERO(&saved_);
        sched_getaffinity(0, sizeof saved_, &saved_);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved_)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu() { sched_setaffinity(0, sizeof saved_, &saved_); }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

void updates_renamed_over_waiting_files(int hosts) {
    support::RequestFolder folder;
    const int per_file = updates_in_all() / kUpdatedCount;
    const std::string done_flag = support::make_scratch_folder() + "/writer-done";
    OneCpu cpu;
    ASSERT_TRUE(cpu.pinned());

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(fds[0]);
        try {
            run_replacing_writer(folder.dir(), per_file, fds[1]);
        } catch (...) {
            _exit(9);
        }
    }
    for (int h = 0; h < hosts; ++h) {
        const pid_t host = fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            close(fds[0]);
            try {
                run_host(h, done_flag, folder.dir(), fds[1]);
            } catch (...) {
                _exit(9);
            }
        }
        children.push_back(host);
    }
    close(fds[1]);

    std::vector<Report> reports;
    bool writer_done = false;
    int writer_status = 0;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            Report r{};
            const ssize_t got = read(fds[0], &r, sizeof r);
            if (got == 0) break;  // every process has ended
            ASSERT_EQ(got, static_cast<ssize_t>(sizeof r));
            reports.push_back(r);
        }
        if (!writer_done && waitpid(writer, &writer_status, WNOHANG) == writer) {
            writer_done = true;
            FILE* done = std::fopen(done_flag.c_str(), "w");
            ASSERT_NE(done, nullptr) << done_flag;
            ASSERT_EQ(std::fclose(done), 0);
        }
    }
    close(fds[0]);
    if (!writer_done) waitpid(writer, &writer_status, 0);
    ASSERT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0) << "the writer failed: status " << writer_status;
    for (const pid_t h : children) {
        int status = 0;
        waitpid(h, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a host process failed";
    }
    support::remove_tree(done_flag.substr(0, done_flag.rfind('/')));

    // What went out is every update that was not replaced by a newer one first, once each, in
    // the order written on every host; and so the last update of each file went out.
    const int last = per_file - 1;
    int replaced_in_all = 0, sent_in_all = 0;
    for (int f = 0; f < kUpdatedCount; ++f) {
        SCOPED_TRACE(kUpdated[f].name);
        std::set<int> replaced, sent, twice;
        std::map<int, int> latest_of_host;
        bool in_order = true;
        for (const Report& r : reports) {
            if (r.file != f) continue;
            if (r.what == Report::Replaced) {
                replaced.insert(r.k);
                continue;
            }
            if (!sent.insert(r.k).second) twice.insert(r.k);
            auto [at, fresh] = latest_of_host.try_emplace(r.host, r.k);
            if (!fresh) {
                in_order = in_order && r.k > at->second;
                at->second = r.k;
            }
        }
        std::set<int> want;
        for (int k = 0; k < per_file; ++k)
            if (!refused(f, k, last) && replaced.count(k) == 0) want.insert(k);
        std::vector<int> lost, unwanted;
        for (const int k : want)
            if (sent.count(k) == 0) lost.push_back(k);
        for (const int k : sent)
            if (want.count(k) == 0) unwanted.push_back(k);
        EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first " << lost.front();
        EXPECT_TRUE(unwanted.empty()) << unwanted.size() << " sent that were replaced or refused, the first " << unwanted.front();
        EXPECT_TRUE(twice.empty()) << twice.size() << " sent twice";
        EXPECT_TRUE(in_order);
        EXPECT_EQ(sent.count(last), 1u) << "the last update did not go out";
        replaced_in_all += static_cast<int>(replaced.size());
        sent_in_all += static_cast<int>(sent.size());
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{}) << "files left behind";
    std::printf("%d updates, %d host process(es) on one CPU: %d sent, %d replaced before they were taken\n", per_file * kUpdatedCount,
                hosts, sent_in_all, replaced_in_all);
}

TEST(ConcurrentRequests, UpdatesRenamedOverWaitingFilesOnOneCpu) { updates_renamed_over_waiting_files(1); }

TEST(ConcurrentRequests, UpdatesRenamedOverWaitingFilesWithTwoHostProcesses) { updates_renamed_over_waiting_files(2); }

}  // namespace
