// JSON Lines for other tools: one object per exchange, one per poll cycle (the whole table),
// one summary at the end, one for each set-request when it is settled. Every object has
// "record": "exchange", "cycle", "summary" or "set_request". Numbers are written as the shortest
// decimal that reads back as the stored value (53.52, not 53.52000045776367).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/counters.h"
#include "hostsim/fates.h"
#include "hostsim/host.h"
#include "hostsim/labels.h"

namespace hostsim {

// Where a block stands: its deviceCode, and the --device-code of its device (CODE of CODE:N).
struct BlockPlace {
    int block_code = 0;
    int device_code = 0;
};

// A table row with its kind and description from the map (map may be nullptr), and the "name"
// and "unit" of its label (may be nullptr): "deviceCode" is the device's, "signal" the number
// within the device.
nlohmann::json signal_json(const SignalRow& row, BlockPlace place, const Catalogue* map, const Label* label = nullptr);

nlohmann::json exchange_json(const Exchange& ex, BlockPlace place, const Verdict& verdict, const std::vector<SignalRow>& changed,
                             const std::string& message, const Catalogue* map);

struct BlockTable {
    int block = 0;
    BlockPlace place;
    std::vector<SignalRow> rows;
    std::function<const Label*(const SignalRow&)> label;  // a row's label, or nullptr
};
nlohmann::json cycle_json(int cycle, double time, const std::vector<BlockTable>& tables, const Counters& counters, const Catalogue* map);

nlohmann::json health_json(const Counters& counters);
// What became of a set-request, {"record": "set_request", "deviceCode", "signal", "label",
// "setpoint", "unchecked", "outcome", "command", "text"}, or of a request file, {"record":
// "request_file", "name", "value", "outcome", "command", "text"}; outcome is a fate's name
// (fates.h), command the command as it went on the line (null when nothing went).
nlohmann::json fate_json(const Settled& settled);

// An exchange's line details, added to its object: "first_byte_ms" and "end_ms" (the reply's
// times from the request, null when not known), "request_frame" and "reply_frame" as they went,
// and "by_design" (the refusal's reason) in place of "reason" for a refusal by design.
void add_line_details(nlohmann::json& exchange, const Exchange& ex, const Verdict& verdict);
// A block's refusals by design (by command type) and the signs of a troubled line.
nlohmann::json line_health_json(const BlockCounters& b);
nlohmann::json summary_json(const Counters& counters, const std::string& ended_by);

}  // namespace hostsim
