/*
 * Reports faccessat calls and their answers to one process-wide observer. On x86-64,
 * observe_entry_tests installs a SIGSYS handler and then a seccomp filter; the filter stops the
 * chosen call, and the handler repeats it from another instruction, reports it through
 * entry_test_made and hands the answer back. On other builds only the observer is stored.
 */
#include "support/entry_tests.h"

#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include "platform/entry_test.h"
#endif

#include <cerrno>
#include <cstdint>

namespace support {

namespace {

EntryTestObserver g_observer = nullptr;

#if defined(__x86_64__)

// The test made again, from here: this system call instruction is not the trapped one.
long faccessat_here(long folder, long name, long mode) {
    long result = SYS_faccessat;
    asm volatile("syscall" : "+a"(result) : "D"(folder), "S"(name), "d"(mode) : "rcx", "r11", "memory");
    return result;
}

constexpr int kBySeccomp = 1;  // si_code of a SIGSYS the filter raised (the kernel's SYS_SECCOMP)

// The call's arguments arrive in rdi, rsi and rdx, and what is left in rax becomes its return
// value, so a missing file comes back as the raw -ENOENT. SIGSYS stays blocked meanwhile: an
// observer that itself reached the trapped instruction would end the process.
void on_trap(int, siginfo_t* info, void* context) {
    if (info->si_code != kBySeccomp) return;
    const int saved_errno = errno;
    auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const long folder = registers[REG_RDI];
    const long name = registers[REG_RSI];
    const long result = faccessat_here(folder, name, registers[REG_RDX]);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a raw system-call word
    entry_test_made(static_cast<int>(folder), reinterpret_cast<const char*>(name), result);
    registers[REG_RAX] = result;
    errno = saved_errno;
}

bool install_trap() {
    struct sigaction action {};
    action.sa_sigaction = on_trap;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // The handler must stand before the filter does, since a trapped call without one ends the
    // process.
    if (sigaction(SIGSYS, &action, nullptr) != 0) return false;

    // The filter sees the address just after the system call instruction, hence the return label.
    // BPF loads 32 bits at a time: 0x00007f1234567890 is compared as low 0x34567890, then high
    // 0x7f12. Each match skips the ALLOW that follows it, so only a full match reaches TRAP.
    const auto at = reinterpret_cast<std::uint64_t>(drv0960_entry_test_return);
    const auto low = static_cast<std::uint32_t>(at);
    const auto high = static_cast<std::uint32_t>(at >> 32);
    constexpr std::uint32_t kIpLow = offsetof(seccomp_data, instruction_pointer);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_faccessat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpLow),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpLow + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    // The kernel refuses a filter from an unprivileged process without this flag.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    // Covers the calling thread and those it starts later, not threads already running.
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

#endif

}  // namespace

bool observe_entry_tests(EntryTestObserver observer) {
    const bool first = g_observer == nullptr;
    g_observer = observer;
#if defined(__x86_64__)
    static bool installed = false;
    if (first) installed = install_trap();
    return installed;
#else
    static_cast<void>(first);
    return true;
#endif
}

void entry_test_made(int folder, const char* name, long result) {
    if (g_observer != nullptr) g_observer(folder, name, result);
}

}  // namespace support
