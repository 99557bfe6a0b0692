#include "platform/entry_test.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

#if defined(__x86_64__)

extern "C" std::size_t drv0960_first_existing_entry(int folder, const char* names, std::size_t count);

static_assert(kEntryNameSize == 32 && SYS_faccessat == 269 && F_OK == 0, "the walk below spells these out");

// rdi: the folder, rsi: the first name, rdx: count (1 for a name alone, whatever its row). The system call takes rdi, rsi and rdx
// (F_OK) and gives rax; it changes rcx and r11 only. r8 holds the end of the names and r10 their
// start. One system call instruction for every name.
asm(R"(
    .text
    .p2align 4
    .globl drv0960_first_existing_entry
    .hidden drv0960_first_existing_entry
    .type drv0960_first_existing_entry, @function
    .globl drv0960_entry_test_return
    .hidden drv0960_entry_test_return
drv0960_first_existing_entry:
    .cfi_startproc
    mov %rdx, %r8
    shl $5, %r8
    add %rsi, %r8
    mov %rsi, %r10
    xor %edx, %edx
    cmp %r8, %rsi
    jae 2f
1:  mov $269, %eax
    syscall
drv0960_entry_test_return:
    test %rax, %rax
    jz 2f
    add $32, %rsi
    cmp %r8, %rsi
    jb 1b
2:  mov %rsi, %rax
    sub %r10, %rax
    shr $5, %rax
    ret
    .cfi_endproc
    .size drv0960_first_existing_entry, .-drv0960_first_existing_entry
)");

std::size_t first_existing_entry(int folder, const char (*names)[kEntryNameSize], std::size_t count) {
    return drv0960_first_existing_entry(folder, names[0], count);
}

bool entry_exists(int folder, const char* name) { return drv0960_first_existing_entry(folder, name, 1) == 0; }

#else

std::size_t first_existing_entry(int folder, const char (*names)[kEntryNameSize], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (syscall(SYS_faccessat, folder, names[i], F_OK) == 0) return i;
    }
    return count;
}

bool entry_exists(int folder, const char* name) { return syscall(SYS_faccessat, folder, name, F_OK) == 0; }

#endif

}  // namespace platform
