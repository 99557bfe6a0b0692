// The library's export surface: every symbol the host looks up by name is defined here, and only
// here, and forwards to the unit that does the work. Everything else in the library is hidden.
//
// The units below take their pointers as given. A caller's null pointer, or a signal number below
// 0, stops here with the result the header names for it: nothing is read or written, and nothing
// null reaches the C library.
#include "Lithium_Battey.h"

#include "analyser/decoder.h"
#include "exchange.h"
#include "files/request_files.h"
#include "files/value_checks.h"
#include "files/write_file.h"
#include "host/exchange_records.h"
#include "host/signal_writers.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"

namespace {

// What the small exports answer for a pointer or number they cannot use: their "no".
constexpr int kNo = -1;
constexpr uint8_t kNoDigit = 0xFF;  // the 8-bit results: no digit of deviceCode is 255

bool unusable(const DeviceBlock* block, int n) { return block == nullptr || n < 0; }

}  // namespace

extern "C" {

int CMDSend_0960(int mode, DeviceBlock* block, PortBuffers* port) {
    if (block == nullptr || port == nullptr) return static_cast<int>(scheduler::Sent::Nothing);
    return static_cast<int>(scheduler::CMDSend_0960(mode, block, port));
}

int DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* resultText) {
    if (resultText != nullptr) resultText[0] = '\0';  // no message of an earlier call is passed on again
    if (block == nullptr || port == nullptr || serial == nullptr || resultText == nullptr) {
        return static_cast<int>(analyser::Analysis::Rejected);
    }
    return static_cast<int>(exchange::DataAnalyse_0960(block, port, serial, resultText));
}

uint8_t Read_Own_INDEX(DeviceBlock* block) { return block == nullptr ? kNoDigit : host::Read_Own_INDEX(block); }
uint8_t Read_Own_S_INDEX(DeviceBlock* block) { return block == nullptr ? kNoDigit : host::Read_Own_S_INDEX(block); }
int Check_Send_Out(DeviceBlock* block) { return block == nullptr ? kNo : host::Check_Send_Out(block); }
int Check_OwnData(DeviceBlock* block, int32_t tag) { return block == nullptr ? kNo : host::Check_OwnData(block, tag); }
int CMD_Send_Set(int ownIndex, int typeAndSerial) { return host::CMD_Send_Set(ownIndex, typeAndSerial); }
void ClearRecvBuf(PortBuffers* port) {
    if (port != nullptr) host::ClearRecvBuf(port);
}
void ClearSendBuf(PortBuffers* port) {
    if (port != nullptr) host::ClearSendBuf(port);
}
int Bauset(SerialSettings* serial, uint32_t baudRate, uint8_t dataBits, uint8_t stopBits, uint8_t parity) {
    return serial == nullptr ? kNo : host::Bauset(serial, baudRate, dataBits, stopBits, parity);
}
intptr_t needinfo(intptr_t, intptr_t, intptr_t, intptr_t d) { return d; }

char* SIGNAL_ID(DeviceBlock* block, int n) { return unusable(block, n) ? nullptr : host::SIGNAL_ID(block, n); }
int ALARM_flag(DeviceBlock* block, int n, uint8_t state, double eventValue) {
    return unusable(block, n) ? host::kDisabled : host::ALARM_flag(block, n, state, eventValue);
}
int Alarm_Value_RST(DeviceBlock* block, int n, float x, uint8_t mode) {
    return unusable(block, n) ? host::kDisabled : host::Alarm_Value_RST(block, n, x, mode);
}

int Create_File(const char* path) { return path == nullptr ? kNo : files::Create_File(path); }
int Delete_File(const char* path) { return path == nullptr ? kNo : files::Delete_File(path); }
int IPINFO_CHECK(const char* text, uint8_t* out) { return text == nullptr || out == nullptr ? 0 : files::IPINFO_CHECK(text, out); }
int Check_is_string(const char* text) { return files::Check_is_string(text); }

int32_t strtotime(const char* text) { return text == nullptr ? kNo : platform::strtotime(text); }
int writefile(char* text, int mode, char* path) { return text == nullptr || path == nullptr ? kNo : files::writefile(text, mode, path); }

}  // extern "C"
