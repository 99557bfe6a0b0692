// DRV0960_LOG: where the plug-in's diagnostic lines go. Unset: standard output (and the
// perror-style lines on standard error) as always; "off": nowhere; a path: appended to that file,
// reached through folders no other user can change and without a link in any component, opened
// without blocking, and never handed to a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Lithium_Battey.h"
#include "devsim/device_model.h"
#include "diagnostics/diagnostics.h"
#include "platform/file_status.h"
#include "platform/private_path.h"
#include "support/captured_output.h"
#include "support/descriptors.h"
#include "support/scratch_folder.h"
#include "support/unprivileged.h"
#include "testkit/commands.h"
#include "testkit/environment.h"

namespace {
// The planned results of the next writes to descriptors other than the standard ones (the log's):
// a byte count to take at most (a write cut short) or -errno (a failed write). Empty: as the
// kernel does them.
std::deque<long> g_planned_writes;
}  // namespace

// Closes of a descriptor that was not open, counted while a test watches: a walk that closes a
// number twice may close another thread's file.
bool g_watch_closes = false;
int g_bad_closes = 0;

extern "C" int close(int fd) {
    const long r = syscall(SYS_close, fd);
    if (r != 0 && errno == EBADF && g_watch_closes) ++g_bad_closes;
    return static_cast<int>(r);
}

// Names opened from the working folder or by their whole name (AT_FDCWD), noted while a test
// watches: the walk to the log opens its first folder below "/" by its whole name.
bool g_watch_opens = false;
std::vector<std::string> g_whole_name_opens;

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const auto mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
    if (g_watch_opens && folder == AT_FDCWD) g_whole_name_opens.emplace_back(path);
    return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

// While set, no file system can be told: fstatfs fails as on an I/O error.
bool g_untold_file_systems = false;
// While set, every file lies on a file system of this type, as fstatfs answers for it: for the
// pseudo file systems this kernel lacks and cannot mount.
long g_answered_file_system = 0;

extern "C" int fstatfs(int fd, struct statfs* out) {
    if (g_untold_file_systems) {
        errno = EIO;
        return -1;
    }
    const auto r = static_cast<int>(syscall(SYS_fstatfs, fd, out));
    if (r == 0 && g_answered_file_system != 0) out->f_type = g_answered_file_system;
    return r;
}

// The plug-in's writes (not stdio's), counted while a test watches.
bool g_watch_writes = false;
int g_writes = 0;

// The plug-in's code is linked into this program, so its writes come here first.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    if (g_watch_writes) ++g_writes;
    if (fd > STDERR_FILENO && !g_planned_writes.empty()) {
        const long plan = g_planned_writes.front();
        g_planned_writes.pop_front();
        if (plan < 0) {
            errno = static_cast<int>(-plan);
            return -1;
        }
        count = std::min(count, static_cast<size_t>(plan));
    }
    return syscall(SYS_write, fd, buffer, count);
}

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

using support::write_file;

// A copy of a text that ends where readable memory ends: a read past its terminating 0 faults.
class AtPageEnd {
public:
    explicit AtPageEnd(const std::string& text) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pages_ = (text.size() + 1 + page_ - 1) / page_ + 1;
        void* at = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        base_ = static_cast<char*>(at);
        mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
        text_ = base_ + (pages_ - 1) * page_ - text.size() - 1;
        std::memcpy(text_, text.c_str(), text.size() + 1);
    }
    ~AtPageEnd() {
        if (base_ != nullptr) munmap(base_, pages_ * page_);
    }
    AtPageEnd(const AtPageEnd&) = delete;
    AtPageEnd& operator=(const AtPageEnd&) = delete;
    const char* c_str() const { return text_; }

private:
    std::size_t page_ = 0, pages_ = 0;
    char* base_ = nullptr;
    char* text_ = nullptr;
};

using support::CapturedOutput;
using support::open_descriptors;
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
        set("off");  // a file an earlier test of this process left open is given back
        diagnostics::diag("%s", "");
        unsetenv(kVariable);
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

TEST_F(LogSetting, OffSilencesEveryLineAndKeepsErrnoAndMakesNoFile) {
    set("off");
    const Scratch working;  // the working folder meanwhile: "off" is no file name either
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(working.dir().c_str()), 0);
    int errno_after = 0;
    const auto [out, err] = console([&] {
        g_writes = 0;
        g_watch_writes = true;
        print_both();
        diagnostics::line<"OWNID=%d\r\n">(1);
        errno_after = errno;
        diagnostics::diag_flush();
        g_watch_writes = false;
    });
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(g_writes, 0);  // not even one that fails
    EXPECT_EQ(errno_after, ENOENT);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(working.names(), std::set<std::string>{});
}

TEST_F(LogSetting, APathGetsTheLinesAppendedAndNothingReachesTheConsole) {
    const std::string log = scratch_.path("plugin.log");
    write_file(log, "earlier\n");
    // The setting's entry ends where readable memory ends: it is read to its end, not a byte further.
    struct EntryAtPageEnd {
        const AtPageEnd entry;
        explicit EntryAtPageEnd(const std::string& text) : entry(text) { putenv(const_cast<char*>(entry.c_str())); }
        ~EntryAtPageEnd() { unsetenv(kVariable); }  // before its memory goes
        EntryAtPageEnd(const EntryAtPageEnd&) = delete;
        EntryAtPageEnd& operator=(const EntryAtPageEnd&) = delete;
    } setting(std::string(kVariable) + "=" + log);
    ASSERT_NE(setting.entry.c_str(), nullptr);
    const auto [out, err] = console(print_both);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(log), std::string("earlier\nCMD_TYPE=4042\r\nopen: ") + std::strerror(ENOENT) + "\n");
}

// Inside an exchange call the console lines are held and written when it ends, yet they reach
// the console in the order they were made, among perror's lines on standard error, lines the C
// library formats, and a line longer than the call's buffer. Standard output is line-buffered
// meanwhile, as on a terminal: fully buffered, stdio itself would let perror's line pass.
TEST_F(LogSetting, LinesOfAnExchangeCallKeepTheirOrderOnTheConsole) {
    const std::string both = scratch_.path(".both");
    const int file = open(both.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
    ASSERT_EQ(dup2(file, STDERR_FILENO), STDERR_FILENO);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const std::string longest(diagnostics::kLogLineSize + 10, 'L');
    {
        const diagnostics::ExchangeCall call;
        diagnostics::diag("first\r\n");
        diagnostics::line<"OWNID=%d\r\n">(1);
        errno = ENOENT;
        diagnostics::diag_error("open");
        diagnostics::line<"CMD_TYPE=%04x\r\n">(0xD58Cu);
        diagnostics::diag("SET time_read=%f===\r\n", 1.5);
        diagnostics::line<"so DataOut :%s\r\n">(longest.c_str());
        diagnostics::diag("%s\r\n", longest.c_str());
        diagnostics::line<"MY_OWN_ID:%d\r\n">(-1);
    }
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    close(file);
    EXPECT_EQ(read_file(both), "first\r\nOWNID=1\r\nopen: " + std::string(std::strerror(ENOENT)) +
                                   "\nCMD_TYPE=d58c\r\nSET time_read=1.500000===\r\nso DataOut :" + longest + "\r\n" + longest +
                                   "\r\nMY_OWN_ID:-1\r\n");
}

// An exchange call hands its console lines to standard output in one write, however they came:
// empty lines among them, a line (formatted or a pattern's) that fills the buffer to its last
// byte, a single character. A line one byte too long for what is left writes the held lines
// first; a line outside a call goes at once. Standard output is unbuffered meanwhile, so that
// each hand-over to stdio is a write, and a pipe in packet mode, so that each write is read back
// as one packet.
TEST_F(LogSetting, AnExchangeCallsConsoleLinesGoOutInOneWriteUntilTheBufferIsFull) {
    const std::string most(diagnostics::kLogLineSize - 12, 'M');  // 12 bytes of the buffer left
    // The largest unsigned long as the board and this machine write it (32 or 64 bits).
    const std::string ulong_max = std::to_string(ULONG_MAX);
    char hex[2 * sizeof(unsigned long) + 1];
    std::snprintf(hex, sizeof hex, "%lx", ULONG_MAX);
    const std::string ulong_max_hex = hex;
    const std::string ten(10, 't'), eleven(11, 'e'), nine(9, 'n');
    struct Case {
        const char* what;
        void (*lines)(const std::string& most, const std::string& text);
        const std::string* text;
        std::vector<std::string> writes;  // what each write of the call carries
    } cases[] = {
        {"empty lines among others",
         [](const std::string&, const std::string&) {
             diagnostics::diag("a\r\n");
             diagnostics::line<"">();
             diagnostics::line<"%s">("");
             diagnostics::diag("%s", "");
             diagnostics::line<"b%d\r\n">(2);
         },
         nullptr,
         {"a\r\nb2\r\n"}},
        {"a pattern's line fills the buffer",
         [](const std::string& m, const std::string& t) {
             diagnostics::diag("%s", m.c_str());
             diagnostics::line<"%s\r\n">(t.c_str());
         },
         &ten,
         {most + ten + "\r\n"}},
        {"a pattern's line one byte too long",
         [](const std::string& m, const std::string& t) {
             diagnostics::diag("%s", m.c_str());
             diagnostics::line<"%s\r\n">(t.c_str());
         },
         &eleven,
         {most, eleven + "\r\n"}},
        {"a formatted line fills the buffer but its terminator",
         [](const std::string& m, const std::string& t) {
             diagnostics::line<"%s">(m.c_str());
             diagnostics::diag("%s\r\n", t.c_str());
         },
         &nine,
         {most + nine + "\r\n"}},
        {"a formatted line one byte too long",
         [](const std::string& m, const std::string& t) {
             diagnostics::line<"%s">(m.c_str());
             diagnostics::diag("%s\r\n", t.c_str());
         },
         &ten,
         {most, ten + "\r\n"}},
        // A number's room is its longest: the most negative int, the largest unsigned long.
        {"the longest int fills the buffer",
         [](const std::string&, const std::string&) {
             diagnostics::diag("%s", std::string(diagnostics::kLogLineSize - 11, 'M').c_str());
             diagnostics::line<"%d">(INT_MIN);
         },
         nullptr,
         {std::string(diagnostics::kLogLineSize - 11, 'M') + "-2147483648"}},
        {"the longest unsigned long fills the buffer",
         [](const std::string&, const std::string& digits) {
             diagnostics::diag("%s", std::string(diagnostics::kLogLineSize - digits.size(), 'M').c_str());
             diagnostics::line<"%lu">(ULONG_MAX);
         },
         &ulong_max,
         {std::string(diagnostics::kLogLineSize - ulong_max.size(), 'M') + ulong_max}},
        {"an unsigned long past the buffer",
         [](const std::string&, const std::string& digits) {
             diagnostics::diag("%s", std::string(diagnostics::kLogLineSize - digits.size() + 1, 'M').c_str());
             diagnostics::line<"%lu">(ULONG_MAX);
         },
         &ulong_max,
         {std::string(diagnostics::kLogLineSize - ulong_max.size() + 1, 'M'), ulong_max}},
        {"a hexadecimal unsigned long past the buffer",
         [](const std::string&, const std::string& digits) {
             diagnostics::diag("%s", std::string(diagnostics::kLogLineSize - digits.size() + 1, 'M').c_str());
             diagnostics::line<"%lx">(ULONG_MAX);
         },
         &ulong_max_hex,
         {std::string(diagnostics::kLogLineSize - ulong_max_hex.size() + 1, 'M'), ulong_max_hex}},
        {"one character", [](const std::string&, const std::string&) { diagnostics::diag("x"); }, nullptr, {"x"}},
        {"flushed within the call (as before the date program)",
         [](const std::string&, const std::string&) {
             diagnostics::diag("a\r\n");
             diagnostics::diag_flush();
             diagnostics::line<"b\r\n">();
         },
         nullptr,
         {"a\r\n", "b\r\n"}},
    };
    const std::string none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& text = c.text != nullptr ? *c.text : none;
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        int packets[2] = {-1, -1};
        ASSERT_EQ(pipe2(packets, O_DIRECT | O_CLOEXEC), 0);
        const int saved_out = dup(STDOUT_FILENO);
        ASSERT_EQ(dup2(packets[1], STDOUT_FILENO), STDOUT_FILENO);
        diagnostics::line<"before %d\r\n">(0);
        {
            const diagnostics::ExchangeCall call;
            c.lines(most, text);
        }
        std::fflush(stdout);
        dup2(saved_out, STDOUT_FILENO);
        close(saved_out);
        close(packets[1]);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        std::vector<std::string> writes;
        char packet[PIPE_BUF];
        for (ssize_t n = 0; (n = read(packets[0], packet, sizeof packet)) > 0;) writes.emplace_back(packet, static_cast<std::size_t>(n));
        close(packets[0]);
        std::vector<std::string> wanted{"before 0\r\n"};
        wanted.insert(wanted.end(), c.writes.begin(), c.writes.end());
        EXPECT_EQ(writes, wanted);
    }
}

// A failed call's line names the failure the caller met, not one that writing the lines held
// before it met (standard output on a full device here).
TEST_F(LogSetting, AFailedCallsLineNamesItsOwnFailureAfterTheHeldLinesFailed) {
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const int saved_out = dup(STDOUT_FILENO);
    ASSERT_EQ(dup2(full, STDOUT_FILENO), STDOUT_FILENO);
    CapturedOutput captured(STDERR_FILENO, scratch_.path(".stderr"));
    {
        const diagnostics::ExchangeCall call;
        diagnostics::diag("held\r\n");
        errno = ENOENT;
        diagnostics::diag_error("open");
    }
    const std::string err = captured.finish();
    dup2(saved_out, STDOUT_FILENO);
    close(saved_out);
    close(full);
    std::clearerr(stdout);
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    EXPECT_EQ(err, std::string("open: ") + std::strerror(ENOENT) + "\n");
}

// A failed call's line in the file is the one perror writes on the console, with a name, an
// empty name or none.
TEST_F(LogSetting, AFailedCallReadsInTheFileAsOnTheConsole) {
    for (const char* what : {"open", "x", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(what == nullptr ? "(null)" : what);
        unsetenv(kVariable);
        const auto [out, err] = console([what] {
            errno = ENOENT;
            diagnostics::diag_error(what);
        });
        const std::string log = scratch_.path(std::string("failed-") + (what == nullptr ? "null" : what) + ".log");
        set(log);
        errno = ENOENT;
        diagnostics::diag_error(what);
        EXPECT_EQ(read_file(log), err);
        EXPECT_EQ(out, "");
    }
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
        // Paths that open nothing whoever made them: the walk still gives back every descriptor.
        {"missing-folder", false, [](const std::string& at, const std::string&, uid_t) { return at + "/none/new"; }},
        {"ends-in-a-slash", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); return at + "/"; }},
        {"a-name-past-the-longest", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); return at + "/" + std::string(NAME_MAX + 1, 'n') + "/new"; }},
        {"a-name-two-past-the-longest", false, [](const std::string& at, const std::string&, uid_t) {
             EXPECT_EQ(mkdir(at.c_str(), 0700), 0); return at + "/" + std::string(NAME_MAX + 2, 'n') + "/new"; }},
        {"the-root-folder", false, [](const std::string&, const std::string&, uid_t) { return std::string("/"); }},
        {"the-root-folder-twice", false, [](const std::string&, const std::string&, uid_t) { return std::string("//"); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) continue;  // only root can give a file to another user
        const std::string at = scratch_.path(c.name);
        const std::string setting = c.make(at, target, stranger);
        set(setting);
        const std::set<int> before = open_descriptors();
        alarm(10);  // a blocking open ends the program here instead of hanging the suite
        g_bad_closes = 0;
        g_watch_closes = true;
        const auto [out, err] = console([] { print_both(); });
        const AtPageEnd exact(setting);  // the setting is read to its end, not a byte further
        ASSERT_NE(exact.c_str(), nullptr);
        const int fd = platform::open_private_file(exact.c_str(), platform::kOwnerDataOnly);
        g_watch_closes = false;
        alarm(0);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(g_bad_closes, 0);  // no descriptor closed twice, none that was never opened
        if (fd >= 0) close(fd);
        EXPECT_EQ(open_descriptors(), before);  // none left open, none of the process's closed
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

    // A relative path from a working folder that others may write.
    const std::string shared = scratch_.path("shared-working-folder");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(shared.c_str()), 0);
    const std::set<int> before = open_descriptors();
    g_bad_closes = 0;
    g_watch_closes = true;
    const int relative = platform::open_private_file("new", platform::kOwnerDataOnly);
    g_watch_closes = false;
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(relative, -1);
    if (relative >= 0) close(relative);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(g_bad_closes, 0);
    EXPECT_NE(access((shared + "/new").c_str(), F_OK), 0);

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

// The name of this process as the kernel shows it.
std::string own_name() { return read_file("/proc/self/comm"); }

// The mount points of the file systems of a type, as this process sees them.
std::vector<std::string> mounts_of(const std::string& type) {
    std::ifstream mounts("/proc/self/mounts");
    std::vector<std::string> found;
    std::string device, point, fs, rest;
    while (mounts >> device >> point >> fs && std::getline(mounts, rest)) {
        if (fs == type) found.push_back(point);
    }
    return found;
}

// Files of the kernel's pseudo file systems are root's, in folders of root's, and regular files:
// only their file system tells them apart. None becomes the log, though the file itself could be
// opened for writing (checked first, so that each row shows the file system's refusal); the
// files of data file systems beside them still do.
TEST_F(LogSetting, NoFileOfAPseudoFileSystemBecomesTheLog) {
    const bool root = geteuid() == 0;
    struct Case {
        std::string what;
        std::string path;
        bool needs_root;  // only root may open it for writing at all
    };
    std::vector<Case> cases = {
        {"procfs, this process's name", "/proc/" + std::to_string(getpid()) + "/comm", false},
        {"procfs, the same through self", "/proc/self/comm", false},
        {"procfs, a kernel setting", "/proc/sys/kernel/hostname", true},
        {"sysfs, a kernel setting", "/sys/kernel/profiling", true},
    };
    for (const char* type : {"cgroup", "cgroup2"}) {  // where this machine has them
        for (const std::string& point : mounts_of(type)) cases.push_back({type, point + "/cgroup.procs", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.path);
        if (c.needs_root && !root) continue;
        const int writable = open(c.path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writable, 0) << std::strerror(errno);  // nothing is written through it
        close(writable);
        const int fd = platform::open_private_file(c.path.c_str(), platform::kOwnerDataOnly);
        EXPECT_EQ(fd, -1);
        if (fd >= 0) close(fd);
    }

    // A log set to this process's name in procfs: nothing is written, the process keeps its name.
    const std::string name = own_name();
    ASSERT_FALSE(name.empty());
    set("/proc/" + std::to_string(getpid()) + "/comm");
    const auto [out, err] = console([] {
        print_both();
        diagnostics::diag("renamed\n");
    });
    EXPECT_EQ(own_name(), name);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    // A file whose file system cannot be told is taken for one of the kernel's: nothing is written.
    const std::string untold = scratch_.path("untold.log");
    set(untold);
    g_untold_file_systems = true;
    diagnostics::diag("dropped\n");
    g_untold_file_systems = false;
    set("off");
    diagnostics::diag("%s", "");
    EXPECT_EQ(read_file(untold), "");

    // configfs, which kernels built without it (as this one) cannot mount: a file that fstatfs
    // says lies there (its magic number from the kernel's sources) is refused as well.
    const std::string configfs = scratch_.path("configfs.log");
    set(configfs);
    g_answered_file_system = 0x62656570;
    diagnostics::diag("dropped\n");
    g_answered_file_system = 0;
    set("off");
    diagnostics::diag("%s", "");
    EXPECT_EQ(read_file(configfs), "");

    // Data file systems: the scratch folder's and the shared memory folder's (tmpfs).
    const std::string shm = "/dev/shm/drv0960-log-" + std::to_string(getpid());
    for (const std::string& log : {scratch_.path("data.log"), shm}) {
        SCOPED_TRACE(log);
        set(log);
        diagnostics::diag("kept\n");
        EXPECT_EQ(read_file(log), "kept\n");
        unlink(log.c_str());
    }
}

// The other pseudo file systems this kernel has, each mounted in a mount namespace of a child's
// own (the machine's mounts stay as they are): a file in each, new or one that opens for writing,
// never becomes the log. Only root may mount them.
TEST_F(LogSetting, NoFileOfAnotherPseudoFileSystemBecomesTheLog) {
    if (geteuid() != 0) return;  // mounting needs root; the rows above run for every user
    const std::string filesystems = read_file("/proc/filesystems");
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // no assertions here: each line says what became of one file system
        close(answer[0]);
        FILE* out = fdopen(answer[1], "w");
        if (out == nullptr || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(1);
        for (const char* type : {"mqueue", "debugfs", "tracefs", "securityfs", "binfmt_misc", "bpf", "pstore", "fusectl", "configfs",
                                 "efivarfs", "selinuxfs", "smackfs"}) {
            if (filesystems.find(std::string("\t") + type + "\n") == std::string::npos) continue;
            const std::string at = scratch_.path(std::string("mounted-") + type);
            if (mkdir(at.c_str(), 0700) != 0 || mount(type, at.c_str(), type, 0, nullptr) != 0) {
                std::fprintf(out, "%s: not mounted\n", type);
                continue;
            }
            // The file system itself, told by its top folder, also where it holds no file to write.
            const int top = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            std::fprintf(out, "%s: %s\n", type, top >= 0 && platform::on_pseudo_file_system(top) ? "told" : "TAKEN FOR DATA");
            if (top >= 0) close(top);
            // A new name where the file system makes files, else the first file that opens for writing.
            std::string file;
            const int probe = open((at + "/probe").c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
            if (probe >= 0) {
                close(probe);
                unlink((at + "/probe").c_str());
                file = at + "/log";
            } else if (DIR* d = opendir(at.c_str())) {
                std::set<std::string> names;
                while (const dirent* e = readdir(d)) names.insert(e->d_name);
                closedir(d);
                for (const std::string& name : names) {
                    struct stat st {};
                    if (lstat((at + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                    const int fd = open((at + "/" + name).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0) continue;
                    close(fd);
                    file = at + "/" + name;
                    break;
                }
            }
            if (file.empty()) {
                std::fprintf(out, "%s: no file to write\n", type);
            } else {
                const int fd = platform::open_private_file(file.c_str(), platform::kOwnerDataOnly);
                std::fprintf(out, "%s: %s %s\n", type, fd < 0 ? "refused" : "OPENED", file.c_str());
                if (fd >= 0) close(fd);
            }
            umount2(at.c_str(), MNT_DETACH);
        }
        _exit(std::fclose(out) == 0 ? 0 : 1);
    }
    close(answer[1]);
    std::string lines;
    char buffer[512];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(n));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not make a mount namespace of its own";
    SCOPED_TRACE(lines);
    EXPECT_EQ(lines.find("OPENED"), std::string::npos);
    EXPECT_EQ(lines.find("TAKEN FOR DATA"), std::string::npos);
    // Where the kernel has them, these always hold a file to try (a locked-down kernel opens no
    // debugfs file for writing): each was tried and refused.
    for (const char* type : {"mqueue", "tracefs"}) {
        if (filesystems.find(std::string("\t") + type + "\n") != std::string::npos) {
            EXPECT_NE(lines.find(std::string(type) + ": refused"), std::string::npos) << type;
        }
    }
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
        g_whole_name_opens.clear();
        g_watch_opens = true;
        diagnostics::diag("kept\n");
        g_watch_opens = false;
        EXPECT_EQ(read_file(log), "kept\n");
        // Only the first folder below "/" goes by its whole name, however many slashes lead to it
        // (an emulator that maps the guest's "/" maps whole names only); the rest go one by one.
        const std::string& dir = scratch_.dir();
        EXPECT_EQ(g_whole_name_opens, std::vector<std::string>{dir.substr(0, dir.find('/', 1))});
    }
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(scratch_.path("a").c_str()), 0);
    set("b/relative.log");
    diagnostics::diag("here\n");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(read_file(scratch_.path("a/b/relative.log")), "here\n");
}

// The longest folder names (below the working folder, and below "/" where the first name keeps
// its "/"), a file name of one character, each with descriptor 0 open and closed (the walk's
// descriptors then start at 0): the log is written all the same, and nothing is left open.
TEST_F(LogSetting, LongestNamesAndDescriptorZeroClosedStillGetTheLog) {
    const std::string longest(NAME_MAX, 'n');
    ASSERT_EQ(mkdir(scratch_.path(longest).c_str(), 0700), 0);
    struct Case {
        std::string setting, file, working;  // working: the working folder meanwhile ("": unchanged)
    };
    std::vector<Case> cases = {{scratch_.path(longest + "/x"), scratch_.path(longest + "/x"), ""},
                               {longest + "/x", scratch_.path(longest + "/x"), scratch_.dir()}};
    std::string top;  // a folder of the longest name directly below "/": only root may make it
    if (geteuid() == 0) {
        top = "/drv0960-log-" + std::to_string(getpid()) + "-";
        top += std::string(NAME_MAX + 1 - top.size(), 'r');
        ASSERT_EQ(mkdir(top.c_str(), 0700), 0) << std::strerror(errno);
        cases.push_back({top + "/log", top + "/log", ""});
    }
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    for (const Case& c : cases) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(c.setting.substr(0, 60) + (closed ? ", descriptor 0 closed" : ""));
            if (!c.working.empty()) {
                ASSERT_EQ(chdir(c.working.c_str()), 0);
            }
            const std::set<int> before = open_descriptors();
            const int saved = closed ? dup(STDIN_FILENO) : -1;
            if (closed) close(STDIN_FILENO);
            set(c.setting);
            diagnostics::diag("kept\n");
            set("off");  // the log's descriptor goes before descriptor 0 comes back
            diagnostics::diag("dropped\n");
            const bool zero_free = fcntl(STDIN_FILENO, F_GETFD) == -1;  // the log had it, if anything did
            if (closed) {
                dup2(saved, STDIN_FILENO);
                close(saved);
            }
            ASSERT_EQ(chdir(previous), 0);
            EXPECT_EQ(read_file(c.file), "kept\n");
            EXPECT_EQ(open_descriptors(), before);
            EXPECT_EQ(zero_free, closed);
            unlink(c.file.c_str());
        }
    }
    if (!top.empty()) {
        EXPECT_EQ(rmdir(top.c_str()), 0);
    }
}

// A host that is not root: root's folders on the way and its own folder and file are trusted.
TEST_F(LogSetting, AHostThatIsNotRootWritesInItsOwnFolder) {
    const support::ScratchFolder shared(0755, support::ScratchFolder::Root::Tmp);  // reachable by that user
    const std::string own = shared.path("own");
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(own.c_str(), support::kUnprivilegedId, support::kUnprivilegedId), 0);
    }
    const std::string log = own + "/log";
    const support::UnprivilegedRun run = support::as_unprivileged([&] {
        const int fd = platform::open_private_file(log.c_str(), platform::kOwnerDataOnly);
        if (fd < 0) return std::string("refused");
        close(fd);
        return std::string("opened");
    });
    ASSERT_TRUE(run.ran) << run.why_not;
    EXPECT_EQ(run.answer, "opened");
}

// A setting as long as a path may be names its file (the walk goes one folder at a time, so no
// single call meets the whole path); one character longer names none, and nothing is written.
TEST_F(LogSetting, ASettingOfTheLongestPathAndOneLonger) {
    const std::string base = scratch_.dir();
    int folder = open(base.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    std::string path = base;
    const std::string name(200, 'd');
    while (path.size() + 1 + name.size() + 1 + 20 < PATH_MAX) {  // room left for the file's name
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0700), 0);
        const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY);
        close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
        path += "/" + name;
    }
    const std::set<int> before = open_descriptors();
    for (const std::size_t length : {std::size_t{PATH_MAX} - 1, std::size_t{PATH_MAX}}) {
        SCOPED_TRACE(length);
        const std::string file(length - path.size() - 1, 'f');
        set(scratch_.path("before.log"));  // a file of the setting before, given back on the change
        diagnostics::diag("before\n");
        set(path + "/" + file);
        diagnostics::diag("line\n");
        const std::set<int> open_then = open_descriptors();
        set("off");
        diagnostics::diag("%s", "");
        const int fd = openat(folder, file.c_str(), O_RDONLY);
        char got[16] = {};
        const ssize_t n = fd < 0 ? -1 : read(fd, got, sizeof got);
        if (fd >= 0) close(fd);
        if (length < PATH_MAX) {
            EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "line\n");
        } else {
            EXPECT_LT(fd, 0) << "a file was made for a setting longer than a path";
            EXPECT_EQ(open_then, before);  // the file before was given back, and none opened
        }
        unlinkat(folder, file.c_str(), 0);
    }
    close(folder);
}

// A line as long as the buffer holds goes whole; a longer one is cut at the buffer's end, its
// beginning written whole and nothing after it.
TEST_F(LogSetting, ALineLongerThanTheBufferIsCutAtItsEnd) {
    for (const std::size_t length : {diagnostics::kLogLineSize - 1, diagnostics::kLogLineSize, diagnostics::kLogLineSize + 100}) {
        SCOPED_TRACE(length);
        const std::string log = scratch_.path("long-" + std::to_string(length) + ".log");
        set(log);
        std::string line(length - 1, 'x');  // and its line end
        for (std::size_t i = 0; i < line.size(); i += 100) line[i] = static_cast<char>('a' + i / 100 % 26);
        diagnostics::diag("%s\n", line.c_str());
        diagnostics::diag("next\n");
        EXPECT_EQ(read_file(log), (line + "\n").substr(0, diagnostics::kLogLineSize - 1) + "next\n");
    }
}

// Writes the kernel cuts short or interrupts are carried on to the line's end; a write that fails
// or takes nothing drops the rest of its line only. errno left at EINTR by the host is no failure.
TEST_F(LogSetting, AWriteCutShortIsCarriedOnAndAFailedOneDropsTheRestOfItsLine) {
    const std::string line = "CMD_TYPE=4042\r\n";
    struct Case {
        const char* what;
        std::deque<long> writes;
        std::string kept;  // of the line
        int errno_before = 0;
    } cases[] = {
        {"interrupted", {-EINTR}, line},
        {"cut short", {3}, line},
        {"cut short, interrupted, cut short", {3, -EINTR, 5}, line},
        {"failed", {-EIO}, ""},
        {"cut short, then failed", {3, -ENOSPC}, line.substr(0, 3)},
        {"took nothing", {0}, ""},
        {"errno EINTR already", {}, line, EINTR},
        {"took nothing, errno EINTR already", {0}, "", EINTR},
        {"took one byte at a time", {1, 1, 1}, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = scratch_.path(std::string(c.what) + ".log");
        set(log);
        diagnostics::diag("%s", "");  // opens the file: the plan is for the line's writes
        g_planned_writes = c.writes;
        errno = c.errno_before;
        alarm(10);  // a write repeated without end stops the program here
        diagnostics::diag("%s", line.c_str());
        const int errno_after = errno;
        alarm(0);
        g_planned_writes.clear();
        diagnostics::diag("next\n");
        EXPECT_EQ(read_file(log), c.kept + "next\n");
        EXPECT_EQ(errno_after, c.errno_before);  // the host's errno, whatever the writes met
    }
    // The same for a failed call's line.
    const std::string log = scratch_.path("failed-call.log");
    set(log);
    diagnostics::diag("%s", "");
    g_planned_writes = {-EIO};
    errno = ENOENT;
    diagnostics::diag_error("open");
    const int errno_after = errno;
    g_planned_writes.clear();
    EXPECT_EQ(errno_after, ENOENT);
    EXPECT_EQ(read_file(log), "");
}

// A setting of one character names a file in the working folder like any other; going "off"
// gives its descriptor back, and it opens again when it comes back. Lines of one character too.
TEST_F(LogSetting, AOneCharacterSettingAndOneCharacterLines) {
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(scratch_.dir().c_str()), 0);
    const std::set<int> before = open_descriptors();
    set("x");
    diagnostics::diag("1");
    set("off");
    diagnostics::diag("-");
    const std::set<int> off = open_descriptors();
    set("x");
    diagnostics::diag("2");
    set("off");
    diagnostics::diag("-");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(off, before);
    EXPECT_EQ(read_file(scratch_.path("x")), "12");
}

TEST_F(LogSetting, EachLineGoesWhereTheSettingSaysAtItsTime) {
    const std::string a = scratch_.path("a.log");
    const std::string b = scratch_.path("b.log");
    const std::set<int> before = open_descriptors();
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
    // One descriptor at most, the current file's: none leaked, none of the process's closed.
    set("off");
    diagnostics::diag("6\n");
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(read_file(a), "1\n5\n");
    EXPECT_EQ(read_file(b), "2\n");
    EXPECT_EQ(out, "4\n");
    EXPECT_EQ(err, "");
}

// Each exchange call's lines go where the setting says at the call's time, however many calls
// without a line came between.
TEST_F(LogSetting, EachExchangeCallTakesTheSettingOfItsTime) {
    const std::string a = scratch_.path("a.log");
    std::string to_file, to_console;
    const auto [out, err] = console([&] {
        // Three rounds, each a call later than the one before: the calls of a round fall at every
        // place of a pattern of numbers that repeats every few calls.
        for (int round = 0; round < 3; ++round) {
            { const diagnostics::ExchangeCall lead; }
            for (int quiet = 0; quiet <= 3; ++quiet) {
                set(a);
                {
                    const diagnostics::ExchangeCall call;
                    diagnostics::line<"file %d\n">(quiet);
                }
                for (int i = 0; i < quiet; ++i) const diagnostics::ExchangeCall call;
                set("off");
                {
                    const diagnostics::ExchangeCall call;
                    diagnostics::line<"nowhere %d\n">(quiet);
                }
                unsetenv(kVariable);
                {
                    const diagnostics::ExchangeCall call;
                    diagnostics::line<"console %d\n">(quiet);
                }
                to_file += "file " + std::to_string(quiet) + "\n";
                to_console += "console " + std::to_string(quiet) + "\n";
            }
        }
    });
    EXPECT_EQ(read_file(a), to_file);
    EXPECT_EQ(out, to_console);
    EXPECT_EQ(err, "");
}

// A setting changed away (for one line at least) and back opens its file again: a log renamed
// away meanwhile, as logrotate does, is not written on, and a new file takes its place.
TEST_F(LogSetting, ASettingChangedAwayAndBackOpensTheFileAgain) {
    const std::string other = scratch_.path("other.log");
    for (const char* away : {"other", "off", "unset", "empty"}) {
        SCOPED_TRACE(away);
        const std::string log = scratch_.path(std::string("rotated-") + away + ".log");
        int renamed = -1;
        const auto [out, err] = console([&] {
            set(log);
            diagnostics::diag("before\n");
            renamed = rename(log.c_str(), (log + ".1").c_str());
            diagnostics::diag("still\n");  // the same setting: the file it opened
            if (std::string(away) == "other") set(other);
            if (std::string(away) == "off") set("off");
            if (std::string(away) == "unset") unsetenv(kVariable);
            if (std::string(away) == "empty") set("");
            diagnostics::diag("away\n");  // the setting is read on every line
            set(log);
            diagnostics::diag("after\n");
        });
        ASSERT_EQ(renamed, 0);
        EXPECT_EQ(read_file(log + ".1"), "before\nstill\n");
        EXPECT_EQ(read_file(log), "after\n");
        const bool console = std::string(away) == "unset" || std::string(away) == "empty";
        EXPECT_EQ(out, console ? "away\n" : "");
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(read_file(other), "away\n");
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
