// DataAnalyse_0960: missed-reply fall-back, ownership, frame repair and checks, then the dispatch
// on the command type of the request in flight. The analyser starts no program: what a reply asks
// beyond the host's records (the unit's clock) it leaves in effects, for the exchange to carry out.
#pragma once

#include "analyser/decoder.h"
#include "host/device_block.h"

namespace analyser {

// No pointer may be null. effects is emptied first, then filled by the reply's decoder.
Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text, Effects& effects);

}  // namespace analyser
