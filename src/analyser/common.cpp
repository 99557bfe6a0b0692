#include "analyser/families.h"

#include "analyser/table_writes.h"
#include "protocol/commands.h"
#include "protocol/set_commands.h"

// The decoders that read nothing of a family's layout: the acknowledgement of a set command, a
// reply taken as it comes, and the decoder of the command whose replies are all refused.
namespace analyser::common {

namespace {

// The acknowledgement of the signal whose command and serial are in flight; nothing when the
// set-command table has no such row.
void acknowledge_signal_in_flight(const ReplyContext& context) {
    if (const int n = protocol::acknowledged_signal(context.command, context.serial); n != 0) acknowledge(context, n);
}

}  // namespace

constexpr FamilyDecoder<protocol::kAnyCid1> acknowledgement{{acknowledge_signal_in_flight}};
constexpr FamilyDecoder<protocol::kAnyCid1> as_it_comes{{nothing_to_decode}};
// Never reached: no reply shows the CID1 kNoRoute, so the intake rejects every reply first.
constexpr FamilyDecoder<protocol::kNoRoute> refused{{nothing_to_decode}};

}  // namespace analyser::common
