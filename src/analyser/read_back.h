// The configuration read-back: the device's network configuration and station description,
// turned into texts for the host. The console copy of each text shows every password as three
// asterisks; resultText keeps them.
#pragma once

#include "analyser/decoder.h"

namespace analyser::read_back {

namespace read {
void network(const ReplyContext& context);  // NetworkReadBack: "NETWORKSET:..." text
void station(const ReplyContext& context);  // StationReadBack: "STATIONINFO:..." text
}  // namespace read

// The routes name these: each reader bound to the replies of family 0xD5.
inline constexpr FamilyDecoder<0xD5> network{read::network};
inline constexpr FamilyDecoder<0xD5> station{read::station};

}  // namespace analyser::read_back
