// libFuzzer target: one request file of any content at one of the plug-in's request file names,
// then three CMDSend_0960 calls with nothing else to do. Whatever the content:
//   - a configuration file's command goes out at most once, and only while its file is removed;
//   - a file removed without its command going out held no value (more than 256 bytes, or no key
//     before its first zero byte): a file with a value is never lost;
//   - every frame is well formed, and nothing else appears in the request folder (but "TimeSet").
//
//   byte 0   which file, modulo n + 3 for the n configuration files: 0..n-1 the configuration
//            files in their order, n "SEND_AKEY", n + 1 "set_time_from_sc_setpoint", n + 2
//            "TimeSetFromServer"
//   byte 1   bit 0: the block has own index 2 (deviceCode 201) instead of 1 (101)
//            bit 1: signal 2's set-request is raised
//   bytes 2- the file's content
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness/exact_records.h"
#include "harness/request_frame.h"
#include "harness/sandbox.h"
#include "host/device_block.h"
#include "scheduler/scheduler.h"
#include "testkit/configuration_files.h"

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& file) {
    std::fprintf(stderr, "invariant violated: %s (file %s)\n", what.c_str(), file.c_str());
    std::abort();
}

void empty_folder(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

int entries(const std::string& dir, const std::string& allowed_1, const std::string& allowed_2) {
    int others = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && n != allowed_1 && n != allowed_2) ++others;
        }
        closedir(d);
    }
    return others;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::prepare_sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<testkit::ConfigurationFile>& kFiles = testkit::configuration_files();
    static fuzzing::ExactRecords records;
    if (size < 2) return 0;
    const std::string& dir = fuzzing::prepare_sandbox();
    empty_folder(dir);

    const auto n = static_cast<unsigned>(kFiles.size());
    const unsigned which = data[0] % (n + 3);
    const bool configuration = which < n;
    const bool key_file = which == n, clock_file = which == n + 1;
    const std::string name = configuration ? kFiles[which].name
                             : key_file    ? "SEND_AKEY"
                             : clock_file  ? "set_time_from_sc_setpoint"
                                           : "TimeSetFromServer";
    const std::string path = dir + "/" + name;
    const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    close(fd);
    // Whether the file holds a value at all: at most 256 bytes (the most of a request file that is
    // read), its key before the first zero byte.
    constexpr std::size_t kLargestRequest = 256;
    const char* key = key_file ? "AKEY01" : "info";
    const bool has_value = content.size() <= kLargestRequest && std::strstr(content.c_str(), key) != nullptr;

    records.reset();
    DeviceBlock* block = records.block();
    block->deviceCode = (data[1] & 1) ? 201 : 101;
    block->fullPoll = 1;
    if (data[1] & 2) block->signal[2].setRequest = 1;

    int sent = 0;
    bool removed_when_sent = true;
    for (int call = 0; call < 3; ++call) {
        records.poison(fuzzing::PortUse::Sending);
        const int result = static_cast<int>(scheduler::CMDSend_0960(0, block, records.port()));
        records.unpoison_all();
        if (result != 1 && result != 66) fail("result " + std::to_string(result), name);
        fuzzing::RequestFrame frame;
        const std::string bad = fuzzing::check_request_frame(*records.port(), frame);
        if (!bad.empty()) fail("bad frame: " + bad, name);
        if (configuration && result == 66 && frame.cid1 == 0xD5) {
            if (frame.cid2 != kFiles[which].cid2 || frame.info.empty() || frame.info[0] != kFiles[which].code)
                fail("a configuration command for another file", name);
            if (block->deviceCode != 101) fail("a configuration command from own index 2", name);
            ++sent;
            if (exists(path)) removed_when_sent = false;
        }
    }
    if (entries(dir, name, "TimeSet") != 0) fail("a stray file in the request folder", name);
    if (configuration) {
        if (sent > 1) fail("a configuration command sent twice", name);
        if (!removed_when_sent) fail("a configuration command sent while its file stays", name);
        if (!exists(path) && sent == 0 && has_value) fail("a file with a value removed unsent", name);
        if (sent == 1 && !has_value) fail("a command sent from a file without a value", name);
    }
    if (clock_file && (data[1] & 2) == 0 && !exists(path)) fail("the clock file removed without its set-request", name);
    return 0;
}
