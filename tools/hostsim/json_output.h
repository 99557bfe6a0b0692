// JSON Lines for other tools: one object per exchange, one per poll cycle (the whole table),
// one summary at the end, one for each set-request when it is settled. Every object has
// "record": "exchange", "cycle", "summary" or "set_request". Numbers are written as the shortest
// decimal that reads back as the stored value (53.52, not 53.52000045776367).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/host.h"
#include "hostsim/set_check.h"

namespace hostsim {

// A table row with its kind and description from the map (map may be nullptr).
nlohmann::json signal_json(const SignalRow& row, int device_code, const Catalogue* map);

nlohmann::json exchange_json(const Exchange& ex, int device_code, const Verdict& verdict, const std::vector<SignalRow>& changed,
                             const std::string& message, const Catalogue* map);

struct BlockTable {
    int block = 0;
    int device_code = 0;
    std::vector<SignalRow> rows;
};
nlohmann::json cycle_json(int cycle, double time, const std::vector<BlockTable>& tables, const Counters& counters, const Catalogue* map);

nlohmann::json health_json(const Counters& counters);
// What became of a set-request: {"record": "set_request", "signal", "setpoint", "outcome", "text"},
// outcome "sent", "dropped" or "never-taken".
nlohmann::json set_request_json(const SetOutcome& outcome);

// An exchange's line details, added to its object: "first_byte_ms" and "end_ms" (the reply's
// times from the request, null when not known), "request_frame" and "reply_frame" as they went,
// and "by_design" (the refusal's reason) in place of "reason" for a refusal by design.
void add_line_details(nlohmann::json& exchange, const Exchange& ex, const Verdict& verdict);
// A block's refusals by design (by command type) and the signs of a troubled line.
nlohmann::json line_health_json(const BlockCounters& b);
nlohmann::json summary_json(const Counters& counters, const std::string& ended_by);

}  // namespace hostsim
