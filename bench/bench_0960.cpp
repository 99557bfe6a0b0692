// Benchmarks of the two exchange entries against the cheapest work that could do their job:
//
//   CMDSend_0960 with no pending work  vs  the bare existence tests of the same request files
//   CMDSend_0960 with a pending set-request, with one configuration request file waiting
//   DataAnalyse_0960 of one reply per command type of the poll cycle  vs  one pass over its bytes
//   one whole poll cycle (22 exchanges)
//
// Each ratio is a counter of the benchmark that measures both sides, interleaved in the same
// iterations. The plug-in's diagnostics go to /dev/null while measuring; standard output is fully
// buffered, as it is for a host whose output goes to a file.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/frame.h"
#include "site/site.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// ---- Which existence tests the scheduler makes --------------------------------------------------
// access(), stat() and the faccessat system call (relative to a folder's descriptor) are
// interposed: while `recording` is set, every path the plug-in tests is noted with the call it
// used, so that the baseline repeats exactly those calls.

enum class Probe { Access, Stat, Lstat, FaccessatSyscall };
struct ProbeCall {
    Probe probe;
    std::string path;
    int mode;
    int folder = -1;  // FaccessatSyscall: the folder's descriptor
};

bool recording = false;
std::vector<ProbeCall>* recorded = nullptr;

template <typename Fn>
Fn next_symbol(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

using AccessFn = int (*)(const char*, int);
using StatFn = int (*)(const char*, struct stat*);
AccessFn real_access() {
    static const AccessFn fn = next_symbol<AccessFn>("access");
    return fn;
}
StatFn real_stat() {
    static const StatFn fn = next_symbol<StatFn>("stat");
    return fn;
}
StatFn real_lstat() {
    static const StatFn fn = next_symbol<StatFn>("lstat");
    return fn;
}

using SyscallFn = long (*)(long, ...);
SyscallFn real_syscall() {
    static const SyscallFn fn = next_symbol<SyscallFn>("syscall");
    return fn;
}

void note(Probe probe, const char* path, int mode, int folder = -1) {
    if (recording && recorded != nullptr) recorded->push_back({probe, path, mode, folder});
}

}  // namespace

extern "C" int access(const char* path, int mode) {
    note(Probe::Access, path, mode);
    return real_access()(path, mode);
}
extern "C" int stat(const char* path, struct stat* st) {
    note(Probe::Stat, path, 0);
    return real_stat()(path, st);
}
extern "C" int lstat(const char* path, struct stat* st) {
    note(Probe::Lstat, path, 0);
    return real_lstat()(path, st);
}
// Passes on six arguments whatever the call takes (the kernel looks at those it needs only).
extern "C" long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_faccessat)
        note(Probe::FaccessatSyscall, reinterpret_cast<const char*>(a[1]),  // NOLINT(performance-no-int-to-ptr): a raw system-call word
             static_cast<int>(a[2]), static_cast<int>(a[0]));
    return real_syscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace {

site::Sandbox* sandbox = nullptr;

// The existence tests of one idle CMDSend_0960 call, as the plug-in makes them.
std::vector<ProbeCall> idle_probes() {
    site::Host host;
    std::vector<ProbeCall> calls;
    site::QuietStdout quiet;
    recorded = &calls;
    recording = true;
    CMDSend_0960(0, host.block(), host.port());
    recording = false;
    recorded = nullptr;
    return calls;
}

int run_probes(const std::vector<ProbeCall>& calls) {
    int found = 0;
    struct stat st;
    for (const ProbeCall& c : calls) {
        switch (c.probe) {
            case Probe::Access: found += real_access()(c.path.c_str(), c.mode) == 0; break;
            case Probe::Stat: found += real_stat()(c.path.c_str(), &st) == 0; break;
            case Probe::Lstat: found += real_lstat()(c.path.c_str(), &st) == 0; break;
            case Probe::FaccessatSyscall: found += real_syscall()(SYS_faccessat, c.folder, c.path.c_str(), c.mode) == 0; break;
        }
    }
    return found;
}

void BM_ExistenceTests(benchmark::State& state) {
    const std::vector<ProbeCall> calls = idle_probes();
    for (auto _ : state) benchmark::DoNotOptimize(run_probes(calls));
    state.counters["existence_tests"] = static_cast<double>(calls.size());
}

// No set-request, no request file: every request file is tested and absent, then a poll request.
void BM_CMDSend_NoPendingWork(benchmark::State& state) {
    const std::vector<ProbeCall> calls = idle_probes();
    site::Host host;
    double baseline = 0, sent = 0;
    {
        site::QuietStdout quiet;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(CMDSend_0960(0, host.block(), host.port()));
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(run_probes(calls));
            const auto t2 = Clock::now();
            state.SetIterationTime(seconds(t0, t1));
            sent += seconds(t0, t1);
            baseline += seconds(t1, t2);
        }
    }
    state.counters["existence_tests"] = static_cast<double>(calls.size());
    state.counters["baseline_us"] = benchmark::Counter(baseline * 1e6, benchmark::Counter::kAvgIterations);
    if (calls.empty()) {
        state.SetLabel("this build tests no request file");
        return;
    }
    state.counters["x_existence_tests"] = sent / baseline;
}

// A set-request of signal 1 (the last global rung: every per-unit signal is looked at first).
void BM_CMDSend_PendingSetRequest(benchmark::State& state) {
    site::Host host;
    SignalRecord& signal = host.block()->signal[1];
    int result = 0;
    {
        site::QuietStdout quiet;
        for (auto _ : state) {
            signal.setpoint = 53.5;
            signal.setRequest = 1;
            result = CMDSend_0960(0, host.block(), host.port());
        }
    }
    if (result != 66) state.SkipWithError("the set-request was not sent");
}

// One configuration request file waiting; re-created before each call, outside the timed part.
void BM_CMDSend_ConfigurationFile(benchmark::State& state) {
    const char* name = state.range(0) == 0 ? "set_local_ip" : "set_vpnpsw2";
    const char* content = state.range(0) == 0 ? "info=192.168.1.10\n" : "info=Secret-0960\n";
    const std::string path = sandbox->request_path(name);
    site::Host host;
    int result = 0;
    {
        site::QuietStdout quiet;
        for (auto _ : state) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
            if (fd < 0 || ::write(fd, content, std::strlen(content)) < 0) state.SkipWithError("cannot write the request file");
            ::close(fd);
            const auto t0 = Clock::now();
            result = CMDSend_0960(0, host.block(), host.port());
            state.SetIterationTime(seconds(t0, Clock::now()));
        }
    }
    ::unlink(path.c_str());
    state.SetLabel(name);
    if (result != 66) state.SkipWithError("the configuration request was not sent");
}

// One reply, analysed as the host would after its request; beside it, the plug-in's own single
// pass over the same bytes (the checksum sum), timed in batches to stay clear of the clock's cost.
void BM_DataAnalyse(benchmark::State& state, const site::Reply* reply) {
    constexpr int kPasses = 16;
    site::Host host;
    double analysed = 0, passes = 0;
    int result = 0;
    {
        site::QuietStdout quiet;
        for (auto _ : state) {
            host.in_flight(reply->type);
            host.receive(reply->frame);
            const auto t0 = Clock::now();
            result = DataAnalyse_0960(host.block(), host.port(), host.serial(), host.result_text());
            const auto t1 = Clock::now();
            const char* rx = host.port()->receiveArea;
            const int n = static_cast<int>(reply->frame.size()) - 2;
            for (int k = 0; k < kPasses; ++k) {
                benchmark::DoNotOptimize(rx);
                benchmark::DoNotOptimize(codec::CheckSum(rx + 1, n));
            }
            const auto t2 = Clock::now();
            state.SetIterationTime(seconds(t0, t1));
            analysed += seconds(t0, t1);
            passes += seconds(t1, t2) / kPasses;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply->frame.size()));
    state.counters["bytes"] = static_cast<double>(reply->frame.size());
    state.counters["x_single_pass"] = passes > 0 ? analysed / passes : 0.0;
    if (result != 1) state.SkipWithError("the reply was not taken");
}

// A whole poll cycle of the site, as the host drives it.
void BM_PollCycle(benchmark::State& state) {
    site::Host host;
    int taken = 0;
    {
        site::QuietStdout quiet;
        for (auto _ : state) {
            taken = 0;
            for (int k = 0; k < site::kExchangesPerCycle; ++k) taken += site::exchange(host) == 1;
        }
    }
    state.counters["exchanges"] =
        benchmark::Counter(static_cast<double>(site::kExchangesPerCycle), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["replies_taken"] = taken;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    site::Sandbox box;
    sandbox = &box;

    benchmark::RegisterBenchmark("CMDSend_0960/no_pending_work", BM_CMDSend_NoPendingWork)->UseManualTime();
    benchmark::RegisterBenchmark("ExistenceTests/same_paths", BM_ExistenceTests);
    benchmark::RegisterBenchmark("CMDSend_0960/pending_set_request", BM_CMDSend_PendingSetRequest);
    benchmark::RegisterBenchmark("CMDSend_0960/configuration_file", BM_CMDSend_ConfigurationFile)->Arg(0)->Arg(1)->UseManualTime();
    for (const site::Reply& reply : site::poll_replies()) {
        char name[80];
        std::snprintf(name, sizeof name, "DataAnalyse_0960/%04X_%s", reply.type, reply.what);
        for (char* c = name; *c != '\0'; ++c)
            if (*c == ' ') *c = '_';
        benchmark::RegisterBenchmark(name, BM_DataAnalyse, &reply)->UseManualTime();
    }
    benchmark::RegisterBenchmark("PollCycle/22_exchanges", BM_PollCycle)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
