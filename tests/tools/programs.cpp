#include "programs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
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

extern char** environ;

namespace programs {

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
    mkdir(root.c_str(), 0700);
    std::string t = root + "/run.XXXXXX";
    path = mkdtemp(t.data()) != nullptr ? t : "";
}

Scratch::~Scratch() {
    if (!path.empty()) testkit::remove_tree(path);
}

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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Result run(const Scratch& s, const std::vector<std::string>& args) {
    const std::string out = s.file("out"), err = s.file("err");
    const pid_t pid = spawn(args, out, err);
    if (pid < 0) return {};
    Result r;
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

Device::Device(const Scratch& s, const std::string& program, const std::vector<std::string>& extra) : out_(s.file("devsim.out")) {
    const std::string path_file = s.file("devsim.pty");
    std::vector<std::string> args = {program, "--path-file", path_file};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn(args, out_, s.file("devsim.err"));
    if (pid_ > 0 && wait_for(path_file, "\n")) line_ = lines(slurp(path_file)).front();
}

Device::~Device() { stop(); }

void Device::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait_status(pid_);
    pid_ = -1;
}

}  // namespace programs
