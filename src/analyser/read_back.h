// The configuration read-back: the device's network configuration and station description,
// turned into texts for the host. The console copy of each text shows every password as three
// asterisks; resultText keeps them.
#pragma once

#include "analyser/decoder.h"

namespace analyser::read_back {

void network(const ReplyContext& context);  // NetworkReadBack: "NETWORKSET:..." text
void station(const ReplyContext& context);  // StationReadBack: "STATIONINFO:..." text

}  // namespace analyser::read_back
