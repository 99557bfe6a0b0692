// devsim as a program: its fault options and addresses reach the line as the options say. A
// client here sends request frames over devsim's pseudo-terminal and reads the replies.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devsim/frame.h"
#include "serial/serial_line.h"
#include "support/frames.h"
#include "testkit/environment.h"

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// devsim with these options in a folder of its own; stopped and removed at the end.
class Devsim {
public:
    explicit Devsim(const std::vector<std::string>& options) : dir_(testkit::make_folder("devsim-cli")) {
        std::vector<std::string> args = {DEVSIM_PATH, "--path-file", dir_ + "/pty"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Devsim() {
        if (pid_ > 0 && status_ < 0) kill(pid_, SIGTERM);
        exit_status();
        testkit::remove_tree(dir_);
    }
    Devsim(const Devsim&) = delete;
    Devsim& operator=(const Devsim&) = delete;

    // The line devsim serves, opened as a host opens it (invalid when devsim did not start).
    serial::Fd line() {
        for (int i = 0; i < 250 && slurp(dir_ + "/pty").find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string path = slurp(dir_ + "/pty");
        if (path.empty()) return {};
        return serial::open_line(path.substr(0, path.find('\n')), serial::LineSettings{});
    }
    int exit_status() {
        if (pid_ > 0 && status_ < 0) {
            int st = 0;
            waitpid(pid_, &st, 0);
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return status_;
    }
    std::string err() const { return slurp(dir_ + "/err"); }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

std::string ask(int fd, std::uint8_t adr) {
    serial::write_all(fd, support::frame(adr, 0x40, 0x42, "FF"));
    return serial::read_reply(fd, serial::ReadLimits{.first_byte_ms = 300});
}

// One letter per reply: S silence, B bad checksum, A another ADR, . the reply as it should be.
char letter(const std::string& reply) {
    if (reply.empty()) return 'S';
    const devsim::ParsedFrame p = devsim::parse_frame(reply);
    if (!p.checksum_ok) return 'B';
    return p.adr == 1 ? '.' : 'A';
}

TEST(DevsimCli, FaultOptionsAccumulate) {
    Devsim devsim({"--fault", "silence:2", "--fault", "bad-checksum", "--fault-every", "other-adr:2"});
    const serial::Fd line = devsim.line();
    ASSERT_TRUE(line) << devsim.err();
    std::string got;
    for (int i = 0; i < 7; ++i) got += letter(ask(line.get(), 1));
    // The counts one after the other, then the period's replies that fell under them.
    EXPECT_EQ(got, "SSBAAA.");
}

TEST(DevsimCli, AddressesMakeABusOfDevicesOfTheirOwn) {
    Devsim devsim({"--address", "1", "--address", "2"});
    const serial::Fd line = devsim.line();
    ASSERT_TRUE(line) << devsim.err();
    const devsim::ParsedFrame one = devsim::parse_frame(ask(line.get(), 1));
    const devsim::ParsedFrame two = devsim::parse_frame(ask(line.get(), 2));
    ASSERT_TRUE(one.well_formed() && two.well_formed());
    EXPECT_EQ(one.adr, 1);
    EXPECT_EQ(two.adr, 2);
    EXPECT_NE(one.info, two.info);
    EXPECT_EQ(ask(line.get(), 3), "");
}

TEST(DevsimCli, AddressesThatCannotMakeABusAreRefused) {
    const std::vector<std::string> cases[] = {{"--address", "1", "--address", "1"}, {"--address", "-1", "--address", "2"}};
    for (const auto& c : cases) {
        Devsim devsim(c);
        EXPECT_EQ(devsim.exit_status(), 2) << c[3];
        EXPECT_NE(devsim.err().find("--address"), std::string::npos) << devsim.err();
    }
}

}  // namespace
