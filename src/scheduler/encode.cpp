/*
 * Tags a request and encodes its record; address must run before send, which encodes whatever CID1
 * and CID2 the record then holds.
 */
#include "scheduler/encode.h"

#include "host/exchange_records.h"

namespace scheduler {

void address(Request& request, protocol::Command command, std::uint8_t serial) {
    const protocol::CommandFacts& facts = protocol::facts(command);
    // The tag uses tag_cid1, a separate catalogue field from the cid1 put in the record.
    request.block->commandTag = host::CMD_Send_Set(request.own_index, host::type_and_serial(facts.tag_cid1, facts.cid2, serial));
    request.record.CID1 = facts.cid1;
    request.record.CID2 = facts.cid2;
}

void send(const Request& request) { codec::CMDSend(&request.record, request.port); }

}  // namespace scheduler
