#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "files/write_file.h"
#include "support/descriptors.h"
#include "support/host_records.h"
#include "support/request_folder.h"

namespace {

using support::RequestFolder;

int write_file(const std::string& text, int mode, const std::string& path) { return files::writefile(text.c_str(), mode, path.c_str()); }

using support::with_stdin_closed;

TEST(Writefile, OverwritesTheBeginningOrAppends) {
    const std::string fits(1023, 'a');
    const std::string too_long(1024, 'b');
    // clang-format off
    struct Case {
        std::optional<std::string> before;  // nullopt: the file is missing
        int mode;
        std::string text;
        std::string after;
        bool stdin_closed = false;  // the file's descriptors start at 0
    } cases[] = {
        {"abcdefgh", 1, "XY", "XYcdefgh"},            // the rest of a longer file stays
        {"abcdefgh", -5, "XY", "XYcdefgh"},           // any mode but 0 overwrites
        {"abc", 0, "de", "abcde"},
        {std::nullopt, 1, "new", "new"},
        {std::nullopt, 0, "new", "new"},
        {"old", 1, "", "old"},
        {std::nullopt, 1, "", ""},
        {"", 0, "", ""},
        {"x", 1, fits, fits},
        {"x", 1, too_long, "x"},                      // does not fit: the file is left as it was
        {std::nullopt, 1, too_long, ""},              // ... created empty when missing
        {std::string(1000, 'c'), 0, std::string(23, 'd'), std::string(1000, 'c') + std::string(23, 'd')},
        {std::string(1000, 'c'), 0, std::string(24, 'd'), std::string(1000, 'c')},
        {fits, 0, "", fits},
        {too_long, 0, "", too_long},
        {"abc", 0, "de", "abcde", true},
        {"abcdefgh", 1, "XY", "XYcdefgh", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << (c.before ? c.before->substr(0, 12) : "(missing)") << " mode " << c.mode << " text "
                                        << c.text.substr(0, 12) << " (" << c.text.size() << ")");
        RequestFolder folder;
        if (c.before) folder.put("out", *c.before);
        int result = 0;
        const std::set<int> before = support::open_descriptors();
        bool zero_given_back = true;
        support::capture_stdout([&] {
            if (c.stdin_closed) {
                zero_given_back = with_stdin_closed([&] { result = write_file(c.text, c.mode, folder.path("out")); });
            } else {
                result = write_file(c.text, c.mode, folder.path("out"));
            }
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(support::open_descriptors(), before);  // none left open
        EXPECT_TRUE(zero_given_back);
        EXPECT_EQ(folder.content("out"), c.after);
        struct stat status {};
        ASSERT_EQ(stat(folder.path("out").c_str(), &status), 0);
        if (!c.before) {
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
    }
}

// The two calls build on each other: overwriting turns "ab" into "XY", and appending then yields
// "XYcd". The order of the last lines differs by mode: overwriting prints the buffer before its
// length, appending prints the length first.
TEST(Writefile, PrintsWhatItWrites) {
    RequestFolder folder;
    folder.put("out", "ab");
    EXPECT_EQ(support::capture_stdout([&] { write_file("XY", 1, folder.path("out")); }),
              "datelen=2\r\ninfo= X Y \r\nResultbuf= X Y Resultbuflen=2\r\n\r\n");
    EXPECT_EQ(support::capture_stdout([&] { write_file("cd", 0, folder.path("out")); }),
              "datelen=2\r\ninfo= c d \r\nResultbuflen=2\r\nResultbuf= X Y c d \r\n");
    EXPECT_EQ(folder.content("out"), "XYcd");
}

TEST(Writefile, UnwritablePathShowsOnlyInTheMessages) {
    RequestFolder folder;
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        int result = 0;
        testing::internal::CaptureStderr();
        support::capture_stdout([&] { result = write_file("abc", mode, folder.path("missing/out")); });
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1);
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // rest of the message may vary.
        EXPECT_EQ(errors.rfind("open: ", 0), 0u) << errors;
    }
}

TEST(WriteDataFile, ResultsAndMessages) {
    RequestFolder folder;
    folder.put("file", "12345");
    folder.put("file-at-0", "12345");
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    const std::string invalid = std::string("open: ") + std::strerror(EINVAL) + "\n";  // what is no regular file says
    struct Case {
        std::string path;
        int want;
        const char* label;
        bool stdin_closed;  // the file gets descriptor 0
    } cases[] = {
        {folder.path("file"), 1, nullptr, false},           {folder.path("new"), 1, nullptr, false},
        {folder.path("file-at-0"), 1, nullptr, true},       {folder.path("new-at-0"), 1, nullptr, true},
        {folder.path("missing/file"), -1, "open: ", false}, {folder.path("fifo"), -1, invalid.c_str(), false},  // no regular file
        {folder.path("fifo"), -1, invalid.c_str(), true},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        int result = 0;
        errno = 0;  // what the message says is the call's own reason
        if (c.stdin_closed) {
            EXPECT_TRUE(with_stdin_closed([&] { result = files::WriteDATA_File(c.path.c_str(), "ab"); })) << c.path;
        } else {
            result = files::WriteDATA_File(c.path.c_str(), "ab");
        }
        EXPECT_EQ(result, c.want) << c.path;
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.label) {
            EXPECT_EQ(errors.rfind(c.label, 0), 0u) << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
    }
    EXPECT_EQ(folder.content("file"), "ab345");
    EXPECT_EQ(folder.content("new"), "ab");
    EXPECT_EQ(folder.content("file-at-0"), "ab345");
    EXPECT_EQ(folder.content("new-at-0"), "ab");
}

// Another user's link in a shared folder must not let writefile overwrite or create its target,
// and a FIFO must not hold the caller up.
TEST(Writefile, NeitherThroughALinkNorOntoAFifo) {
    RequestFolder folder;
    folder.put("target", "precious");
    ASSERT_EQ(symlink(folder.path("target").c_str(), folder.path("link").c_str()), 0);
    // The target of this link is never created, so a writer that followed the link would make
    // "nowhere" appear.
    ASSERT_EQ(symlink(folder.path("nowhere").c_str(), folder.path("dangling").c_str()), 0);
    // Nothing reads from this FIFO, so a blocking open for writing only would wait forever.
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "dangling", "fifo"}) {
        for (const int mode : {1, 0}) {
            SCOPED_TRACE(testing::Message() << name << " mode " << mode);
            alarm(10);  // a blocking open ends the program here instead of hanging the suite
            int result = 0;
            testing::internal::CaptureStderr();
            support::capture_stdout([&] { result = write_file("XY", mode, folder.path(name)); });
            const std::string errors = testing::internal::GetCapturedStderr();
            // Cancels the pending alarm, which would otherwise end the program during a later
            // test.
            alarm(0);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(errors.rfind("open: ", 0), 0u) << errors;
        }
    }
    EXPECT_EQ(folder.content("target"), "precious");
    EXPECT_FALSE(folder.has("nowhere"));
    struct stat status {};
    // lstat looks at the name itself and does not follow links. The FIFO must still be one, not
    // have been replaced by a regular file.
    ASSERT_EQ(lstat(folder.path("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
