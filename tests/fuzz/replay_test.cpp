#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/analyse_case.h"
#include "harness/sandbox.h"
#include "harness/send_case.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The inputs of one target: its seeds and its regression inputs, by path.
std::vector<std::string> inputs_of(const std::string& target) {
    std::vector<std::string> paths;
    for (const std::string root : {DRV0960_CORPUS_DIR, DRV0960_REGRESSION_DIR}) {
        const std::string dir = root + "/" + target;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') paths.push_back(dir + "/" + e->d_name);
            closedir(d);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class FuzzReplay : public testing::Test {
protected:
    void SetUp() override { fuzzing::prepare_sandbox(); }  // private request folder, stand-in date
};

// Every seed and regression input of each target keeps that target's invariants; a scheduler
// input also leaves no request file behind.
TEST_F(FuzzReplay, EveryInputKeepsItsTargetsInvariants) {
    struct Case {
        const char* target;
        std::string (*check)(fuzzing::ExactRecords& records, const Bytes& b);  // "" when kept
    } cases[] = {
        {"data_analyse", [](fuzzing::ExactRecords& records,
                            const Bytes& b) { return fuzzing::run_and_check(records, fuzzing::AnalyseCase::parse(b.data(), b.size())); }},
        {"cmd_send",
         [](fuzzing::ExactRecords& records, const Bytes& b) {
             const std::string broken = fuzzing::run_and_check(records, fuzzing::SendCase::parse(b.data(), b.size()));
             return broken.empty() && !fuzzing::request_folder_empty() ? std::string("a request file was left behind") : broken;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto paths = inputs_of(c.target);
        ASSERT_FALSE(paths.empty()) << "no seeds under " << DRV0960_CORPUS_DIR;
        fuzzing::ExactRecords records;
        for (const std::string& path : paths) EXPECT_EQ(c.check(records, read_file(path)), "") << path;
    }
}

// Every seed of the reply corpus that the generator names after a decoded command type is a good
// reply: the analysis takes it. (A seed that the intake rejected would exercise nothing.)
TEST_F(FuzzReplay, TheReplySeedsAreTaken) {
    fuzzing::ExactRecords records;
    for (const std::string& path : inputs_of("data_analyse")) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (path.find("/corpus/") == std::string::npos || name.rfind("intake-", 0) == 0 || name.rfind("8049", 0) == 0) continue;
        const Bytes b = read_file(path);
        int result = -1;
        EXPECT_EQ(fuzzing::run_and_check(records, fuzzing::AnalyseCase::parse(b.data(), b.size()), &result), "") << path;
        EXPECT_EQ(result, 1) << path;
    }
    // The clock reply ran the stand-in, not the real date.
    EXPECT_GT(fuzzing::date_runs(), 0);
}

}  // namespace
