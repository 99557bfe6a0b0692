/*
 * Starts programs with posix_spawn, sends their output to files and reads those files back for the
 * tests. run() does this for a program that ends by itself, while Device keeps one running, polls
 * a path file until a line's name stands there, and stops the program with SIGTERM. A child can be
 * waited for only once, so Device keeps the exit status in status_, where -1 means not collected
 * yet, and looks there before it waits again. The functions at the end build hostsim's arguments
 * and pick one signal's line from its output.
 */
#include "programs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testkit/environment.h"

namespace programs {

// A file that does not exist yet reads as "", so the polling loops can call this before the
// program has created it.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

Scratch::Scratch(const std::string& root) {
    // The result is not looked at because the root may exist already; if it cannot be used,
    // mkdtemp fails and path stays empty.
    mkdir(root.c_str(), 0700);
    std::string t = root + "/run.XXXXXX";
    path = mkdtemp(t.data()) != nullptr ? t : "";
}

Scratch::~Scratch() {
    if (!path.empty()) testkit::remove_tree(path);
}

// args[0] must be the program's path, since PATH is not searched. Returns -1 when the start fails.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program ended by SIGTERM, signal 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Result run(const Scratch& s, const std::vector<std::string>& args) {
    const std::string out = s.file("out"), err = s.file("err");
    const pid_t pid = spawn(args, out, err);
    if (pid < 0) return {};
    Result r;
    // The files are read only after the program has ended, when its output is complete.
    r.status = wait_status(pid);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

bool wait_for(const std::string& path, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        if (slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Device::Device(const Scratch& s, const std::string& program, const std::vector<std::string>& extra)
    : out_(s.file("devsim.out")), err_(s.file("devsim.err")) {
    const std::string path_file = s.file("devsim.pty");
    std::vector<std::string> args = {program, "--path-file", path_file};
    args.insert(args.end(), extra.begin(), extra.end());
    // An earlier devsim of the same folder left its line's name there; that line is gone.
    std::remove(path_file.c_str());
    pid_ = spawn(args, out_, err_);
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
        const std::string named = slurp(path_file);
        // The newline shows that the name is complete; without it a half-written name could be
        // taken.
        if (named.find('\n') != std::string::npos) {
            line_ = named.substr(0, named.find('\n'));
            return;
        }
        // A program that has ended will name no line, so the wait stops and line_ stays empty.
        if (ended()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Device::~Device() { stop(); }

bool Device::ended() {
    int status = 0;
    // WNOHANG gives 0 while the program runs. Once it gives the pid the child is reaped, so the
    // status must be kept here.
    if (status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_ >= 0;
}

void Device::stop() {
    // After the status is collected the pid may belong to another process, so no signal may go to
    // it.
    if (pid_ <= 0 || status_ >= 0) return;
    kill(pid_, SIGTERM);
    status_ = wait_status(pid_);
}

int Device::exit_status() {
    if (pid_ > 0 && status_ < 0) status_ = wait_status(pid_);
    return status_;
}

std::string signal_line(const std::string& out, int number) {
    char head[16];
    // For 17 this gives "  17 SIG017 ", which must stand at the very start of a line.
    std::snprintf(head, sizeof head, "%4d SIG%03d ", number, number);
    for (const auto& l : lines(out))
        if (l.rfind(head, 0) == 0) return l;
    return "(no line for signal " + std::to_string(number) + ")";
}

std::vector<std::string> hostsim(const std::string& line, const std::vector<std::string>& extra, const char* timeout_ms) {
    std::vector<std::string> args = {HOSTSIM_PATH, "--plugin", PLUGIN_PATH, "--line", line, "--timeout-ms", timeout_ms, "--gap-ms", "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> hostsim_mapped(const std::string& line, const std::vector<std::string>& extra, const char* timeout_ms) {
    std::vector<std::string> mapped = {"--signal-map", SIGNAL_MAP};
    mapped.insert(mapped.end(), extra.begin(), extra.end());
    return hostsim(line, mapped, timeout_ms);
}

}  // namespace programs
