#include "scheduler/encode.h"

#include <cstring>

#include "codec/frame.h"
#include "host/exchange_records.h"

namespace scheduler {

void encode(Request& request, protocol::Command command, std::uint8_t serial, const std::uint8_t* info, std::uint32_t info_length) {
    const protocol::CommandFacts& facts = protocol::facts(command);
    request.block->commandTag = host::CMD_Send_Set(request.own_index, host::type_and_serial(facts.tag_cid1, facts.cid2, serial));
    codec::CommandRecord& record = request.record;
    record.CID1 = facts.cid1;
    record.CID2 = facts.cid2;
    record.infoLength = info_length <= codec::kMaxInfo ? info_length : codec::kMaxInfo;
    if (record.infoLength != 0) std::memcpy(record.info, info, record.infoLength);
    codec::CMDSend(&record, request.port);
}

}  // namespace scheduler
