/*
 * Lithium_Battey.h — the host's view of the battery-site device driver (driver code 0960).
 *
 * The host owns every record declared here: it allocates them, keeps them for as long as it
 * runs and passes pointers on every call. The layouts are a byte-for-byte contract between the
 * host and the plug-in, little-endian, identical on x86-64 and on 32-bit ARM (EABI, hard float);
 * the assertions at the end of this header hold the contract on every build, C or C++.
 *
 * One exchange:
 *   1. CMDSend_0960(mode, block, port)            -> 0 nothing to send, 1 poll/clock/key, 66 set
 *   2. send port->transmitLength bytes of port->transmitArea
 *   3. put the reply (at most 4096 bytes) into port->receiveArea and its count into receiveLength;
 *      on a missed reply set receiveLength to 0 and raise block->timeoutCount
 *   4. DataAnalyse_0960(block, port, serial, resultText), with the block of step 1, after a
 *      missed reply too (that call counts the misses: the third in a row gives 4)
 *                                                 -> 0 not ours, 1 taken, 2 rejected, 3 no frame,
 *                                                    4 serial settings reset (apply them)
 *   5. a non-empty resultText (buffer of at least 2596 bytes) is a message to pass on.
 * After a missed reply the host sends the same frame again without calling CMDSend_0960 (which
 * zeroes timeoutCount), so that the fall-back of result 4 can come; docs/host-contract.md shows the loop.
 *
 * Reading a reply: its first byte comes within 1000 ms of the moment the request has left the
 * line (tcdrain has returned, and no sooner than the request's own line time after the write
 * began: 80 characters at 1200 baud take 667 ms); the reply ends at its CR, and one byte that
 * follows within two character times (at least 1 ms) may be taken with it (the plug-in drops one
 * byte after the CR, such as an LF); a reply without CR has ended when no character came for
 * 100 ms. With a single limit for the whole reply: 1000 ms + 4096 * 10 / baud from the request's
 * end (5.27 s at 9600 baud; the longest reply of the cycle, 0xD58C, is 1618 characters, 1.69 s
 * at 9600).
 *
 * Records: per device at unit address A, two DeviceBlocks side by side, deviceCode A * 100 (unit
 * 0) and A * 100 + 1 (unit 1); one PortBuffers and one SerialSettings per serial port. Every
 * record starts zero-filled (a stray setRequest byte of 1 sends a real set command to the device).
 *
 * A poll cycle (fullPoll 1) is 22 requests and ends with the one of command type 0x8042
 * ((commandTag >> 8 & 0xFFFF) == 0x8042 after CMDSend_0960 gave 1; pollStep is then 0). Result 2
 * is normal for unit 1 on three of them: 0xD047, 0xD583 and 0xD58C (at an address ending in 1;
 * elsewhere 0xD047 twice) are asked by both units and taken by unit 0's block only, 2534 of the
 * 9868 characters of a two-unit cycle on the line.
 *
 * Calls must never overlap: the plug-in keeps one static buffer and no lock. It starts no thread
 * and keeps nothing that dlclose would leave behind, except the file that DRV0960_LOG names,
 * which stays open between calls (DRV0960_LOG=off before the last exchange closes it).
 * Diagnostic lines go to standard output unless DRV0960_LOG says otherwise ("off", or a file).
 */
#ifndef LITHIUM_BATTEY_H
#define LITHIUM_BATTEY_H

/* The version of this interface and of the plug-in built with it (the build reads it from here).
 * LITHIUM_BATTEY_VERSION_NUMBER compares as major * 10000 + minor * 100 + patch; the library
 * carries "Lithium_Battey <version>" as text, for `strings libLithium_Battey.so`. */
#define LITHIUM_BATTEY_VERSION_MAJOR 0
#define LITHIUM_BATTEY_VERSION_MINOR 1
#define LITHIUM_BATTEY_VERSION_PATCH 0
#define LITHIUM_BATTEY_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define LITHIUM_BATTEY_VERSION_TEXT(major, minor, patch) LITHIUM_BATTEY_VERSION_TEXT_(major, minor, patch)
#define LITHIUM_BATTEY_VERSION \
    LITHIUM_BATTEY_VERSION_TEXT(LITHIUM_BATTEY_VERSION_MAJOR, LITHIUM_BATTEY_VERSION_MINOR, LITHIUM_BATTEY_VERSION_PATCH) /* "0.1.0" */
#define LITHIUM_BATTEY_VERSION_NUMBER \
    (LITHIUM_BATTEY_VERSION_MAJOR * 10000 + LITHIUM_BATTEY_VERSION_MINOR * 100 + LITHIUM_BATTEY_VERSION_PATCH)

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRV0960_BUILDING_LIBRARY)
#define DRV0960_API __attribute__((visibility("default")))
#else
#define DRV0960_API
#endif

/* ---- Signal table records (150 of each per block) ---------------------------------------- */

enum {
    DRV0960_SIGNALS_PER_BLOCK = 150,
    DRV0960_SIGNAL_ID_SIZE = 12,
    DRV0960_TRANSMIT_AREA_SIZE = 1024,
    DRV0960_RECEIVE_AREA_SIZE = 4096,
    DRV0960_RESULT_TEXT_SIZE = 2596
};

typedef struct SignalRecord {
    uint8_t host0[32];
    double value;       /* current value, or 1.0 set / 0.0 clear for a state signal */
    double eventValue;  /* second value written together with a state */
    double setpoint;    /* the value the host wants set in the device */
    uint8_t setRequest; /* 1: a set-request is pending; the plug-in clears it when taken */
    uint8_t host57[31];
} SignalRecord;

typedef struct ThresholdRecord {
    uint8_t host0[32];
    float threshold;
    uint8_t host36[24];
} ThresholdRecord;

typedef struct SignalConfigRecord {
    uint8_t host0[260];
    uint8_t disabled; /* exactly 1: the signal is out of use */
    uint8_t host261[267];
    float returnDifference; /* hysteresis added to the threshold */
} SignalConfigRecord;

/* ---- DeviceBlock: one per configured device, 103920 bytes ---------------------------------- */

typedef struct DeviceBlock {
    uint8_t host0;
    /* clang-format off */
    uint8_t failFlag;      /* written 0 on every good reply */
    uint8_t timeoutCount;  /* the host raises it on every missed reply */
    uint8_t host3[5];
    uint32_t failCount;    /* written 0 on every good reply */
    uint8_t host12[4];
    int32_t timeoutDelay;  /* only printed (TIME_OUT-DLY line): the host's time-out in ms, say */
    int32_t deviceCode;    /* hundreds digit: own index; units digit: own sub-index (0 or 1) */
    uint8_t host24[4];
    int32_t commandTag;    /* own index << 24 | CID1 << 16 | CID2 << 8 | serial, of the request in flight */
    int32_t pollStep;      /* position in the poll cycle; start it at 0; 0 again at its end */
    uint8_t host36[50];
    uint8_t fullPoll;      /* 0 pins the poll cycle to the identifier read */
    /* clang-format on */
    uint8_t host87[31];
    /* The host's names of the signals, never written by the plug-in: up to 12 bytes, ended by a
     * zero byte when shorter. A set command's acknowledgement is "Setok:1;<signalId>"; with an
     * empty signalId it names no signal. */
    char signalId[DRV0960_SIGNALS_PER_BLOCK][DRV0960_SIGNAL_ID_SIZE];
    uint8_t host1918[2];
    SignalRecord signal[DRV0960_SIGNALS_PER_BLOCK];
    ThresholdRecord limit[DRV0960_SIGNALS_PER_BLOCK];
    SignalConfigRecord config[DRV0960_SIGNALS_PER_BLOCK];
} DeviceBlock;

/* ---- PortBuffers: one per serial port, 9232 bytes ----------------------------------------- */

typedef struct PortBuffers {
    uint8_t host0[4100];
    uint32_t transmitLength;
    char transmitArea[DRV0960_TRANSMIT_AREA_SIZE];
    uint8_t host5128[4];
    char receiveArea[DRV0960_RECEIVE_AREA_SIZE];
    uint32_t receiveLength;
} PortBuffers;

/* ---- SerialSettings: one per serial port; apply them whenever changed is 1 ---------------- */
/* The plug-in never reads this record: it writes it (through Bauset) only for result 4, as 9600
 * baud, 8 data bits, 1 stop bit, parity 0. At the start it may hold anything, zeros included; a
 * host that keeps its port's settings in it can read them back. The host clears changed. */

typedef struct SerialSettings {
    uint32_t baudRate; /* bits per second */
    uint8_t dataBits;  /* data bits per character */
    uint8_t stopBits;  /* number of stop bits: 1 or 2 */
    uint8_t parity;    /* 0: none, the only value the plug-in writes; other codes are the host's */
    uint8_t changed;   /* 1: new settings to apply; set by Bauset, cleared by the host alone */
} SerialSettings;

/* ---- Exchange entries ------------------------------------------------------------------------ */

/*
 * Null pointers: no export dereferences a null pointer or passes one on to the C library. Each
 * one answers for a null pointer (and the signal writers for a signal number below 0) with the
 * result named under "Null:" below, a result the host can tell from success, and then reads and
 * writes nothing.
 */

/*
 * CMDSend_0960: chooses the next request of this block and encodes it into port's transmit area.
 *   mode   3 asks for nothing: result 0, nothing read or written. Any other value asks for work.
 *   block  the block of the device; port: the port's buffers.
 * Result: 0 nothing to send (mode 3, or a block whose Check_Send_Out is not 1), 1 a poll, clock
 * or key request, 66 a set or configuration command; on 1 and 66 send port->transmitLength bytes.
 * Null: block or port null, in any mode: 0, nothing read or written.
 * Side effects (any mode but 3): timeoutCount := 0 and the receive area cleared; commandTag and
 * possibly pollStep written; a taken set-request's setRequest cleared. Request files in the
 * request folder (DRV0960_REQUEST_DIR, /tmp when unset) are read and removed once used; the
 * clock request creates TimeSet there.
 */
DRV0960_API int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port);

/*
 * DataAnalyse_0960: checks the reply in port's receive area against the request in flight
 * (block->commandTag) and decodes it into the block's signal table.
 *   serial      the port's settings: reset to 9600 8N1 (changed := 1) after too many misses.
 *   resultText  a buffer of at least DRV0960_RESULT_TEXT_SIZE bytes; emptied first, then it may
 *               receive a message for the host (set acknowledgement "Setok:1;<id>", identifiers,
 *               configuration read back).
 * Result: 0 not this block's reply, 1 taken, 2 rejected (length, checksum, return code, group,
 * no decoder, or a reply meant for another unit's block: unit 1 refuses 0xD047, 0xD583 and
 * 0xD58C on every cycle), 3 no frame, 4 timeoutCount was above 2: serial reset, apply it.
 * Pass the block whose CMDSend_0960 made the request: the reply is judged by its commandTag.
 * Side effects: a good reply zeroes timeoutCount, failCount and failFlag; the receive area may be
 * shortened and patched in place. A reply to the device's clock read runs "date -s <date>" (the
 * program date found on PATH, started directly, no shell) and waits for it: the unit's clock is
 * set to the device's, so the host process must be allowed to set it.
 * Null: block, port, serial or resultText null: 2 (rejected), nothing read or written, except
 * that a resultText that is not null is emptied. A timeoutCount above 2 then stays for the next
 * call, whose result 4 resets serial.
 */
DRV0960_API int DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* resultText);

/* ---- Addressing and tags --------------------------------------------------------------------- */

/* The hundreds digit of block->deviceCode (own index): 1205 -> 2. Reads only deviceCode.
 * Null: 255, which no deviceCode of 0 or more gives. */
DRV0960_API uint8_t Read_Own_INDEX(DeviceBlock* block);

/* The units digit of block->deviceCode (own sub-index, the unit it stands for): 1205 -> 5.
 * Null: 255, as for Read_Own_INDEX. */
DRV0960_API uint8_t Read_Own_S_INDEX(DeviceBlock* block);

/*
 * Whether the block transmits: -1 when deviceCode is below 100; 1 when its units digit is 0 or 1
 * (the block transmits); otherwise that digit, 2 to 9, and CMDSend_0960 sends nothing for the
 * block. 100 -> 1, 101 -> 1, 105 -> 5 (never polled), 99 -> -1. Null: -1.
 */
DRV0960_API int Check_Send_Out(DeviceBlock* block);

/*
 * Whether a tag belongs to this block: -1 when deviceCode is below 100 or when the tag's bits
 * 31..24 differ from the own index; otherwise the own sub-index (0 to 9).
 * Example: deviceCode 100, tag 0x01D04700 -> 0; tag 0x02D04700 -> -1. Null: -1.
 */
DRV0960_API int Check_OwnData(DeviceBlock* block, int32_t tag);

/* The tag of a request: (ownIndex << 24) + typeAndSerial, where typeAndSerial is
 * CID1 << 16 | CID2 << 8 | serial; wraps in 32 bits. CMD_Send_Set(1, 0x404200) == 0x01404200. */
DRV0960_API int CMD_Send_Set(int ownIndex, int typeAndSerial);

/* Zeroes the receive area (4096 bytes) and sets receiveLength to 0. Null: nothing done. */
DRV0960_API void ClearRecvBuf(PortBuffers* port);

/* Zeroes the transmit area (1024 bytes) and sets transmitLength to 0. Null: nothing done. */
DRV0960_API void ClearSendBuf(PortBuffers* port);

/*
 * Stores the four settings in *serial and sets serial->changed to 1; result 1. The host
 * applies the settings to its line when it sees changed == 1 and clears changed itself: the
 * plug-in never clears it. Example: Bauset(&serial, 9600, 8, 1, 0). Null: -1.
 */
DRV0960_API int Bauset(SerialSettings* serial, uint32_t baudRate, uint8_t dataBits, uint8_t stopBits, uint8_t parity);

/* Returns d unchanged; a, b and c are ignored. Kept for hosts that look it up; no side effect. */
DRV0960_API intptr_t needinfo(intptr_t a, intptr_t b, intptr_t c, intptr_t d);

/* ---- Signal writers -------------------------------------------------------------------------- */
/* Signal number n: block n / 150 counted from the block passed in, slot n % 150 within it. The
 * records of signal n must exist: a number beyond the host's blocks cannot be told from one within
 * them. A null block or a number below 0 is refused (Null: below), nothing read or written. */

/* Address of signal n's 12-byte identifier text (the host's); nothing is read or written.
 * Null (or n below 0): a null pointer. */
DRV0960_API char* SIGNAL_ID(DeviceBlock* block, int n);

/*
 * Sets (state != 0: value 1.0) or clears (value 0.0) state signal n and stores eventValue.
 * Result: 1 set, 2 cleared, -1 the signal is out of use (config[n].disabled == 1), nothing written.
 * Null (or n below 0): -1, nothing written.
 */
DRV0960_API int ALARM_flag(DeviceBlock* block, int n, uint8_t state, double eventValue);

/*
 * Threshold alarm with hysteresis for a value x the host holds; T = limit[n].threshold,
 * D = config[n].returnDifference (signed). eventValue := x always, then -1 when disabled.
 *   mode 0 (above): x > T sets (value 1.0, result 1); x < T + D clears (0.0, result 2);
 *   mode 2 (below): x < T sets; x > T + D clears;
 *   between the two the state stays (result 0), except that a negative value is cleared (2).
 *   Any other mode: result 0, value unchanged.
 * Example: T 50, D -5, mode 0: x 50.5 -> 1, x 44 -> 2, x 47 -> 0.
 * Null (or n below 0): -1, nothing written (eventValue neither).
 */
DRV0960_API int Alarm_Value_RST(DeviceBlock* block, int n, float x, uint8_t mode);

/* ---- Request files and value checks ---------------------------------------------------------- */

/* Creates an empty file (owner-only permissions, never truncating, never through a symbolic
 * link). Result: 1 the path exists (nothing done), 0 created, -1 cannot be created. Null: -1. */
DRV0960_API int Create_File(const char* path);

/* Removes a file with unlink() (no shell). Result: 0 the path does not exist or was removed,
 * nonzero when the removal failed. Null: -1. */
DRV0960_API int Delete_File(const char* path);

/*
 * 1 when text (7 to 15 characters) reads as "%d.%d.%d.%d" with four numbers of 0 to 255 and is
 * not "0.0.0.0" or "255.255.255.255"; out[0..3] then receive the numbers in text order.
 * 0 otherwise, out untouched. Example: "192.168.1.10" -> 1, out = {192, 168, 1, 10}.
 * Null (text or out): 0, out untouched.
 */
DRV0960_API int IPINFO_CHECK(const char* text, uint8_t* out);

/* 1 when text is not null, not empty and every byte is printable ASCII (0x20 to 0x7E); else 0.
 * Null: 0. */
DRV0960_API int Check_is_string(const char* text);

/* ---- File and time utilities ----------------------------------------------------------------- */

/*
 * Seconds since 1970-01-01 00:00:00 UTC of a local time "%Y-%m-%d %H:%M:%S" (the zone of TZ), the
 * whole text; -1 when the text names no real time: a field out of its range (month 1 to 12, day 1
 * to 31, hour 0 to 23, minute and second 0 to 59), a day its month does not have (2027-02-30),
 * a local time the zone skips (the hour the clocks go forward), a field missing ("2027-01-02"),
 * text after the seconds, or a time outside a signed 32-bit count (before 1901-12-13 20:45:52 or
 * after 2038-01-19 03:14:07 UTC). The real time 1969-12-31 23:59:59 UTC also gives -1.
 * Example: with TZ=UTC, strtotime("1970-01-02 00:00:01") == 86401. Null: -1.
 */
DRV0960_API int32_t strtotime(const char* text);

/*
 * Writes text into the file at path: mode 0 appends it behind the content, any other mode
 * writes it over the file's beginning without truncating. A missing file is created
 * owner-only. When the text (or content and text together) exceed 1023 characters the file is
 * left untouched. Result 1; failures show only as diagnostic lines.
 * Null (text or path): -1, nothing printed, no file created or written.
 */
DRV0960_API int writefile(char* text, int mode, char* path);

/* ---- The layout contract ----------------------------------------------------------------------- */

/* Checked by the compiler in C89 to C17 and C++98 to C++20: static_assert where the language has
 * it, else a type whose array size is -1 (an error) when the condition fails. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define DRV0960_ASSERT(cond, what) static_assert(cond, what)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DRV0960_ASSERT(cond, what) _Static_assert(cond, what)
#else
#define DRV0960_ASSERT_NAME_(line) drv0960_layout_check_##line
#define DRV0960_ASSERT_NAME(line) DRV0960_ASSERT_NAME_(line)
#define DRV0960_ASSERT(cond, what) typedef char DRV0960_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

DRV0960_ASSERT(offsetof(SignalRecord, value) == 32, "SignalRecord.value");
DRV0960_ASSERT(offsetof(SignalRecord, eventValue) == 40, "SignalRecord.eventValue");
DRV0960_ASSERT(offsetof(SignalRecord, setpoint) == 48, "SignalRecord.setpoint");
DRV0960_ASSERT(offsetof(SignalRecord, setRequest) == 56, "SignalRecord.setRequest");
DRV0960_ASSERT(sizeof(SignalRecord) == 88, "SignalRecord size");
DRV0960_ASSERT(offsetof(ThresholdRecord, threshold) == 32, "ThresholdRecord.threshold");
DRV0960_ASSERT(sizeof(ThresholdRecord) == 60, "ThresholdRecord size");
DRV0960_ASSERT(offsetof(SignalConfigRecord, disabled) == 260, "SignalConfigRecord.disabled");
DRV0960_ASSERT(offsetof(SignalConfigRecord, returnDifference) == 528, "SignalConfigRecord.returnDifference");
DRV0960_ASSERT(sizeof(SignalConfigRecord) == 532, "SignalConfigRecord size");

DRV0960_ASSERT(offsetof(DeviceBlock, failFlag) == 1, "DeviceBlock.failFlag");
DRV0960_ASSERT(offsetof(DeviceBlock, timeoutCount) == 2, "DeviceBlock.timeoutCount");
DRV0960_ASSERT(offsetof(DeviceBlock, failCount) == 8, "DeviceBlock.failCount");
DRV0960_ASSERT(offsetof(DeviceBlock, timeoutDelay) == 16, "DeviceBlock.timeoutDelay");
DRV0960_ASSERT(offsetof(DeviceBlock, deviceCode) == 20, "DeviceBlock.deviceCode");
DRV0960_ASSERT(offsetof(DeviceBlock, commandTag) == 28, "DeviceBlock.commandTag");
DRV0960_ASSERT(offsetof(DeviceBlock, pollStep) == 32, "DeviceBlock.pollStep");
DRV0960_ASSERT(offsetof(DeviceBlock, fullPoll) == 86, "DeviceBlock.fullPoll");
DRV0960_ASSERT(offsetof(DeviceBlock, signalId) == 118, "DeviceBlock.signalId");
DRV0960_ASSERT(offsetof(DeviceBlock, signal) == 1920, "DeviceBlock.signal");
DRV0960_ASSERT(offsetof(DeviceBlock, limit) == 15120, "DeviceBlock.limit");
DRV0960_ASSERT(offsetof(DeviceBlock, config) == 24120, "DeviceBlock.config");
DRV0960_ASSERT(sizeof(DeviceBlock) == 103920, "DeviceBlock size");

DRV0960_ASSERT(offsetof(PortBuffers, transmitLength) == 4100, "PortBuffers.transmitLength");
DRV0960_ASSERT(offsetof(PortBuffers, transmitArea) == 4104, "PortBuffers.transmitArea");
DRV0960_ASSERT(offsetof(PortBuffers, receiveArea) == 5132, "PortBuffers.receiveArea");
DRV0960_ASSERT(offsetof(PortBuffers, receiveLength) == 9228, "PortBuffers.receiveLength");
DRV0960_ASSERT(sizeof(PortBuffers) == 9232, "PortBuffers size");

DRV0960_ASSERT(offsetof(SerialSettings, baudRate) == 0, "SerialSettings.baudRate");
DRV0960_ASSERT(offsetof(SerialSettings, dataBits) == 4, "SerialSettings.dataBits");
DRV0960_ASSERT(offsetof(SerialSettings, stopBits) == 5, "SerialSettings.stopBits");
DRV0960_ASSERT(offsetof(SerialSettings, parity) == 6, "SerialSettings.parity");
DRV0960_ASSERT(offsetof(SerialSettings, changed) == 7, "SerialSettings.changed");
DRV0960_ASSERT(sizeof(SerialSettings) == 8, "SerialSettings size");

#undef DRV0960_ASSERT
#undef DRV0960_ASSERT_NAME
#undef DRV0960_ASSERT_NAME_

#ifdef __cplusplus
}
#endif

#endif /* LITHIUM_BATTEY_H */
