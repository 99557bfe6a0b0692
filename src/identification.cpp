// The plug-in's identification text, for whoever asks a board which plug-in it carries:
//   strings /usr/lib/arm-linux-gnueabihf/lithium-battey/libLithium_Battey.so | grep Lithium_Battey
// It is not exported; `used` keeps it in the library although nothing refers to it.
#include "Lithium_Battey.h"

namespace {

[[gnu::used]] const char kIdentification[] = "Lithium_Battey " LITHIUM_BATTEY_VERSION " (driver 0960)";

}  // namespace
