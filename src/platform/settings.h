// The plug-in's settings: the environment variables of the host process it reads on every
// exchange call. Outside an exchange call a setting is what getenv gives now. While one is open
// (ExchangeCall, from its start to its end), the first setting asked for looks all of them up in
// one pass over the environment, and the call keeps working with those values: a setting changed
// by the host between two calls counts from the next call on, and a call costs one pass however
// many of its lines and paths ask.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr char kLogVariable[] = "DRV0960_LOG";                    // where diagnostic lines go
inline constexpr char kRequestFolderVariable[] = "DRV0960_REQUEST_DIR";  // where request files lie

enum class Setting : std::uint8_t { Log, RequestFolder };

// The setting's value, nullptr when it is not set.
const char* setting(Setting which);

// Open for the length of CMDSend_0960 and DataAnalyse_0960. Calls may nest; the outermost one
// decides.
class ExchangeCall {
public:
    ExchangeCall();
    ~ExchangeCall();
    ExchangeCall(const ExchangeCall&) = delete;
    ExchangeCall& operator=(const ExchangeCall&) = delete;
};

// Changes with every outermost exchange call opened; 0 while none is open. Lets a layer above
// keep what it decided from a setting for the rest of the call.
std::uint32_t exchange_call();

}  // namespace platform
