#include "exchange.h"

#include "analyser/intake.h"
#include "diagnostics/diagnostics.h"
#include "platform/settings.h"
#include "platform/clock.h"

namespace exchange {

analyser::Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text) {
    // The call's settings are read once, for all its lines and paths.
    const diagnostics::ExchangeCall call;
    analyser::Effects effects{};
    const analyser::Analysis result = analyser::DataAnalyse_0960(block, port, serial, result_text, effects);
    if (effects.unit_clock[0] != '\0') {
        diagnostics::diag_flush();  // the program's own output comes after ours
        platform::set_system_clock(effects.unit_clock);
    }
    return result;
}

}  // namespace exchange
