/*
 * Passes the text to the date program as one argument, with no shell in between, and blocks until
 * it ends.
 */
#include "analyser/unit_clock.h"

#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "diagnostics/diagnostics.h"

namespace analyser {

void set_unit_clock(char* date_text) {
    char program[] = "date";
    char option[] = "-s";
    char* const argv[] = {program, option, date_text, nullptr};
    diagnostics::diag_flush();  // the program's own output comes after ours
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    // A signal can interrupt the wait; retrying still reaps the child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace analyser
