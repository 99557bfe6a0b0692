/* Linked into hostsim and devsim with the C++ runtime (libstdc++.a) when they are linked against
 * Debian 11's C library (cmake/OlderSystems.cmake). That runtime was built against a newer C
 * library and names two of its later additions; on Debian 11 they are not there, so the programs
 * carry their own. Either gives what the newer C library promises for it, on any system. */
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

/* Non-zero promises a single thread: the runtime then counts references without atomic
 * operations. Zero is right whatever the program does; it only keeps those operations atomic. */
char __libc_single_threaded = 0;

/* 32 random bits from the kernel's generator, for std::random_device. Where getrandom() is
 * refused (a kernel or a filter without it), /dev/urandom; with neither there is no randomness to
 * give, and the program stops, as the newer C library's own arc4random() does. */
uint32_t arc4random(void);
uint32_t arc4random(void) {
    uint32_t bits = 0;
    size_t got = 0;
    while (got < sizeof bits) {
        ssize_t n = getrandom((unsigned char*)&bits + got, sizeof bits - got, 0);
        if (n > 0) {
            got += (size_t)n;
        } else if (n < 0 && errno != EINTR) {
            int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            ssize_t r = fd < 0 ? -1 : read(fd, &bits, sizeof bits);
            if (fd >= 0) close(fd);
            if (r != (ssize_t)sizeof bits) abort();
            return bits;
        }
    }
    return bits;
}
