// Faults of the file system around the request files, driven through CMDSend_0960 as the host
// calls it. Whatever the fault, the outcome is defined: no crash, no file removed that holds an
// unsent valid request, no request sent twice, and the poll cycle goes on.
//
// The tests run as root in CI, where permissions do not stop a read or a removal: the cases that
// need a folder or a file the plug-in may not use run their calls in a child process that has
// given up root (uid and gid of "nobody").
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/request_claim.h"
#include "platform/private_path.h"
#include "support/frames.h"
#include "support/entry_tests.h"
#include "support/host_records.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"
#include "testkit/commands.h"
#include "testkit/configuration_files.h"

// ---- A file that vanishes between the existence test and the reading ------------------------
//
// The plug-in tests a request file's existence with the faccessat system call, relative to the
// folder (support/entry_tests.h sees each one); a test can remove the file right after that test
// has found it, as another process could.
namespace {
std::string g_vanish_name;  // removed once, right after the existence test has found it

void on_entry_test(int folder, const char* name, long result) {
    if (result == 0 && !g_vanish_name.empty() && g_vanish_name == name) {
        unlinkat(folder, g_vanish_name.c_str(), 0);
        g_vanish_name.clear();
    }
}
const bool g_entry_tests_seen = support::observe_entry_tests(on_entry_test);
}  // namespace

extern "C" __attribute__((no_sanitize_address)) long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    static const auto real = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
    const long result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a raw system-call word
    if (number == SYS_faccessat) support::entry_test_made(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]), result);
    return result;
}

// ---- A status that cannot be read ------------------------------------------------------------
//
// While g_statusless names a file, the status of an open descriptor of it cannot be read (EIO), as
// on a failing disk: the plug-in's statx comes here first.
namespace {
std::string g_statusless;
}

extern "C" int statx(int folder, const char* path, int flags, unsigned mask, struct statx* out) {
    if (!g_statusless.empty() && (flags & AT_EMPTY_PATH) != 0) {
        char link[4096] = {};
        const std::string fd_path = "/proc/self/fd/" + std::to_string(folder);
        const ssize_t n = readlink(fd_path.c_str(), link, sizeof link - 1);
        const std::string target(link, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (target.size() >= g_statusless.size() &&
            target.compare(target.size() - g_statusless.size(), std::string::npos, g_statusless) == 0) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(syscall(SYS_statx, folder, path, flags, mask, out));
}

namespace {

using support::HostRecords;
using support::RequestFolder;

constexpr int kOwnIndex1 = 101;

using support::Sent;

// What one call sent: a configuration command, the clock, or a poll request (no key).
bool is_configuration(const Sent& s) { return s.result == 66 && s.cid1 == testkit::kConfigurationCid1; }
bool is_clock(const Sent& s) { return s.result == 1 && testkit::command_type(s.cid1, s.cid2) == 0x424E; }
bool is_poll(const Sent& s) { return s.result == 1 && testkit::is_poll_type(testkit::command_type(s.cid1, s.cid2)); }

Sent send(HostRecords& host) { return support::send_captured(host); }

HostRecords polling_host() { return support::polling_host(kOwnIndex1); }

// The configuration command for set_local_ip with 10.0.0.7, as the device must receive it.
const std::string kLocalIpCommand = support::frame(0x01, 0xD5, 0x8B,
                                                   "80"
                                                   "0A000007");
const std::string kLocalMaskCommand = support::frame(0x01, 0xD5, 0x8B,
                                                     "81"
                                                     "FFFFFF00");

// Three calls; answers how often each kind of request went out.
struct Tally {
    int configuration = 0, clock = 0, poll = 0, other = 0;
    std::vector<std::string> configuration_frames;
};

Tally three_calls(HostRecords& host) {
    Tally t;
    for (int call = 0; call < 3; ++call) {
        const Sent s = send(host);
        if (is_configuration(s)) {
            ++t.configuration;
            t.configuration_frames.push_back(s.frame);
        } else if (is_clock(s)) {
            ++t.clock;
        } else if (is_poll(s)) {
            ++t.poll;
        } else {
            ++t.other;
        }
    }
    return t;
}

// ---- Contents: large, with zero bytes, without line ends --------------------------------------

TEST(RequestFileContents, EachGivesItsDefinedOutcome) {
    const std::string megabytes(4 * 1024 * 1024, 'x');
    const std::string lines = [] {
        std::string s;
        while (s.size() < 3 * 1024 * 1024) s += "# a comment line of the writer\n";
        return s;
    }();
    // clang-format off
    struct Case {
        const char* what;
        std::string content;
        bool sent;     // set_local_ip's command with 10.0.0.7 goes out (once)
        bool stays;    // the file is still there after three calls
    } cases[] = {
        // More than a request can be: no value, whatever it holds, and removed unsent.
        {"value first, then megabytes", "info=10.0.0.7\n" + megabytes, false, false},
        {"megabytes of lines, then the value", lines + "info=10.0.0.7\n", false, false},
        {"no line end at all", "info=10.0.0.7", true, false},
        {"zero byte after the value", std::string("info=10.0.0.7\0garbage", 21), true, false},
        {"zero byte inside the value: 10.0. is no address", std::string("info=10.0.\0" "0.7\n", 15), false, true},
        {"zero byte before the key: no value, removed", std::string("\0info=10.0.0.7\n", 15), false, false},
        {"only zero bytes: no value, removed", std::string(4096, '\0'), false, false},
        {"key at the very end: empty value, no address", "info", false, true},
        {"carriage return only", "info=10.0.0.7\r", true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        HostRecords host = polling_host();
        folder.put("set_local_ip", c.content);
        const Tally t = three_calls(host);
        EXPECT_EQ(t.configuration, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(t.configuration_frames.front(), kLocalIpCommand);
        }
        EXPECT_EQ(t.poll, c.sent ? 2 : 3);
        EXPECT_EQ(folder.has("set_local_ip"), c.stays);
        EXPECT_TRUE(host.canaries_intact());
    }
}

TEST(RequestFileContents, ATextWithAZeroByteIsCutThere) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put("set_RoomID", std::string("info=AB\0CD\n", 11));
    const Sent s = send(host);
    EXPECT_EQ(s.result, 66);
    EXPECT_EQ(s.frame, support::frame(0x01, 0xD5, 0x8D,
                                      "80"
                                      "4142" +
                                          std::string(56, '0')));
    EXPECT_FALSE(folder.has("set_RoomID"));
}

// ---- Things other than a regular file at a request file's name --------------------------------

// A folder at a request file's name, whichever file it stands for, is passed over and left as it
// is (it cannot be removed: a request sent for it on every call would hold the poll cycle up for
// good), and the requests after it are served.
TEST(RequestFileNames, AFolderInPlaceOfARequestFileIsPassedOverAndLeftAlone) {
    for (const char* name : {"set_local_ip", testkit::kUnitTimeFile, testkit::kKeyFile, testkit::kGivenTimeFile}) {
        SCOPED_TRACE(name);
        RequestFolder folder;
        HostRecords host = polling_host();
        host.request_set(2, 0);  // the clock file's set-request
        ASSERT_EQ(mkdir(folder.path(name).c_str(), 0700), 0);
        folder.put("set_local_mask", "info=255.255.255.0\n");
        const Tally t = three_calls(host);
        EXPECT_EQ(t.configuration, 1);
        EXPECT_EQ(t.configuration_frames.front(), kLocalMaskCommand);
        EXPECT_EQ(t.clock, 0);
        EXPECT_EQ(t.other, 0);
        EXPECT_EQ(t.poll, 2);
        EXPECT_EQ(host.block()->signal[2].setRequest, 1);  // it waits for a file
        struct stat st {};
        EXPECT_EQ(lstat(folder.path(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(folder.names(), std::set<std::string>{name});
    }
}

TEST(RequestFileNames, ASymbolicLinkIsNeverFollowed) {
    RequestFolder folder;
    const std::string elsewhere = support::make_scratch_folder();
    const std::string target = elsewhere + "/valuable";
    {
        FILE* f = std::fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const bool written = std::fputs("info=10.0.0.9\n", f) >= 0;
        ASSERT_TRUE(std::fclose(f) == 0 && written) << target;
    }
    HostRecords host = polling_host();
    ASSERT_EQ(symlink(target.c_str(), folder.path("set_local_ip").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/missing").c_str(), folder.path("set_local_mask").c_str()), 0);
    const Tally t = three_calls(host);
    EXPECT_EQ(t.configuration, 0);  // nothing read through a link
    EXPECT_EQ(t.poll, 3);
    // The target is untouched; a dangling link was not turned into a file at its target.
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 14);
    EXPECT_NE(lstat((elsewhere + "/missing").c_str(), &st), 0);
    support::remove_tree(elsewhere);
}

TEST(RequestFileNames, AFifoDoesNotBlockTheCall) {
    RequestFolder folder;
    HostRecords host = polling_host();
    ASSERT_EQ(mkfifo(folder.path("set_local_ip").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.path(testkit::kKeyFile).c_str(), 0600), 0);
    const Tally t = three_calls(host);  // a blocking open would hang here
    EXPECT_EQ(t.configuration, 0);
    EXPECT_EQ(t.poll, 3);
}

// ---- A file that vanishes between its existence test and its reading ---------------------------

TEST(RequestFileRaces, AFileThatVanishesAfterItsTestIsPassedOverAndLeavesNothing) {
    RequestFolder folder;
    HostRecords host = polling_host();
    folder.put("set_local_ip", "info=10.0.0.7\n");
    folder.put("set_local_mask", "info=255.255.255.0\n");
    ASSERT_TRUE(g_entry_tests_seen) << "the existence tests cannot be watched";
    g_vanish_name = "set_local_ip";
    const Sent first = send(host);
    EXPECT_TRUE(g_vanish_name.empty()) << "the vanishing was not injected";
    // The vanished request is gone (its writer removed it); the next row goes out in the same call.
    EXPECT_EQ(first.frame, kLocalMaskCommand);
    EXPECT_FALSE(folder.has("set_local_ip"));
    EXPECT_TRUE(folder.names().empty());
    EXPECT_TRUE(is_poll(send(host)));
}

// ---- Folders and files the plug-in may not use ----------------------------------------------

// A request folder of the unprivileged user's own (given to it when the tests run as root), so
// that it is a folder the plug-in uses when that user runs it: writable by its owner only.
class PrivateFolder : public support::RequestFolder {
public:
    PrivateFolder() : support::RequestFolder(kOpen) {
        if (geteuid() == 0 && chown(path("").c_str(), support::kUnprivilegedId, support::kUnprivilegedId) != 0) ADD_FAILURE() << "chown";
    }
    static constexpr mode_t kOpen = 0755;
};

constexpr int kCalls = 3;

// The results of kCalls calls made by a user without privileges: in a child that gives up root
// when the tests run as root, else here. Each entry: result * 65536 + CID1 * 256 + CID2.
struct Unprivileged {
    bool ran = false;
    std::string why_not;
    std::vector<unsigned> calls;
};

unsigned encode_call(const Sent& s) { return static_cast<unsigned>(s.result) << 16 | s.cid1 << 8 | s.cid2; }

Unprivileged calls_without_privileges(HostRecords& host) {
    const support::UnprivilegedRun run = support::as_unprivileged([&] {
        std::string words;
        for (int i = 0; i < kCalls; ++i) {
            const unsigned word = encode_call(send(host));
            words.append(reinterpret_cast<const char*>(&word), sizeof word);
        }
        return words;
    });
    Unprivileged out;
    out.why_not = run.why_not;
    for (std::size_t at = 0; at + sizeof(unsigned) <= run.answer.size(); at += sizeof(unsigned)) {
        unsigned word = 0;
        std::memcpy(&word, run.answer.data() + at, sizeof word);
        out.calls.push_back(word);
    }
    out.ran = run.ran && out.calls.size() == kCalls;
    if (run.ran && !out.ran) out.why_not = "the unprivileged child failed";
    return out;
}

int count(const Unprivileged& u, unsigned result, unsigned cid1, unsigned cid2) {
    int n = 0;
    for (const unsigned w : u.calls)
        if (w == (result << 16 | cid1 << 8 | cid2)) ++n;
    return n;
}

int polls(const Unprivileged& u) {
    int n = 0;
    for (const unsigned w : u.calls)
        if (w >> 16 == 1 && (w & 0xFFFF) != 0x424E) ++n;
    return n;
}

TEST(RequestFilePermissions, AFileThatCannotBeReadIsNeitherSentNorRemoved) {
    for (const char* name : {"set_local_ip", testkit::kKeyFile}) {
        SCOPED_TRACE(name);
        PrivateFolder folder;
        folder.put(name, "info=10.0.0.7\nAKEY01=123456\n", 0000);  // readable by nobody but root
        HostRecords host = polling_host();
        const Unprivileged u = calls_without_privileges(host);
        if (!u.ran && u.why_not.find("cannot give up") != std::string::npos) GTEST_SKIP() << u.why_not;
        ASSERT_TRUE(u.ran) << u.why_not;
        EXPECT_EQ(polls(u), kCalls);
        // Its content is unknown: it may hold a valid request, so it is not removed as empty.
        EXPECT_TRUE(folder.has(name));
    }
}

// A request file that cannot be opened (here: no descriptor is left) is one whose content is
// unknown when its owner is a trusted writer: the clock request says it found no value and waits.
// Another user's file is not the plug-in's to look at: nothing is said about it. A file that opens
// but whose status cannot be read is of unknown owner and content: it waits as well, said so.
TEST(RequestFilePermissions, AFileThatCannotBeOpenedIsUnreadableWhenTrustedAndForeignOtherwise) {
    struct Case {
        const char* what;
        uid_t owner;
        bool no_status;  // opened, but its status cannot be read (else: no descriptor left)
    };
    for (const Case& c :
         {Case{"own file", geteuid(), false}, Case{"another user's file", 65534, false}, Case{"own file, no status", geteuid(), true}}) {
        const uid_t owner = c.owner;
        if (owner != geteuid() && geteuid() != 0) continue;  // giving a file away needs root
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        folder.put(testkit::kGivenTimeFile, "info=1700000000\n");
        ASSERT_EQ(chown(folder.path(testkit::kGivenTimeFile).c_str(), owner, owner), 0);
        const std::string scratch = support::make_scratch_folder();
        const std::string out = scratch + "/out";
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(3);
            close(fd);
            HostRecords host = polling_host();
            host.send();  // the folder is checked, and its descriptor kept, on the first call
            host.request_set(2, 0);
            const int lowest_free = dup(STDIN_FILENO);
            close(lowest_free);
            const rlimit none_left{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
            if (c.no_status) {
                g_statusless = testkit::kGivenTimeFile;
            } else if (setrlimit(RLIMIT_NOFILE, &none_left) != 0) {
                _exit(4);
            }
            host.send();
            std::fflush(stdout);
            _exit(host.block()->signal[2].setRequest == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the set-request did not wait";
        std::ifstream in(out);
        const std::string said(std::istreambuf_iterator<char>(in), {});
        if (owner == geteuid()) {
            EXPECT_NE(said.find("set_time_from_sc_setpoint===\r\nSET ReadPtr=(null)===\r\n"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find(testkit::kGivenTimeFile), std::string::npos) << said;
        }
        EXPECT_TRUE(folder.has(testkit::kGivenTimeFile));
        support::remove_tree(scratch);
    }
}

TEST(RequestFilePermissions, InAFolderThatIsNotWritableNothingIsSentTwice) {
    struct Case {
        const char* file;
        const char* content;
        unsigned result, cid1, cid2;
    } cases[] = {
        {"set_local_ip", "info=10.0.0.7\n", 66, 0xD5, 0x8B},
        {"set_RoomID", "info=ROOM-A\n", 66, 0xD5, 0x8D},
        {testkit::kUnitTimeFile, "", 1, 0x42, 0x4E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PrivateFolder folder;
        folder.put(c.file, c.content, 0644);
        folder.set_mode(0555);  // nothing can be removed from it or created in it
        HostRecords host = polling_host();
        const Unprivileged u = calls_without_privileges(host);
        folder.set_mode(PrivateFolder::kOpen);
        if (!u.ran && u.why_not.find("cannot give up") != std::string::npos) GTEST_SKIP() << u.why_not;
        ASSERT_TRUE(u.ran) << u.why_not;
        // A request whose file cannot be removed would go out on every call and hold the poll
        // cycle up for good; it waits, its file in place, until it can be removed.
        EXPECT_EQ(count(u, c.result, c.cid1, c.cid2), 0);
        EXPECT_EQ(polls(u), kCalls);
        EXPECT_TRUE(folder.has(c.file));
    }
}

TEST(RequestFilePermissions, OnceTheFolderIsWritableAgainTheWaitingRequestGoesOutOnce) {
    PrivateFolder folder;
    folder.put("set_local_ip", "info=10.0.0.7\n", 0644);
    folder.set_mode(0555);
    HostRecords host = polling_host();
    const Unprivileged before = calls_without_privileges(host);
    if (!before.ran && before.why_not.find("cannot give up") != std::string::npos) GTEST_SKIP() << before.why_not;
    ASSERT_TRUE(before.ran) << before.why_not;
    folder.set_mode(PrivateFolder::kOpen);
    const Unprivileged after = calls_without_privileges(host);
    ASSERT_TRUE(after.ran) << after.why_not;
    EXPECT_EQ(count(before, 66, 0xD5, 0x8B), 0);
    EXPECT_EQ(count(after, 66, 0xD5, 0x8B), 1);
    EXPECT_FALSE(folder.has("set_local_ip"));
}

// The clock file that goes with signal 2's set-request follows the same rules as every other
// request file: one that cannot be read is left in place, one that cannot be removed is not sent
// (it would give its old time to the next set-request of signal 2).
TEST(RequestFilePermissions, TheGivenTimeFileIsSentOnlyWhenItCanBeReadAndRemoved) {
    struct Case {
        const char* what;
        mode_t file_mode;
        mode_t folder_mode;
    } cases[] = {
        {"unreadable file", 0000, PrivateFolder::kOpen},
        {"folder not writable", 0644, 0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateFolder folder;
        folder.put(testkit::kGivenTimeFile, "info=1700000000\n", c.file_mode);
        folder.set_mode(c.folder_mode);
        HostRecords host = polling_host();
        host.request_set(2, 0);
        const Unprivileged u = calls_without_privileges(host);
        folder.set_mode(PrivateFolder::kOpen);
        if (!u.ran && u.why_not.find("cannot give up") != std::string::npos) GTEST_SKIP() << u.why_not;
        ASSERT_TRUE(u.ran) << u.why_not;
        EXPECT_EQ(count(u, 1, 0x42, 0x4E), 0);
        EXPECT_EQ(polls(u), kCalls);
        EXPECT_TRUE(folder.has(testkit::kGivenTimeFile));
    }
}

// ---- Folders another user can change ----------------------------------------------------------

// A request folder that another user controls, or reached through one, is refused: nothing is
// sent from it, on any call, and one diagnostic line says so (not again when it is checked again).
// A folder of root's or the host user's that only they can change, or a sticky one, is used.
TEST(RequestFolderChecks, AFolderAnotherUserCanChangeIsRefusedAndSaidOnce) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        bool through_link;
        bool used;
        bool below = false;  // the setting names a private folder of root's inside this one
    } cases[] = {
        {"another user's folder, open to all", 0777, 65534, false, false},
        {"another user's folder, closed", 0700, 65534, false, false},
        {"root's folder, writable by all", 0777, 0, false, false},
        {"root's folder, writable by its group", 0770, 0, false, false},
        {"root's private folder, reached through a symbolic link", 0700, 0, true, false},
        {"root's private folder", 0700, 0, false, true},
        {"root's sticky folder, open to all", 01777, 0, false, true},
        {"root's private folder inside one writable by all", 0777, 0, false, false, true},
        {"root's private folder inside another user's", 0700, 65534, false, false, true},
        {"root's private folder inside a sticky one", 01777, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::RequestFolder folder(0755);
        const std::string file = c.below ? "below/set_local_ip" : "set_local_ip";
        if (c.below) {
            ASSERT_EQ(mkdir(folder.path("below").c_str(), 0700), 0);
            setenv("DRV0960_REQUEST_DIR", folder.path("below").c_str(), 1);
        }
        folder.put(file, "info=10.0.0.7\n");
        ASSERT_EQ(chown(folder.path("").c_str(), c.owner, c.owner), 0);
        folder.set_mode(c.mode);
        const std::string link = folder.path("").substr(0, folder.path("").size() - 1) + "-link";
        if (c.through_link) {
            ASSERT_EQ(symlink(folder.path("").c_str(), link.c_str()), 0);
            setenv("DRV0960_REQUEST_DIR", link.c_str(), 1);
        }
        HostRecords host = polling_host();
        std::string said;
        int sent = 0;
        for (int call = 0; call < 3; ++call) {
            files::sweep_on_next_call();  // checked again on every call
            const Sent s = send(host);
            said += s.out;
            if (is_configuration(s)) ++sent;
        }
        const std::string refusal = "not a folder that only root or this user can change; no request is taken from it";
        std::size_t lines = 0;
        for (std::size_t at = said.find(refusal); at != std::string::npos; at = said.find(refusal, at + 1)) ++lines;
        EXPECT_EQ(sent, c.used ? 1 : 0);
        EXPECT_EQ(lines, c.used ? 0u : 1u) << said;
        EXPECT_EQ(folder.has(file), !c.used);
        if (c.through_link) unlink(link.c_str());
    }
}

// A folder is taken as its last check found it: spoilt after it was used, it is refused from its
// next check on and said once; mended, it is used again. Nothing in between is sent from it.
TEST(RequestFolderChecks, AFolderSpoiltAndMendedCountsFromItsNextCheck) {
    struct Step {
        const char* what;
        mode_t mode;
        bool sent;
        bool said;
    } steps[] = {
        {"private", 0700, true, false},
        {"spoilt: writable by all", 0777, false, true},
        {"still spoilt, checked again", 0777, false, false},
        {"mended", 0700, true, false},
    };
    support::RequestFolder folder(0700);
    HostRecords host = polling_host();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        folder.put("set_local_ip", "info=10.0.0.7\n");
        folder.set_mode(step.mode);
        files::sweep_on_next_call();
        const Sent s = send(host);
        EXPECT_EQ(is_configuration(s), step.sent);
        EXPECT_EQ(s.out.find("no request is taken from it") != std::string::npos, step.said) << s.out;
        EXPECT_EQ(folder.has("set_local_ip"), !step.sent);
    }
}

// A setting that names no folder, or one longer than any path built from it may be, sends nothing
// and says nothing (nobody else controls a folder that is not there); the longest setting is used.
TEST(RequestFolderChecks, ASettingIsUsedUpToItsLongestAndAMissingFolderIsNotSaid) {
    support::RequestFolder folder(0700);
    const std::string base = folder.path("");
    const std::string longest = base + std::string(files::kMaxFolderLength - base.size(), 'f');
    ASSERT_EQ(mkdir(longest.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string setting;
        bool sent;
    } cases[] = {
        {"the longest setting", longest, true},
        {"one character longer", longest + "/", false},
        {"a folder that is not there", base + "missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.setting + "/set_local_ip";
        if (c.sent) {
            std::ofstream(file) << "info=10.0.0.7\n";
        }
        setenv("DRV0960_REQUEST_DIR", c.setting.c_str(), 1);
        HostRecords host = polling_host();
        const Sent s = send(host);
        EXPECT_EQ(is_configuration(s), c.sent);
        EXPECT_EQ(s.out.find("no request is taken from it"), std::string::npos) << s.out;
        EXPECT_EQ(access(file.c_str(), F_OK) == 0, false);
    }
    rmdir(longest.c_str());
}

// The default folder, /tmp, passes the same check.
TEST(RequestFolderChecks, TheDefaultFolderIsUsed) {
    const int fd = platform::open_private_folder(files::kDefaultRequestFolder);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

}  // namespace
