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

// A folder of the test's own under `root`, removed at the end.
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
// is the file `output()`.
class Device {
public:
    Device(const Scratch& s, const std::string& program, const std::vector<std::string>& extra);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    void stop();
    const std::string& line() const { return line_; }
    const std::string& output() const { return out_; }

private:
    pid_t pid_ = -1;
    std::string line_, out_;
};

}  // namespace programs
