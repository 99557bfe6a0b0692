// DataAnalyse_0960 as the host calls it: the analyser, then the one effect a reply has outside
// the host's records. A clock reply leaves its date text, and `date -s` is run with it here, once
// the analyser is done and its lines are out. The export surface, the tests and the fuzz harness
// call this; nothing below it starts a program.
#pragma once

#include "analyser/decoder.h"
#include "host/device_block.h"

namespace exchange {

// No pointer may be null (the export surface answers for those).
analyser::Analysis DataAnalyse_0960(DeviceBlock* block, PortBuffers* port, SerialSettings* serial, char* result_text);

}  // namespace exchange
