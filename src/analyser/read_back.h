// The configuration read-back: the device's network configuration and station description,
// turned into texts for the host. The console copy of each text shows every password as three
// asterisks; resultText keeps them.
#pragma once

#include "analyser/decoder.h"

namespace analyser::read_back {

int network(ReplyContext& context);  // 0xD583: "NETWORKSET:..." text
int station(ReplyContext& context);  // 0xD58C: "STATIONINFO:..." text

}  // namespace analyser::read_back
