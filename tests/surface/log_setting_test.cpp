// DRV0960_LOG: where the plug-in's diagnostic lines go. Unset: standard output (and the
// perror-style lines on standard error) as always; "off": nowhere; a path: appended to that file,
// which is opened without following links, without blocking, and never handed to a child.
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
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Lithium_Battey.h"
#include "devsim/device_model.h"
#include "diagnostics/diagnostics.h"
#include "testkit/commands.h"
#include "testkit/environment.h"

namespace {

constexpr char kVariable[] = "DRV0960_LOG";  // the setting's name, as the README gives it

// A file that is missing or cannot be opened reads as an empty string, so a match with "" does not
// show that the file exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// content is in place for the next one.
void write_file(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// A private folder, removed with what it holds.
struct Scratch {
    std::string dir;
    // EXPECT rather than ASSERT, because ASSERT returns from its function and cannot be used in a
    // constructor.
    Scratch() : dir(testkit::make_folder("drv0960-log")) { EXPECT_FALSE(dir.empty()); }
    ~Scratch() { testkit::remove_tree(dir); }
    std::string path(const char* name) const { return dir + "/" + name; }
};

// Standard output or standard error sent to a file while it lives; finish() answers what came.
class Captured {
public:
    Captured(int fd, std::string file) : fd_(fd), file_(std::move(file)) {
        // Text buffered before the capture began belongs to the real stream, so it leaves before
        // the descriptor is switched.
        flush();
        saved_ = dup(fd_);
        const int f = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // dup2 leaves fd_ without close-on-exec, so a child process started meanwhile writes into
        // the capture too.
        dup2(f, fd_);
        close(f);
    }
    // Flushes while fd_ still leads to the file, then puts the original descriptor back. saved_
    // becomes -1, so a second call, such as the destructor's, restores nothing again and just
    // rereads the file.
    std::string finish() {
        if (saved_ >= 0) {
            flush();
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
        return read_file(file_);
    }
    ~Captured() { finish(); }

private:
    void flush() { std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr); }
    int fd_;
    std::string file_;
    int saved_ = -1;
};

// The setting for one test, restored afterwards.
class LogSetting : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kVariable);
        had_ = old != nullptr;
        // Copied, because the pointer from getenv may not survive the setenv and unsetenv calls of
        // the test.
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
        // A check that fails inside f prints into these captures, so its text turns up in the
        // returned pair and not on the terminal.
        Captured out(STDOUT_FILENO, scratch_.path(".stdout"));
        Captured err(STDERR_FILENO, scratch_.path(".stderr"));
        f();
        return {out.finish(), err.finish()};
    }

    Scratch scratch_;
    bool had_ = false;
    std::string old_;
};

void print_both() {
    diagnostics::diag("CMD_TYPE=%04x\r\n", 0x4042);
    // Set after diag and right before diag_error, so that whatever diag does to errno cannot
    // change the expected text.
    errno = ENOENT;
    diagnostics::diag_error("open");
}

// An empty value counts as unset: both rounds expect the same bytes on the same two streams.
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

TEST_F(LogSetting, OffSilencesEveryLineAndKeepsErrno) {
    set("off");
    const auto [out, err] = console([] {
        print_both();
        // The value print_both set must outlive diag_error even though the line is dropped, since
        // a caller may still look at errno after reporting it.
        EXPECT_EQ(errno, ENOENT);
        diagnostics::diag_flush();
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(LogSetting, APathGetsTheLinesAppendedAndNothingReachesTheConsole) {
    const std::string log = scratch_.path("plugin.log");
    write_file(log, "earlier\n");
    set(log);
    const auto [out, err] = console(print_both);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    // Both kinds of line share the file in the order of the calls, behind the text that was
    // already there, and the CR LF is kept as given.
    EXPECT_EQ(read_file(log), std::string("earlier\nCMD_TYPE=4042\r\nopen: ") + std::strerror(ENOENT) + "\n");
}

TEST_F(LogSetting, ANewFileIsOwnerOnlyAndItsDescriptorIsNotInheritedAndAppends) {
    const std::string log = scratch_.path("new.log");
    set(log);
    diagnostics::diag("x\r\n");
    struct stat st {};
    // lstat does not follow a link, so the regular-file check is about the path itself.
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 077 masks the rights of group and others, and the next check wants owner read and write:
    // mode 0600 passes both, while 0640 leaves 040 here and fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_mode & 0600, 0600u) << std::oct << st.st_mode;

    // The plug-in's descriptor of the file: close-on-exec and append-only.
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* e = readdir(fds)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminator, hence the zeroed buffer and the size less one. The entries
        // "." and ".." are no links, so readlink fails and they are skipped. The kernel reports
        // the resolved path, so this match needs a log path without links in it.
        if (readlink(link.c_str(), target, sizeof target - 1) <= 0 || log != target) continue;
        const int fd = std::atoi(e->d_name);
        ++found;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_NE(fcntl(fd, F_GETFL) & O_APPEND, 0);
    }
    closedir(fds);
    // One descriptor is still open after diag has returned. Zero would also mean that the two flag
    // checks in the loop never ran.
    EXPECT_EQ(found, 1);
}

TEST_F(LogSetting, LinksFifosAndFoldersGetNothingAndNothingBlocks) {
    const std::string target = scratch_.path("target");
    write_file(target, "keep");
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& target);
    } cases[] = {
        {"link-to-file", [](const std::string& p, const std::string& t) { ASSERT_EQ(symlink(t.c_str(), p.c_str()), 0); }},
        {"dangling-link", [](const std::string& p, const std::string& t) { ASSERT_EQ(symlink((t + ".missing").c_str(), p.c_str()), 0); }},
        {"fifo", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::string& p, const std::string&) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        const std::string path = scratch_.path(c.name);
        c.make(path, target);
        set(path);
        // Coming back at all is part of the check: a blocking open of the FIFO for writing would
        // wait for a reader that does not exist. Lines that cannot go to the path are dropped, not
        // sent to the console instead.
        const auto [out, err] = console([] { print_both(); });
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(err, "") << c.name;
    }
    EXPECT_EQ(read_file(target), "keep");
    // Opening the dangling link with O_CREAT and following it would have created this file.
    EXPECT_NE(access((target + ".missing").c_str(), F_OK), 0);

    // A FIFO that has a reader is opened, but it is no regular file: nothing is written to it.
    const std::string fifo = scratch_.path("read-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer. With the reader in place, a
    // non-blocking open for writing succeeds, so the file type has to be checked after opening.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    set(fifo);
    diagnostics::diag("into the pipe?\r\n");
    char byte = 0;
    // Zero means no writer holds the FIFO and -1 that one does but wrote nothing; both pass. A
    // result of 1 would be the first byte of the line.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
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

// ---- A whole poll cycle of the shared library, as a host drives it --------------------------

struct Plugin {
    // Declared first, because members are initialised in this order and both lookups below use it.
    // A failed load leaves all three null. Pass a Plugin by reference: a copy would close the
    // handle a second time.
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
    // Two entries per exchange: the send result at an even index, the analysis result at the odd
    // one after it.
    std::vector<int> results;
};

// Block, buffers and device model are new for each run and the model's clock stands still, so two
// runs can differ only through what the process keeps, such as the log setting. That is what makes
// their blocks comparable byte by byte.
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
    Captured out(STDOUT_FILENO, capture);
    for (int k = 0; k < testkit::kExchangesPerCycle; ++k) {
        run.results.push_back(plugin.send(0, block.get(), port.get()));
        // The request is taken by its length, not up to a zero byte, and the reply goes back the
        // same way: bytes first, then receiveLength.
        const std::string reply = model.answer(std::string(port->transmitArea, port->transmitLength));
        std::memcpy(port->receiveArea, reply.data(), reply.size());
        port->receiveLength = static_cast<std::uint32_t>(reply.size());
        run.results.push_back(plugin.analyse(block.get(), port.get(), &serial, text.data()));
        // The newline keeps exchanges apart, so an empty message still leaves its mark and a text
        // moved to another exchange shows.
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

    // The run with the variable unset is the reference that the other two are measured against.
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
    // Restarting one character further finds the next occurrence; find returns npos when there are
    // no more, which ends the count.
    for (std::size_t at = unset.console.find("CMD_TYPE="); at != std::string::npos; at = unset.console.find("CMD_TYPE=", at + 1))
        ++type_lines;
    EXPECT_GE(type_lines, static_cast<std::size_t>(testkit::kExchangesPerCycle));

    EXPECT_EQ(off.console, "");
    EXPECT_EQ(to_file.console, "");
    // The file would also take diag_error lines, while the reference holds standard output alone.
    // Equality therefore needs a cycle that reports no errors, as well as the same lines in the
    // same order.
    EXPECT_EQ(read_file(log), unset.console);

    for (const CycleRun* other : {&off, &to_file}) {
        EXPECT_EQ(other->results, unset.results);
        EXPECT_EQ(other->messages, unset.messages);
        EXPECT_TRUE(other->block == unset.block) << "the signal table differs";
    }
}

}  // namespace
