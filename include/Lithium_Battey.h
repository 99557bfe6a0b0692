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
 *      on a missed reply raise block->timeoutCount instead
 *   4. DataAnalyse_0960(block, port, serial, resultText)
 *                                                 -> 0 not ours, 1 taken, 2 rejected, 3 no frame,
 *                                                    4 serial settings reset (apply them)
 *   5. a non-empty resultText (buffer of at least 2596 bytes) is a message to pass on.
 *
 * Calls must never overlap: the plug-in keeps one static buffer and no lock.
 */
#ifndef LITHIUM_BATTEY_H
#define LITHIUM_BATTEY_H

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
    double value;      /* current value, or 1.0 set / 0.0 clear for a state signal */
    double eventValue; /* second value written together with a state */
    double setpoint;   /* the value the host wants set in the device */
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
    uint8_t failFlag;      /* written 0 on every good reply */
    uint8_t timeoutCount;  /* the host raises it on every missed reply */
    uint8_t host3[5];
    uint32_t failCount;    /* written 0 on every good reply */
    uint8_t host12[4];
    int32_t timeoutDelay;  /* only printed */
    int32_t deviceCode;    /* hundreds digit: own index; units digit: own sub-index */
    uint8_t host24[4];
    int32_t commandTag;    /* own index << 24 | CID1 << 16 | CID2 << 8 | serial, of the request in flight */
    int32_t pollStep;      /* position in the poll cycle; start it at 0 */
    uint8_t host36[50];
    uint8_t fullPoll;      /* 0 pins the poll cycle to the identifier read */
    uint8_t host87[31];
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

/* ---- SerialSettings: filled by Bauset; apply them whenever changed is 1 -------------------- */

typedef struct SerialSettings {
    uint32_t baudRate;
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t parity;
    uint8_t changed;
} SerialSettings;

/* ---- Exchange entries ------------------------------------------------------------------------ */

DRV0960_API int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port);
DRV0960_API int DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial,
                                 char* resultText);

/* ---- Addressing and tags --------------------------------------------------------------------- */

DRV0960_API uint8_t Read_Own_INDEX(DeviceBlock* block);
DRV0960_API uint8_t Read_Own_S_INDEX(DeviceBlock* block);
DRV0960_API int Check_Send_Out(DeviceBlock* block);
DRV0960_API int Check_OwnData(DeviceBlock* block, int32_t tag);
DRV0960_API int CMD_Send_Set(int ownIndex, int typeAndSerial);
DRV0960_API void ClearRecvBuf(PortBuffers* port);
DRV0960_API void ClearSendBuf(PortBuffers* port);
DRV0960_API int Bauset(SerialSettings* serial, uint32_t baudRate, uint8_t dataBits, uint8_t stopBits,
                       uint8_t parity);
DRV0960_API intptr_t needinfo(intptr_t a, intptr_t b, intptr_t c, intptr_t d);

/* ---- Signal writers -------------------------------------------------------------------------- */

DRV0960_API char* SIGNAL_ID(DeviceBlock* block, int n);
DRV0960_API int ALARM_flag(DeviceBlock* block, int n, uint8_t state, double eventValue);
DRV0960_API int Alarm_Value_RST(DeviceBlock* block, int n, float x, uint8_t mode);

/* ---- Request files and value checks ---------------------------------------------------------- */

DRV0960_API int Create_File(const char* path);
DRV0960_API int Delete_File(const char* path);
DRV0960_API int IPINFO_CHECK(const char* text, uint8_t* out);
DRV0960_API int Check_is_string(const char* text);

/* ---- File and time utilities ----------------------------------------------------------------- */

DRV0960_API int32_t strtotime(const char* text);
DRV0960_API int writefile(char* text, int mode, char* path);

/* ---- The layout contract ----------------------------------------------------------------------- */

#ifdef __cplusplus
#define DRV0960_ASSERT(cond, what) static_assert(cond, what)
#else
#define DRV0960_ASSERT(cond, what) _Static_assert(cond, what)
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

#ifdef __cplusplus
}
#endif

#endif /* LITHIUM_BATTEY_H */
