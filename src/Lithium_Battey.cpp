// The library's export surface: every symbol the host looks up by name is defined here, and only
// here, and forwards to the unit that does the work. Everything else in the library is hidden.
#include "Lithium_Battey.h"

#include "analyser/intake.h"
#include "files/request_files.h"
#include "files/time_utils.h"
#include "files/value_checks.h"
#include "files/write_file.h"
#include "host/exchange_records.h"
#include "host/signal_writers.h"
#include "scheduler/scheduler.h"

extern "C" {

// The scheduler:: qualifier matters: plain CMDSend_0960 would find this wrapper and call itself.
// With C linkage the symbol carries no parameter types, so a host built against an older signature
// would still find it and pass the wrong arguments.
int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port) { return static_cast<int>(scheduler::CMDSend_0960(mode, block, port)); }

// resultText receives what a decoder writes as text, such as the unit identifier list, which is
// built only for sub-unit 0.
int DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* resultText) {
    // Analysis is a scoped enum, so the cast is required, and its numbers reach the host
    // unchanged: 0 for another block's reply, 3 for no frame. A reply that ends early still gives
    // 1, with the fields before the break stored.
    return static_cast<int>(analyser::DataAnalyse_0960(block, port, serial, resultText));
}

uint8_t Read_Own_INDEX(DeviceBlock* block) { return host::Read_Own_INDEX(block); }
uint8_t Read_Own_S_INDEX(DeviceBlock* block) { return host::Read_Own_S_INDEX(block); }
int Check_Send_Out(DeviceBlock* block) { return host::Check_Send_Out(block); }
int Check_OwnData(DeviceBlock* block, int32_t tag) { return host::Check_OwnData(block, tag); }
int CMD_Send_Set(int ownIndex, int typeAndSerial) { return host::CMD_Send_Set(ownIndex, typeAndSerial); }
void ClearRecvBuf(PortBuffers* port) { host::ClearRecvBuf(port); }
void ClearSendBuf(PortBuffers* port) { host::ClearSendBuf(port); }
int Bauset(SerialSettings* serial, uint32_t baudRate, uint8_t dataBits, uint8_t stopBits, uint8_t parity) {
    return host::Bauset(serial, baudRate, dataBits, stopBits, parity);
}
// Hands back the fourth argument untouched; the first three are unnamed because they are ignored.
intptr_t needinfo(intptr_t, intptr_t, intptr_t, intptr_t d) { return d; }

char* SIGNAL_ID(DeviceBlock* block, int n) { return host::SIGNAL_ID(block, n); }
int ALARM_flag(DeviceBlock* block, int n, uint8_t state, double eventValue) { return host::ALARM_flag(block, n, state, eventValue); }
int Alarm_Value_RST(DeviceBlock* block, int n, float x, uint8_t mode) { return host::Alarm_Value_RST(block, n, x, mode); }

int Create_File(const char* path) { return files::Create_File(path); }
int Delete_File(const char* path) { return files::Delete_File(path); }
int IPINFO_CHECK(const char* text, uint8_t* out) { return files::IPINFO_CHECK(text, out); }
int Check_is_string(const char* text) { return files::Check_is_string(text); }

// The clock decoder parses its text, such as "2024-12-31 23:59:59", through this same function.
int32_t strtotime(const char* text) { return files::strtotime(text); }
int writefile(char* text, int mode, char* path) { return files::writefile(text, mode, path); }

}  // extern "C"
