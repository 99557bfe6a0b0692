// DataAnalyse_0960: missed-reply fall-back, ownership, frame repair and checks, then the dispatch
// on the command type of the request in flight.
#pragma once

#include "analyser/decoder.h"
#include "host/device_block.h"

namespace analyser {

Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text);

}  // namespace analyser
