#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "files/request_claim.h"
#include "files/request_files.h"
#include "files/request_folder.h"
#include "support/descriptors.h"
#include "support/request_folder.h"
#include "support/unprivileged.h"

namespace {

using support::RequestFolder;

std::optional<std::string> read_par(const std::string& path, const char* key) {
    const char* value = files::ReadPar(path.c_str(), key);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode;
}

TEST(ReadPar, ValueAfterTheFirstKeyAndOneSeparator) {
    using namespace std::string_literals;
    const std::string long_value(150, 'v');
    // clang-format off
    struct Case { std::string content; const char* key; std::optional<std::string> want; } cases[] = {
        {"info=10.0.0.5\n", "info", "10.0.0.5"},
        {"info=10.0.0.5", "info", "10.0.0.5"},                // no line end
        {"info:192.168.1.10\r\n", "info", "192.168.1.10"},    // any separator
        {"myinfo=1\ninfo=2", "info", "1"},                   // the first occurrence, anywhere
        {"info\nabc\n", "info", "abc"},                      // a line feed as the separator
        {"##garbage## info=abc yy\rzz", "info", "abc yy"},   // garbage around the key
        {"\n\n  info=x", "info", "x"},
        {"info=\r\nnext", "info", ""},                       // a found key always gives a value
        {"info=", "info", ""},
        {"i", "i", ""},                                      // a file of one byte, its key
        {"info=" + long_value + "\n", "info", long_value.substr(0, 99)},
        {"info", "info", ""},                                // the content ends at the key, after a longer one
        {"info=12\0 34"s, "info", "12"},                     // a zero byte ends the text
        {"ab\0info=1"s, "info", std::nullopt},               // ... also before the key
        {"value=1\n", "info", std::nullopt},                 // no key
        {"AKEY01=abcdef\n", "AKEY01", "abcdef"},
        {"AKEY01abcdefg", "AKEY01", "bcdefg"},               // 'a' was the separator
    };
    // clang-format on
    RequestFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        folder.put("request", c.content);
        const std::set<int> before = support::open_descriptors();
        EXPECT_EQ(read_par(folder.path("request"), c.key), c.want);
        EXPECT_EQ(support::open_descriptors(), before);   // none kept open
        EXPECT_EQ(folder.content("request"), c.content);  // reading never changes the file
    }
}

TEST(ReadPar, OverwritesTheOneStaticBuffer) {
    RequestFolder folder;
    folder.put("a", "info=first-and-long");
    folder.put("b", "info=2");
    const char* first = files::ReadPar(folder.path("a").c_str(), "info");
    const char* second = files::ReadPar(folder.path("b").c_str(), "info");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "2");  // cleared before the new value: no tail of the old one
}

TEST(ReadPar, MissingFileComesBackEmpty) {
    RequestFolder folder;
    EXPECT_EQ(read_par(folder.path("gone"), "info"), std::nullopt);
    ASSERT_TRUE(folder.has("gone"));
    EXPECT_EQ(folder.content("gone"), "");
    EXPECT_EQ(mode_of(folder.path("gone")) & 07777, 0700u);
    EXPECT_EQ(read_par(folder.path("gone"), "info"), std::nullopt);  // empty: null, left as it is
    EXPECT_TRUE(folder.has("gone"));
}

// With descriptor 0 closed, the file's descriptor is 0: a file is read, a missing one made, as
// always, and the descriptor given back.
TEST(ReadPar, WithDescriptorZeroClosedAFileIsReadOrMadeAndGivenBack) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nullopt: no file
        std::optional<std::string> want;
    } cases[] = {
        {"a file with a value", std::string("info=10.0.0.5\n"), std::string("10.0.0.5")},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestFolder folder;
        if (c.content) folder.put("request", *c.content);
        const int saved = dup(STDIN_FILENO);
        close(STDIN_FILENO);
        const std::optional<std::string> value = read_par(folder.path("request"), "info");
        const bool zero_free = fcntl(STDIN_FILENO, F_GETFD) == -1;
        dup2(saved, STDIN_FILENO);
        close(saved);
        EXPECT_EQ(value, c.want);
        EXPECT_TRUE(zero_free);  // nothing kept open
        EXPECT_EQ(folder.content("request"), c.content.value_or(""));
    }
}

TEST(ReadPar, NothingButARegularFileOfBoundedSizeIsRead) {
    RequestFolder folder;
    folder.put("target", "info=secret\n");
    ASSERT_EQ(symlink(folder.path("target").c_str(), folder.path("link").c_str()), 0);
    ASSERT_EQ(symlink(folder.path("nowhere").c_str(), folder.path("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(folder.path("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);  // would block a plain open

    for (const char* name : {"link", "dangling", "dir", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_par(folder.path(name), "info"), std::nullopt);
    }
    EXPECT_FALSE(folder.has("nowhere"));  // the dangling link was not turned into a file
    EXPECT_EQ(folder.content("target"), "info=secret\n");
    EXPECT_TRUE(S_ISLNK(mode_of(folder.path("dangling"))));

    // At most 256 bytes of a request file are read; a larger one holds no value, wherever its key.
    constexpr std::size_t kLargestRequest = 256;
    const std::string tail = "info=10.0.0.5\n";
    folder.put("at-limit", std::string(kLargestRequest + 1 - tail.size(), '#') + "info=10.0.0.5");  // read to its last byte
    EXPECT_EQ(read_par(folder.path("at-limit"), "info"), "10.0.0.5");
    folder.put("past-limit", std::string(kLargestRequest + 1 - tail.size(), '#') + tail);
    EXPECT_EQ(read_par(folder.path("past-limit"), "info"), std::nullopt);
    folder.put("big", "info=10.0.0.5\n" + std::string(5u << 20, 'x'));
    EXPECT_EQ(read_par(folder.path("big"), "info"), std::nullopt);
    EXPECT_TRUE(folder.has("big"));  // ReadPar itself never removes a file

    // A file is read only as far as its status says: one of the kernel's that tells no bytes
    // holds no value, whatever a read of it gives (this process's name).
    const std::string comm = "/proc/" + std::to_string(getpid()) + "/comm";
    char name[4] = {};
    const int comm_fd = open(comm.c_str(), O_RDONLY);
    ASSERT_EQ(read(comm_fd, name, 3), 3);
    close(comm_fd);
    EXPECT_EQ(read_par(comm, name), std::nullopt);

    // More than one link: not read, whoever made the second one.
    folder.put("linked", "info=1\n");
    ASSERT_EQ(link(folder.path("linked").c_str(), folder.path("second-link").c_str()), 0);
    EXPECT_EQ(read_par(folder.path("linked"), "info"), std::nullopt);
}

// Run as a user that permissions stop (an unprivileged child when the tests run as root): a file
// that cannot be opened holds no value, and it stays as it is.
TEST(ReadPar, UnreadableFileGivesNull) {
    RequestFolder folder(0755);  // reachable by the unprivileged child
    folder.put("locked", "info=1\n", 0);
    if (geteuid() == 0) {  // the child's own file, which it may not read either
        ASSERT_EQ(chown(folder.path("locked").c_str(), support::kUnprivilegedId, support::kUnprivilegedId), 0);
    }
    const support::UnprivilegedRun run = support::as_unprivileged([&] {
        const char* value = files::ReadPar(folder.path("locked").c_str(), "info");
        return value == nullptr ? std::string("null") : "value " + std::string(value);
    });
    if (run.refused()) GTEST_SKIP() << run.why_not;
    ASSERT_TRUE(run.ran) << run.why_not;
    EXPECT_EQ(run.answer, "null");
    EXPECT_EQ(folder.names(), std::set<std::string>{"locked"});
    EXPECT_EQ(mode_of(folder.path("locked")), S_IFREG | 0u);
    EXPECT_EQ(folder.content("locked"), "info=1\n");
}

TEST(FileRoutines, ExistSizeDescriptor) {
    RequestFolder folder;
    folder.put("five", "12345");
    EXPECT_EQ(files::IsFileExist(folder.path("five").c_str()), 1);
    EXPECT_EQ(files::IsFileExist(folder.path("none").c_str()), 0);
    EXPECT_EQ(files::IsFileExist(folder.dir().c_str()), 1);  // existence, not a file test
    EXPECT_EQ(files::get_file_size(folder.path("five").c_str()), 5);
    EXPECT_EQ(files::get_file_size(folder.path("none").c_str()), -1);

    const int fd = files::get_fd(folder.path("five").c_str());
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(read(fd, &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(write(fd, "x", 1), -1);  // read-only
    close(fd);
    EXPECT_EQ(files::get_fd(folder.path("none").c_str()), -1);
    EXPECT_FALSE(folder.has("none"));

    // A FIFO and a folder open, but are no regular files: -1, and what was opened is closed again,
    // whichever descriptor it got, standard input's untouched.
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.path("dir").c_str(), 0700), 0);
    if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), STDIN_FILENO);
    }
    for (const char* name : {"fifo", "dir"}) {
        SCOPED_TRACE(name);
        const int next_free = open("/dev/null", O_RDONLY);
        close(next_free);
        EXPECT_EQ(files::get_fd(folder.path(name).c_str()), -1);
        EXPECT_GE(fcntl(STDIN_FILENO, F_GETFD), 0) << "standard input was closed";
        const int after = open("/dev/null", O_RDONLY);
        EXPECT_EQ(after, next_free) << "a descriptor was left open";
        close(after);
    }
}

TEST(FileRoutines, CreateFile) {
    RequestFolder folder;
    folder.put("existing", "keep");
    ASSERT_EQ(symlink(folder.path("elsewhere").c_str(), folder.path("dangling").c_str()), 0);

    EXPECT_EQ(files::Create_File(folder.path("existing").c_str()), 1);
    EXPECT_EQ(folder.content("existing"), "keep");

    EXPECT_EQ(files::Create_File(folder.path("new").c_str()), 0);
    EXPECT_EQ(folder.content("new"), "");
    EXPECT_EQ(mode_of(folder.path("new")), S_IFREG | 0700u);

    EXPECT_EQ(files::Create_File(folder.path("missing-dir/file").c_str()), -1);
    EXPECT_EQ(files::Create_File(folder.path("dangling").c_str()), -1);  // never through a link
    EXPECT_FALSE(folder.has("elsewhere"));
}

TEST(FileRoutines, DeleteFile) {
    RequestFolder folder;
    folder.put("target", "keep");
    folder.put("file", "x");
    ASSERT_EQ(symlink(folder.path("target").c_str(), folder.path("link").c_str()), 0);
    ASSERT_EQ(mkdir(folder.path("dir").c_str(), 0700), 0);

    EXPECT_EQ(files::Delete_File(folder.path("none").c_str()), 0);
    EXPECT_EQ(files::Delete_File(folder.path("file/below").c_str()), 0);  // no such path either
    errno = EIO;                                                          // a removal is told by its own result, whatever errno held before
    EXPECT_EQ(files::Delete_File(folder.path("file").c_str()), 0);
    EXPECT_FALSE(folder.has("file"));
    errno = EIO;
    EXPECT_EQ(files::Delete_File(folder.path("link").c_str()), 0);  // the link, not its target
    EXPECT_FALSE(folder.has("link"));
    EXPECT_EQ(folder.content("target"), "keep");
    EXPECT_EQ(files::Delete_File(folder.path("dir").c_str()), -1);
    EXPECT_TRUE(folder.has("dir"));
}

}  // namespace

namespace {

// A path is built only for a name that fits; a name is looked up only whole (name[length] its
// end), never by a part of a longer name that happens to be there; descriptor 0 is a folder's
// descriptor like any other.
TEST(RequestFolderNames, PathsAndLookUpsTakeOnlyNamesThatFitAndAreWhole) {
    RequestFolder scratch;
    scratch.put("set_local_ip", "info=10.0.0.7\n");
    const std::string fits(files::kMaxFileNameLength, 'n');
    const std::string too_long(files::kMaxFileNameLength + 1, 'n');
    files::check_folder_on_next_call();
    files::RequestFolder folder;
    EXPECT_EQ(std::string(folder.path(fits.c_str()).c_str()), scratch.path(fits));
    EXPECT_FALSE(folder.path(too_long.c_str()).valid());
    EXPECT_FALSE(folder.path(too_long.c_str(), too_long.size()).valid());
    struct Case {
        const char* name;
        std::size_t length;
        bool has;
    } cases[] = {
        {"set_local_ip", 12, true},
        {"set_local_ip", 9, false},  // "set_local", not given whole
        {"set_local", 9, false},
    };
    for (const Case& c : cases) EXPECT_EQ(folder.has(c.name, c.length), c.has) << c.name << " " << c.length;
    // A request file named by its text alone is found whole, up to the longest name.
    scratch.put(fits, "info=10.0.0.7\n");
    EXPECT_TRUE(files::RequestFile(folder, fits.c_str()).exists());
    EXPECT_FALSE(files::RequestFile(folder, fits.substr(1).c_str()).exists());
}

// With descriptor 0 free, the folder may be opened on it: it is used, and closed when checked again.
// The walk to a folder takes and gives back descriptors one component at a time, so which one the
// folder lands on follows from its depth: of the scratch folder and one below it, one lands on 0.
TEST(RequestFolderNames, AFolderOnDescriptorZeroIsUsedAndClosedWhenCheckedAgain) {
    RequestFolder scratch;
    scratch.put("set_local_ip", "info=10.0.0.7\n");
    const std::string deeper = scratch.path("deeper");
    ASSERT_EQ(mkdir(deeper.c_str(), 0700), 0);
    {
        const int fd = open((deeper + "/set_local_ip").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "info=10.0.0.7\n", 14), 14);
        ASSERT_EQ(close(fd), 0);
    }
    // The folder as checked before holds no descriptor: one that is not there has none.
    const auto release = [&scratch] {
        setenv("DRV0960_REQUEST_DIR", scratch.path("missing").c_str(), 1);
        files::check_folder_on_next_call();
        files::RequestFolder{}.usable();
    };
    const auto checked_has = [] {
        files::check_folder_on_next_call();
        files::RequestFolder folder;
        return folder.has("set_local_ip", 12);
    };
    bool on_zero = false;
    for (const std::string& dir : {scratch.dir(), deeper}) {
        release();
        const int saved = dup(0);
        ASSERT_GE(saved, 0);
        close(0);
        setenv("DRV0960_REQUEST_DIR", dir.c_str(), 1);
        const bool has_first = checked_has();
        const bool zero_taken = fcntl(0, F_GETFD) != -1;
        const std::set<int> after_first = support::open_descriptors();
        const bool has_again = checked_has();
        const bool zero_again = fcntl(0, F_GETFD) != -1;
        const std::set<int> after_again = support::open_descriptors();
        release();  // off descriptor 0 before it is given back
        dup2(saved, 0);
        close(saved);
        EXPECT_TRUE(has_first) << dir;
        EXPECT_TRUE(has_again) << dir;
        EXPECT_EQ(after_again, after_first) << dir << ": the descriptor of the first check was not closed";
        EXPECT_EQ(zero_again, zero_taken) << dir;
        on_zero = on_zero || zero_taken;
    }
    EXPECT_TRUE(on_zero) << "neither folder landed on descriptor 0";
    setenv("DRV0960_REQUEST_DIR", scratch.dir().c_str(), 1);
}

}  // namespace
