/* A host written from the host contract's loop ("The loop a host must run"), as an integrator would
 * write one with only the host contract and the header: it loads the plug-in with dlopen, opens
 * the line raw at BAUD 8N1 (9600 by default) and runs one whole poll cycle of two units
 * (deviceCodes 100 and 101), or ROUNDS turns of the two blocks when given. The loop in
 * exchange() and its sending and reading functions, with their time-outs, are the host
 * contract's code blocks themselves, included from the build (readme_loop.inc,
 * readme_reading.inc); around them are the other helpers the loop names.
 *
 *   readme_loop_host PLUGIN LINE [BAUD [ROUNDS]]
 *
 * Exit status 0 when every request went out once and its reply was taken at that first attempt,
 * except those that unit 1's block refuses by design (0xD047, 0xD583, 0xD58C: result 2) and the
 * acknowledgement of a set or configuration command, which nothing decodes (result 2); and, for
 * a whole cycle, when the station read-back 0xD58C, the longest reply, was taken whole by unit
 * 0's block. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "Lithium_Battey.h"

enum {
    kUnits = 2,
    kMaxRounds = 40 /* far more than one cycle: a plug-in that never closes its cycle stops here */
};

static struct {
    int (*cmd_send)(int, DeviceBlock*, PortBuffers*);
    int (*data_analyse)(DeviceBlock*, PortBuffers*, SerialSettings*, char*);
} plugin;

/* What the loop did, for the checks after it. */
static int last_result = -1;
static int writes = 0;
static int messages = 0;

static int noted_result(int r) {
    last_result = r;
    return r;
}

/* ---- The helpers the loop names ------------------------------------------------------------ */

static void write_all(int fd, const char* bytes, unsigned length);

/* The host contract's sending and reading functions: FIRST_BYTE_MS, GAP_MS, AFTER_CR_FLOOR_MS,
 * now_ms, line_ms, send_request, read_until_cr_or_timeout and drain_for. */
#include "readme_reading.inc"

static void write_all(int fd, const char* bytes, unsigned length) {
    ++writes;
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            perror("write");
            exit(1);
        }
        bytes += n;
        length -= (unsigned)n;
    }
}

static speed_t speed_of(uint32_t baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 9600: return B9600;
        case 115200: return B115200;
        default: return B0;
    }
}

static int configure_line(int fd, uint32_t baud, uint8_t data_bits, uint8_t stop_bits, uint8_t parity) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    /* Raw: no echo, no line editing, no character translated on the way in or out. */
    t.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~(tcflag_t)OPOST;
    t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(tcflag_t)(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= data_bits == 7 ? CS7 : CS8;
    if (stop_bits == 2) t.c_cflag |= CSTOPB;
    if (parity == 1) t.c_cflag |= PARENB | PARODD;
    if (parity == 2) t.c_cflag |= PARENB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_of(baud));
    cfsetospeed(&t, speed_of(baud));
    return tcsetattr(fd, TCSANOW, &t);
}

static void apply_serial_settings(int fd, const SerialSettings* serial) {
    configure_line(fd, serial->baudRate, serial->dataBits, serial->stopBits, serial->parity);
}

static void pass_on(const char* text) {
    ++messages;
    printf("    message: %.72s%s\n", text, strlen(text) > 72 ? "..." : "");
}

/* ---- The loop, as the README writes it ------------------------------------------------------ */

#define CMDSend_0960 (*plugin.cmd_send)
#define DataAnalyse_0960(...) noted_result(plugin.data_analyse(__VA_ARGS__))

static int exchange(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* resultText, int fd) {
#include "readme_loop.inc"
    return sent;
}

#undef CMDSend_0960
#undef DataAnalyse_0960

/* ---- The cycle and its checks --------------------------------------------------------------- */

/* The command type of the request in the transmit area: CID1 and CID2, characters 5 to 8. */
static unsigned request_type(const PortBuffers* port) {
    char hex[5] = {0};
    memcpy(hex, port->transmitArea + 5, 4);
    return (unsigned)strtoul(hex, NULL, 16);
}

/* Unit 1's block refuses these replies by design: they belong to unit 0's block. */
static int gated_by_design(int unit, unsigned type) { return unit == 1 && (type == 0xD047 || type == 0xD583 || type == 0xD58C); }

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: %s PLUGIN LINE [BAUD [ROUNDS]]\n", argv[0]);
        return 2;
    }
    const uint32_t baud = argc > 3 ? (uint32_t)strtoul(argv[3], NULL, 10) : 9600;
    const int rounds = argc > 4 ? (int)strtol(argv[4], NULL, 10) : kMaxRounds;
    const int whole_cycle = argc <= 4;
    if (speed_of(baud) == B0 || rounds <= 0 || rounds > kMaxRounds) {
        fprintf(stderr, "%s: BAUD one of 1200 to 115200, ROUNDS 1 to %d\n", argv[0], kMaxRounds);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen %s: %s\n", argv[1], dlerror());
        return 1;
    }
    *(void**)&plugin.cmd_send = dlsym(lib, "CMDSend_0960");
    *(void**)&plugin.data_analyse = dlsym(lib, "DataAnalyse_0960");
    if (plugin.cmd_send == NULL || plugin.data_analyse == NULL) {
        fprintf(stderr, "%s: the exchange exports are missing\n", argv[1]);
        return 1;
    }
    const int fd = open(argv[2], O_RDWR | O_NOCTTY);
    if (fd < 0 || configure_line(fd, baud, 8, 1, 0) != 0) {
        perror(argv[2]);
        return 1;
    }

    /* The records start zero-filled; the blocks of one device lie one after another. */
    DeviceBlock* blocks = calloc(kUnits, sizeof *blocks);
    PortBuffers* port = calloc(1, sizeof *port);
    SerialSettings* serial = calloc(1, sizeof *serial);
    char* resultText = calloc(1, DRV0960_RESULT_TEXT_SIZE);
    if (blocks == NULL || port == NULL || serial == NULL || resultText == NULL) return 1;
    /* The port's settings, kept where the loop reads the line's speed. */
    serial->baudRate = baud;
    serial->dataBits = 8;
    serial->stopBits = 1;
    serial->parity = 0;
    for (int k = 0; k < kUnits; ++k) {
        blocks[k].deviceCode = 100 + k;
        blocks[k].fullPoll = 1;
        for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s)
            snprintf(blocks[k].signalId[s], DRV0960_SIGNAL_ID_SIZE, "SIG%03d", k * DRV0960_SIGNALS_PER_BLOCK + s);
    }

    int failures = 0, exchanges = 0, taken = 0, gated = 0, station_taken = 0;
    int done[kUnits] = {0};
    const long long start = now_ms();
    for (int round = 0; round < rounds; ++round) {
        int all_done = 1;
        for (int k = 0; k < kUnits; ++k) {
            if (done[k]) continue;
            const int writes_before = writes;
            last_result = -1;
            const int sent = exchange(&blocks[k], port, serial, resultText, fd);
            const unsigned type = request_type(port);
            const unsigned got = port->receiveLength;
            ++exchanges;
            /* A set or configuration command's acknowledgement is taken (1) or, where nothing
             * decodes it, refused by design (2); what counts is that it came at the first attempt. */
            const int want = gated_by_design(k, type) ? 2 : 1;
            const int judged = sent == 66 ? last_result == 1 || last_result == 2 : last_result == want;
            const int ok = (sent == 1 || sent == 66) && got > 0 && judged && writes - writes_before == 1;
            printf("block %d  %04X  %4u ch  result %d%s%s\n", k, type, got, last_result,
                   sent == 66  ? " (acknowledgement)"
                   : want == 2 ? " (gated by design)"
                               : "",
                   ok ? "" : "  <-- not as expected");
            failures += !ok;
            taken += last_result == 1;
            gated += want == 2 && last_result == 2;
            if (k == 0 && type == 0xD58C && last_result == 1 && got >= 1618) station_taken = 1;
            /* A cycle has ended when the poll request just sent left pollStep back at 0. */
            if (sent == 0 || (sent == 1 && blocks[k].pollStep == 0)) done[k] = 1;
            all_done = all_done && done[k];
        }
        if (all_done) break;
    }
    const double seconds = (double)(now_ms() - start) / 1000;
    for (int k = 0; k < kUnits && whole_cycle; ++k) {
        if (!done[k]) {
            printf("block %d: no end of the cycle within %d rounds\n", k, kMaxRounds);
            ++failures;
        }
    }
    if (whole_cycle && !station_taken) {
        printf("the station read-back 0xD58C was not taken whole by unit 0's block\n");
        ++failures;
    }
    printf("readme-loop host: %d exchanges, %d taken, %d refused by design, %d message(s), %d failure(s), %.2f s\n", exchanges, taken,
           gated, messages, failures, seconds);
    free(resultText);
    free(serial);
    free(port);
    free(blocks);
    close(fd);
    dlclose(lib);
    return failures == 0 ? 0 : 1;
}
