// The exchange path allocates nothing: a whole poll cycle (with no request file present) and the
// analysis of every reply family run without a single heap allocation, in the plug-in, in the C
// library on its behalf (stdio, time conversion) or in the parent side of the clock command's
// process start.
//
// malloc and its kin and operator new and delete are defined here, in the test program, so that
// every allocation of the process comes through them; they count while a Counting is active and
// forward to the C library's allocator.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "site/site.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

bool counting = false;
unsigned long allocations = 0;
constexpr int kNoted = 4;
void* callers[kNoted];  // who asked for the first allocations (for the failure message)
std::size_t sizes[kNoted];

__attribute__((noinline)) void count(std::size_t size, void* caller) {
    if (!counting) return;
    if (allocations < kNoted) {
        callers[allocations] = caller;
        sizes[allocations] = size;
    }
    ++allocations;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    count(n, __builtin_return_address(0));
    return __libc_malloc(n);
}
void* calloc(std::size_t k, std::size_t n) {
    count(k * n, __builtin_return_address(0));
    return __libc_calloc(k, n);
}
void* realloc(void* p, std::size_t n) {
    count(n, __builtin_return_address(0));
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count(n, __builtin_return_address(0));
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count(n, __builtin_return_address(0));
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    count(n, __builtin_return_address(0));
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t n) {
    count(n, __builtin_return_address(0));
    if (void* p = __libc_malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    count(n, __builtin_return_address(0));
    return __libc_malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }

namespace {

// Counts the allocations made while it lives; the plug-in's diagnostics go to /dev/null meanwhile.
class Counting {
public:
    Counting() {
        allocations = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    site::QuietStdout quiet_;
};

std::string first_allocations() {
    std::ostringstream out;
    for (unsigned long k = 0; k < allocations && k < kNoted; ++k) {
        Dl_info info{};
        const char* where = ::dladdr(callers[k], &info) != 0 && info.dli_sname != nullptr ? info.dli_sname : "?";
        out << "\n  " << sizes[k] << " bytes, asked for from " << where << " (" << callers[k] << ")";
    }
    return out.str();
}

void quietly(void (*fn)(site::Host&), site::Host& host) {
    site::QuietStdout quiet;
    fn(host);
}

void whole_cycle(site::Host& host) {
    for (int k = 0; k < site::kExchangesPerCycle; ++k) site::exchange(host);
}

class Allocation : public testing::Test {
protected:
    // With TZ unset, the C library's mktime duplicates the name of the zone file on every call
    // (a malloc and a free inside the library); with TZ set, to anything, it allocates only on its
    // first call. The suite runs with TZ=UTC; so does this program when started by hand.
    static void SetUpTestSuite() { ::setenv("TZ", "UTC", 0); }

    site::Sandbox sandbox_;  // empty request folder, harmless "date" first on PATH
    site::Host host_;
};

TEST_F(Allocation, CounterSeesAllocationsOfThisProcess) {
    // The interposition itself works: the C library's own allocations come through it.
    unsigned long seen = 0;
    {
        Counting c;
        FILE* f = std::fopen("/dev/null", "w");
        if (f != nullptr) (void)std::fclose(f);  // nothing written
        seen = allocations;
    }
    EXPECT_GE(seen, 1u);
}

TEST_F(Allocation, WholePollCycleAllocatesNothing) {
    quietly(whole_cycle, host_);  // warm-up: stdio's buffer, the time zone
    int results[site::kExchangesPerCycle] = {};
    {
        Counting c;
        for (int& r : results) r = site::exchange(host_);
    }
    EXPECT_EQ(allocations, 0u) << first_allocations();
    for (int k = 0; k < site::kExchangesPerCycle; ++k) EXPECT_EQ(results[k], 1) << "exchange " << k + 1;
}

TEST_F(Allocation, AnalysisOfEveryReplyFamilyAllocatesNothing) {
    quietly(whole_cycle, host_);
    for (const site::Reply& reply : site::poll_replies()) {
        host_.in_flight(reply.type);
        host_.receive(reply.frame);
        int result = 0;
        {
            Counting c;
            result = DataAnalyse_0960(host_.block(), host_.port(), host_.serial(), host_.result_text());
        }
        EXPECT_EQ(allocations, 0u) << std::hex << reply.type << " (" << reply.what << ")" << first_allocations();
        EXPECT_EQ(result, 1) << std::hex << reply.type;
    }
}

// The clock reply runs "date -s ..."; starting it must not allocate in the plug-in's process.
// The fake date notes its arguments, which proves that it ran.
TEST_F(Allocation, ClockCommandStartsWithoutAllocating) {
    quietly(whole_cycle, host_);
    sandbox_.date().forget();
    const site::Reply* clock = site::reply_for(0x404D);
    ASSERT_NE(clock, nullptr);
    host_.in_flight(clock->type);
    host_.receive(clock->frame);
    int result = 0;
    {
        Counting c;
        result = DataAnalyse_0960(host_.block(), host_.port(), host_.serial(), host_.result_text());
    }
    EXPECT_EQ(allocations, 0u) << first_allocations();
    ASSERT_EQ(result, 1);

    // The plug-in waits for the command to end.
    EXPECT_EQ(sandbox_.date().calls(), std::vector<std::string>{"[-s][2024-06-15 10:30:00]"});
}

}  // namespace
