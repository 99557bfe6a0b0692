// hostsim and devsim run as programs, as a field engineer runs them: started with their
// standard output and error in files of a scratch folder, their exit status read back; devsim
// serves a pseudo-terminal of its own.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace programs {

std::string slurp(const std::string& path);
std::vector<std::string> lines(const std::string& text);

// A folder of the test's own under `root`, removed at the end. The root lies in the build
// folder, where the programs copied into it may run.
struct Scratch {
    explicit Scratch(const std::string& root);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err);
int wait_status(pid_t pid);  // the exit status, or 128 + the signal's number

struct Result {
    int status = -1;
    std::string out, err;
};
Result run(const Scratch& s, const std::vector<std::string>& args);

// Waits until the file holds the text (or about ten seconds have passed).
bool wait_for(const std::string& path, const std::string& text);

// devsim (at `program`) on a pseudo-terminal of its own, stopped at the end; its standard output
// and error are the files devsim.out and devsim.err of the scratch folder.
class Device {
public:
    // Returns once devsim has named its line, has ended, or about ten seconds have passed.
    Device(const Scratch& s, const std::string& program, const std::vector<std::string>& extra);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    void stop();
    // Waits for devsim to end by itself (one that refused its options).
    int exit_status();
    const std::string& line() const { return line_; }  // "" when devsim named none
    const std::string& output() const { return out_; }
    std::string errors() const { return slurp(err_); }

private:
    bool ended();

    pid_t pid_ = -1;
    int status_ = -1;
    std::string line_, out_, err_;
};

// hostsim's arguments against a line, with this build's plug-in: the time-out before a reply,
// then a gap that ends a reply without a CR wider than a real line needs (on a loaded test
// machine a reply written at once may still reach the host in two parts, and the tests are about
// what the reply holds, not about the gap), then extra.
std::vector<std::string> hostsim(const std::string& line, const std::vector<std::string>& extra, const char* timeout_ms = "300");
// ... and the project's signal map (docs/signals.json) before extra.
std::vector<std::string> hostsim_mapped(const std::string& line, const std::vector<std::string>& extra, const char* timeout_ms = "300");

// The line of one signal in hostsim's view ("  17 SIG017 ...").
std::string signal_line(const std::string& out, int number);

}  // namespace programs
