// DRV0960_LOG: where the plug-in's diagnostic lines go. Unset: standard output (and the
// perror-style lines on standard error) as always; "off": nowhere; a path: appended to that file,
// reached through folders no other user can change and without a link in any component, opened
// without blocking, and never handed to a child.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Lithium_Battey.h"
#include "devsim/device_model.h"
#include "diagnostics/diagnostics.h"
#include "support/captured_output.h"
#include "support/scratch_folder.h"
#include "support/unprivileged.h"
#include "testkit/commands.h"
#include "testkit/environment.h"

namespace {

constexpr char kVariable[] = "DRV0960_LOG";  // the setting's name, as the README gives it

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

using support::CapturedOutput;
// A private folder below /tmp: every folder above it is root's, as the log's folders must be,
// wherever the build folder lies.
struct Scratch : support::ScratchFolder {
    Scratch() : ScratchFolder(0700, Root::Tmp) {}
};

// The setting for one test, restored afterwards.
class LogSetting : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kVariable);
        had_ = old != nullptr;
        if (had_) old_ = old;
    }
    void TearDown() override {
        if (had_) {
            setenv(kVariable, old_.c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
        diagnostics::diag_flush();
    }
    static void set(const std::string& value) { setenv(kVariable, value.c_str(), 1); }

    // Both standard streams while f runs.
    template <typename F>
    std::pair<std::string, std::string> console(F f) {
        CapturedOutput out(STDOUT_FILENO, scratch_.path(".stdout"));
        CapturedOutput err(STDERR_FILENO, scratch_.path(".stderr"));
        f();
        return {out.finish(), err.finish()};
    }

    Scratch scratch_;
    bool had_ = false;
    std::string old_;
};

void print_both() {
    diagnostics::diag("CMD_TYPE=%04x\r\n", 0x4042);
    errno = ENOENT;
    diagnostics::diag_error("open");
}

TEST_F(LogSetting, UnsetOrEmptyKeepsStandardOutputAndStandardError) {
    for (const bool empty : {false, true}) {
        if (empty) {
            set("");
        } else {
            unsetenv(kVariable);
        }
        const auto [out, err] = console(print_both);
        EXPECT_EQ(out, "CMD_TYPE=4042\r\n") << "empty: " << empty;
        EXPECT_EQ(err, std::string("open: ") + std::strerror(ENOENT) + "\n") << "empty: " << empty;
    }
}

TEST_F(LogSetting, OffSilencesEveryLineAndKeepsErrnoAndMakesNoFile) {
    set("off");
    const Scratch working;  // the working folder meanwhile: "off" is no file name either
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(working.dir().c_str()), 0);
    const auto [out, err] = console([] {
        print_both();
        EXPECT_EQ(errno, ENOENT);
        diagnostics::diag_flush();
    });
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(working.names(), std::set<std::string>{});
}

TEST_F(LogSetting, APathGetsTheLinesAppendedAndNothingReachesTheConsole) {
    const std::string log = scratch_.path("plugin.log");
    write_file(log, "earlier\n");
    set(log);
    const auto [out, err] = console(print_both);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(log), std::string("earlier\nCMD_TYPE=4042\r\nopen: ") + std::strerror(ENOENT) + "\n");
}

TEST_F(LogSetting, ANewFileIsAnOwnerOnlyDataFileAndItsDescriptorIsNotInheritedAndAppends) {
    const std::string log = scratch_.path("new.log");
    set(log);
    const mode_t umask_before = umask(0);
    diagnostics::diag("x\r\n");
    umask(umask_before);
    struct stat st {};
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << st.st_mode;

    // The plug-in's descriptor of the file: close-on-exec and append-only.
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* e = readdir(fds)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) <= 0 || log != target) continue;
        const auto fd = static_cast<int>(std::strtol(e->d_name, nullptr, 10));
        ++found;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_NE(fcntl(fd, F_GETFL) & O_APPEND, 0);
    }
    closedir(fds);
    EXPECT_EQ(found, 1);
}

// What another local user could place on the way to the log: a link in any component, a folder
// of theirs or one they may write, a file of theirs, a second link to a file elsewhere. Nothing
// is written there and nothing is created; the console stays silent and nothing blocks.
TEST_F(LogSetting, NothingIsWrittenWhereAnotherUserCouldSteerIt) {
    const bool root = geteuid() == 0;
    const uid_t stranger = support::kUnprivilegedId;
    const std::string target = scratch_.path("target");  // a folder a link may lead to
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    write_file(target + "/log", "keep");
    // clang-format off
    struct Case {
        const char* name;
        bool needs_root;
        std::string (*make)(const std::string& at, const std::string& target, uid_t stranger);  // answers the setting
    } cases[] = {
        {"link-to-file", false, [](const std::string& at, const std::string& t, uid_t) {
             EXPECT_EQ(symlink((t + "/log").c_str(), at.c_str()), 0); return at; }},
        {"dangling-link", false, [](const std::string& at, const std::string& t, uid_t) {
             EXPECT_EQ(symlink((t + "/new").c_str(), at.c_str()), 0); return at; }},
        {"linked-folder", false, [](const std::string& at, const std::string& t, uid_t) {
             EXPECT_EQ(symlink(t.c_str(), at.c_str()), 0); return at + "/new"; }},
        {"linked-folder-further-up", false, [](const std::string& at, const std::string& t, uid_t) {
             EXPECT_EQ(symlink(t.c_str(), at.c_str()), 0); EXPECT_EQ(mkdir((t + "/below").c_str(), 0700), 0);
             return at + "/below/new"; }},
        {"others-may-write-the-folder", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); EXPECT_EQ(chmod(at.c_str(), 0777), 0); return at + "/new"; }},
        {"group-may-write-the-folder", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); EXPECT_EQ(chmod(at.c_str(), 0770), 0); return at + "/new"; }},
        {"second-link", false, [](const std::string& at, const std::string& t, uid_t) {
             EXPECT_EQ(link((t + "/log").c_str(), at.c_str()), 0); return at; }},
        {"fifo", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkfifo(at.c_str(), 0600), 0); return at; }},
        {"folder", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); return at; }},
        {"strangers-linked-folder", true, [](const std::string& at, const std::string& t, uid_t who) {
             EXPECT_EQ(symlink(t.c_str(), at.c_str()), 0); EXPECT_EQ(lchown(at.c_str(), who, who), 0); return at + "/new"; }},
        {"strangers-file", true, [](const std::string& at, const std::string&, uid_t who) {
             write_file(at, "keep"); EXPECT_EQ(chown(at.c_str(), who, who), 0); EXPECT_EQ(chmod(at.c_str(), 0666), 0); return at; }},
        {"strangers-folder", true, [](const std::string& at, const std::string&, uid_t who) {
             EXPECT_EQ(mkdir(at.c_str(), 0755), 0); EXPECT_EQ(chown(at.c_str(), who, who), 0); return at + "/new"; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) continue;  // only root can give a file to another user
        const std::string at = scratch_.path(c.name);
        set(c.make(at, target, stranger));
        alarm(10);  // a blocking open ends the program here instead of hanging the suite
        const auto [out, err] = console([] { print_both(); });
        alarm(0);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        struct stat st {};
        if (lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(read_file(at), "keep");
        }
        if (lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            EXPECT_NE(access((at + "/new").c_str(), F_OK), 0);
        }
    }
    EXPECT_EQ(read_file(target + "/log"), "keep");
    EXPECT_NE(access((target + "/new").c_str(), F_OK), 0);
    EXPECT_NE(access((target + "/below/new").c_str(), F_OK), 0);

    // A FIFO that has a reader is opened, but it is no regular file: nothing is written to it.
    const std::string fifo = scratch_.path("read-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    set(fifo);
    diagnostics::diag("into the pipe?\r\n");
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

// The folders the log may live in: the host's own, root's (when the host is root), a sticky one
// that others may write (as /tmp), and the working folder of a relative path.
TEST_F(LogSetting, APrivateOrStickyFolderGetsTheLog) {
    const std::string sticky = scratch_.path("sticky");
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(scratch_.path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch_.path("a/b").c_str(), 0700), 0);
    for (const std::string& log :
         {sticky + "/log", scratch_.path("a/b/log"), scratch_.path("a//b/./log"), "/" + scratch_.path("a/b/log")}) {
        SCOPED_TRACE(log);
        unlink(scratch_.path("a/b/log").c_str());
        set(log);
        diagnostics::diag("kept\n");
        EXPECT_EQ(read_file(log), "kept\n");
    }
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(scratch_.path("a").c_str()), 0);
    set("b/relative.log");
    diagnostics::diag("here\n");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(read_file(scratch_.path("a/b/relative.log")), "here\n");
}

// A line longer than the line buffer is cut at the buffer's end: its beginning is written whole.
TEST_F(LogSetting, ALineLongerThanTheBufferIsCutAtItsEnd) {
    const std::string log = scratch_.path("long.log");
    set(log);
    std::string line(diagnostics::kLogLineSize + 100, 'x');
    for (std::size_t i = 0; i < line.size(); i += 100) line[i] = static_cast<char>('a' + i / 100 % 26);
    diagnostics::diag("%s\n", line.c_str());
    diagnostics::diag("next\n");
    EXPECT_EQ(read_file(log), line.substr(0, diagnostics::kLogLineSize - 1) + "next\n");
}

TEST_F(LogSetting, EachLineGoesWhereTheSettingSaysAtItsTime) {
    const std::string a = scratch_.path("a.log");
    const std::string b = scratch_.path("b.log");
    const auto [out, err] = console([&] {
        set(a);
        diagnostics::diag("1\n");
        set(b);
        diagnostics::diag("2\n");
        set("off");
        diagnostics::diag("3\n");
        unsetenv(kVariable);
        diagnostics::diag("4\n");
        set(a);
        diagnostics::diag("5\n");
    });
    EXPECT_EQ(read_file(a), "1\n5\n");
    EXPECT_EQ(read_file(b), "2\n");
    EXPECT_EQ(out, "4\n");
    EXPECT_EQ(err, "");
}

// A setting changed away (for one line at least) and back opens its file again: a log renamed
// away meanwhile, as logrotate does, is not written on, and a new file takes its place.
TEST_F(LogSetting, ASettingChangedAwayAndBackOpensTheFileAgain) {
    const std::string other = scratch_.path("other.log");
    for (const char* away : {"other", "off", "unset", "empty"}) {
        SCOPED_TRACE(away);
        const std::string log = scratch_.path(std::string("rotated-") + away + ".log");
        const auto [out, err] = console([&] {
            set(log);
            diagnostics::diag("before\n");
            ASSERT_EQ(rename(log.c_str(), (log + ".1").c_str()), 0);
            if (std::string(away) == "other") set(other);
            if (std::string(away) == "off") set("off");
            if (std::string(away) == "unset") unsetenv(kVariable);
            if (std::string(away) == "empty") set("");
            diagnostics::diag("away\n");  // the setting is read on every line
            set(log);
            diagnostics::diag("after\n");
        });
        EXPECT_EQ(read_file(log + ".1"), "before\n");
        EXPECT_EQ(read_file(log), "after\n");
        const bool console = std::string(away) == "unset" || std::string(away) == "empty";
        EXPECT_EQ(out, console ? "away\n" : "");
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(read_file(other), "away\n");
}

// ---- A whole poll cycle of the shared library, as a host drives it --------------------------

struct Plugin {
    void* handle = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    using Send = int (*)(int, DeviceBlock*, PortBuffers*);
    using Analyse = int (*)(DeviceBlock*, PortBuffers*, SerialSettings*, char*);
    Send send = handle ? reinterpret_cast<Send>(dlsym(handle, "CMDSend_0960")) : nullptr;
    Analyse analyse = handle ? reinterpret_cast<Analyse>(dlsym(handle, "DataAnalyse_0960")) : nullptr;
    ~Plugin() {
        if (handle != nullptr) dlclose(handle);
    }
};

struct CycleRun {
    std::string console;               // the process's standard output during the cycle
    std::vector<unsigned char> block;  // the block afterwards, every byte
    std::string messages;              // resultText after each analysis
    std::vector<int> results;
};

CycleRun run_cycle(const Plugin& plugin, const std::string& capture) {
    auto block = std::make_unique<DeviceBlock>();  // zero-filled, as the host must start them
    auto port = std::make_unique<PortBuffers>();
    SerialSettings serial{};
    std::vector<char> text(DRV0960_RESULT_TEXT_SIZE);
    block->deviceCode = 100;
    block->fullPoll = 1;
    devsim::DeviceModel model;
    model.site().clock = devsim::calendar_seconds(2024, 6, 1, 8, 30, 0);
    model.site().clock_running = false;

    CycleRun run;
    CapturedOutput out(STDOUT_FILENO, capture);
    for (int k = 0; k < testkit::kExchangesPerCycle; ++k) {
        run.results.push_back(plugin.send(0, block.get(), port.get()));
        const std::string reply = model.answer(std::string(port->transmitArea, port->transmitLength));
        std::memcpy(port->receiveArea, reply.data(), reply.size());
        port->receiveLength = static_cast<std::uint32_t>(reply.size());
        run.results.push_back(plugin.analyse(block.get(), port.get(), &serial, text.data()));
        run.messages += std::string(text.data()) + "\n";
    }
    run.console = out.finish();
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
    run.block.assign(bytes, bytes + sizeof(DeviceBlock));
    return run;
}

TEST_F(LogSetting, AWholeCycleIsSilentWithOffAndGoesToTheFileWithAPathWithTheSameTable) {
    // The cycle's clock reply runs `date -s`: a stand-in of this test's own comes first on PATH.
    const testkit::StandInDate date;
    ASSERT_TRUE(date.ready());

    Plugin plugin;
    ASSERT_NE(plugin.send, nullptr) << dlerror();
    ASSERT_NE(plugin.analyse, nullptr);

    unsetenv(kVariable);
    const CycleRun unset = run_cycle(plugin, scratch_.path(".cycle-unset"));
    set("off");
    const CycleRun off = run_cycle(plugin, scratch_.path(".cycle-off"));
    const std::string log = scratch_.path("cycle.log");
    set(log);
    const CycleRun to_file = run_cycle(plugin, scratch_.path(".cycle-file"));

    // Every request went out and every reply was taken.
    for (std::size_t i = 0; i < unset.results.size(); i += 2) {
        EXPECT_EQ(unset.results[i], 1) << "exchange " << i / 2;
        EXPECT_EQ(unset.results[i + 1], 1) << "exchange " << i / 2;
    }
    // The console of a host with the setting unset shows the plug-in's lines, one type line per reply.
    std::size_t type_lines = 0;
    for (std::size_t at = unset.console.find("CMD_TYPE="); at != std::string::npos; at = unset.console.find("CMD_TYPE=", at + 1))
        ++type_lines;
    EXPECT_GE(type_lines, static_cast<std::size_t>(testkit::kExchangesPerCycle));

    EXPECT_EQ(off.console, "");
    EXPECT_EQ(to_file.console, "");
    EXPECT_EQ(read_file(log), unset.console);

    for (const CycleRun* other : {&off, &to_file}) {
        EXPECT_EQ(other->results, unset.results);
        EXPECT_EQ(other->messages, unset.messages);
        EXPECT_TRUE(other->block == unset.block) << "the signal table differs";
    }
}

}  // namespace
