/*
 * Builds the JSON objects for exchanges, poll cycles, settled requests and the closing summary,
 * each as a fresh value that the caller writes out. signal_json is the shared piece: exchange_json
 * runs it over the signals that changed, cycle_json over every row of each table. health_json
 * gives the counters per block, takes in line_health_json for each, and ends up in both the cycle
 * and the summary object. add_line_details works on an object that exchange_json has already
 * filled, because it may replace that object's "reason".
 */
#include "hostsim/json_output.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "hostsim/view.h"
#include "testkit/frame.h"

namespace hostsim {

using nlohmann::json;

namespace {

// A JSON number written as the shortest decimal that reads back as the stored value.
json number_or_null(double v) {
    if (std::isnan(v)) return nullptr;
    if (!std::isfinite(v)) return v;  // written as null by the serialiser
    // Going through text and back leaves a double that prints short, and still gives a JSON number
    // rather than a string.
    return std::strtod(stored_number(v).c_str(), nullptr);
}

}  // namespace

json signal_json(const SignalRow& row, BlockPlace place, const Catalogue* map, const Label* label) {
    // row.number counts through the whole device while the map is kept by block, so the remainder
    // picks the slot: with 150 signals to a block, number 160 is slot 10 of the device's second
    // block. That is why place.block_code, not device_code, goes into the lookup.
    const SignalEntry* e = map != nullptr ? map->find(place.block_code, row.number % kSignalsPerBlock) : nullptr;
    json j = {{"deviceCode", place.device_code}, {"signal", row.number}, {"id", row.id}, {"value", number_or_null(row.value)}};
    if (e != nullptr) {
        j["kind"] = kind_name(e->kind);
        j["description"] = e->description;
        if (e->kind == Kind::Clock && !std::isnan(row.value)) j["date"] = local_date(row.value);
    }
    // NaN compares unequal to 0, so without the isnan test a state that has no value would come
    // out as set.
    if (shows_as_state(row, e)) j["set"] = !std::isnan(row.value) && row.value != 0.0;
    if (e != nullptr && e->kind == Kind::State && !std::isnan(row.value)) {
        // A whole code is written as an integer (3, not 3.0). The 1e15 bound keeps the cast within
        // long long, and since infinity equals its own trunc, it is this bound that sends it to
        // number_or_null; 2.5 goes there too.
        j["code"] = std::trunc(row.value) == row.value && std::fabs(row.value) < 1e15 ? json(static_cast<long long>(row.value))
                                                                                      : number_or_null(row.value);
        if (const std::string meaning = state_meaning(row, e); !meaning.empty()) j["meaning"] = meaning;
    }
    if (row.disabled) j["disabled"] = true;
    if (label != nullptr) j["name"] = label->name;
    if (label != nullptr && !label->unit.empty()) j["unit"] = label->unit;
    return j;
}

json exchange_json(const Exchange& ex, BlockPlace place, const Verdict& verdict, const std::vector<SignalRow>& changed,
                   const std::string& message, const Catalogue* map) {
    json j = {
        {"record", "exchange"},
        {"time", iso_time(ex.time)},
        {"block", ex.block},
        {"deviceCode", place.block_code},
        {"command", testkit::hex_word(wire_type(ex.type))},
        {"serial", ex.serial},
        {"send", send_result_name(ex.send_result)},
        {"attempt", ex.attempt},
        {"result", ex.result},
        {"result_text", analyse_result_name(ex.result)},
        {"reason", verdict.reason == Reject::None ? json(nullptr) : json(reject_name(verdict.reason))},
        {"request_chars", ex.request.size()},
        {"reply_chars", ex.reply.size()},
        {"timeoutCount", ex.timeout_count},
        {"message", message},
    };
    // Present only when the exchange's own type differs from the one that went on the wire, which
    // "command" already shows.
    if (wire_type(ex.type) != ex.type) j["tag_type"] = testkit::hex_word(ex.type);
    if (verdict.reason == Reject::Rtn) j["rtn"] = verdict.rtn;
    if (ex.serial_applied) j["serial_settings"] = serial::describe(ex.line);
    json c = json::array();
    // No label is passed here, so changed signals carry no "name" or "unit"; those appear in the
    // cycle table only.
    for (const SignalRow& r : changed) c.push_back(signal_json(r, place, map));
    j["changed"] = std::move(c);
    return j;
}

json health_json(const Counters& counters) {
    json blocks = json::array();
    for (std::size_t k = 0; k < counters.blocks().size(); ++k) {
        const BlockCounters& b = counters.blocks()[k];
        json rejected = json::object();
        // Starts at 1, so index 0 is not reported. Kinds that never occurred are written with
        // their count of 0, which keeps the set of keys the same for every block.
        for (int i = 1; i < kRejectKinds; ++i) rejected[reject_name(static_cast<Reject>(i))] = b.rejected[static_cast<std::size_t>(i)];
        json rtn = json::object();
        for (const auto& [code, n] : b.rtn_codes) rtn[testkit::hex_byte(code)] = n;
        // This sits among the plain counts as a nested object, so code that adds up the members of
        // "rejected" has to step over it.
        rejected["rtn_codes"] = std::move(rtn);
        blocks.push_back({
            {"block", k},
            {"deviceCode", b.device_code},
            {"exchanges", b.exchanges},
            {"taken", b.taken},
            {"rejected", std::move(rejected)},
            {"missed", b.missed},
            {"fall_backs", b.fall_backs},
            {"not_this_block", b.not_this_block},
            {"taken_with_wrong_length", b.length_field_wrong},
            {"disagreements", b.disagreements},
            {"last_taken", b.last_taken > 0 ? json(iso_time(b.last_taken)) : json(nullptr)},
        });
        // Merges "by_design" and "line_quality" into the block's object as keys beside the others;
        // update would overwrite an equal key, so names there must stay distinct.
        blocks.back().update(line_health_json(b));
    }
    return blocks;
}

void add_line_details(json& j, const Exchange& ex, const Verdict& verdict) {
    // A negative time stands for not known and becomes null, while 0 stays a time. Others keep
    // three decimals: 12.3456 becomes 12346 / 1000 = 12.346.
    const auto ms = [](double v) { return v < 0 ? json(nullptr) : json(std::round(v * 1000) / 1000); };
    j["first_byte_ms"] = ms(ex.timing.first_byte_ms);
    j["end_ms"] = ms(ex.timing.end_ms);
    j["request_frame"] = ex.request;
    j["reply_frame"] = ex.reply;
    // exchange_json has put the refusal under "reason"; it moves to "by_design" here, so that a
    // reader counting reasons does not count expected refusals. An "rtn" set earlier stays in
    // place.
    if (verdict.by_design) {
        j["reason"] = nullptr;
        j["by_design"] = reject_name(verdict.reason);
    }
}

json line_health_json(const BlockCounters& b) {
    json by_design = json::object();
    for (const auto& [type, n] : b.by_design) by_design[testkit::hex_word(type)] = n;
    json quality = json::object();
    // Each entry of kLineSigns pairs a key with a pointer to a BlockCounters member, so a sign
    // added to that table shows up here without a change.
    for (const LineSign& s : kLineSigns) quality[s.key] = b.*s.count;
    return {{"by_design", std::move(by_design)}, {"line_quality", std::move(quality)}};
}

json cycle_json(int cycle, double time, const std::vector<BlockTable>& tables, const Counters& counters, const Catalogue* map) {
    json blocks = json::array();
    for (const BlockTable& t : tables) {
        json rows = json::array();
        // t.label may be left empty, and calling an empty std::function throws, hence the test
        // before the call.
        for (const SignalRow& r : t.rows) rows.push_back(signal_json(r, t.place, map, t.label ? t.label(r) : nullptr));
        blocks.push_back({{"block", t.block}, {"deviceCode", t.place.block_code}, {"signals", std::move(rows)}});
    }
    return {
        {"record", "cycle"}, {"cycle", cycle}, {"time", iso_time(time)}, {"blocks", std::move(blocks)}, {"health", health_json(counters)}};
}

json fate_json(const Settled& s) {
    // The two kinds of record share only the keys added below; a request file has a "value" and no
    // deviceCode, signal or setpoint.
    json j = s.request_file ? json{{"record", "request_file"}, {"name", s.label}, {"value", s.value}}
                            : json{{"record", "set_request"},
                                   {"deviceCode", s.device_code},
                                   {"signal", s.signal},
                                   {"label", s.label},
                                   {"setpoint", number_or_null(s.setpoint)},
                                   {"unchecked", s.unchecked}};
    j["outcome"] = fate_name(s.fate);
    j["command"] = s.command.empty() ? json(nullptr) : json(s.command);
    j["text"] = s.text;
    return j;
}

json summary_json(const Counters& counters, const std::string& ended_by) {
    // An empty reason means there is nothing to explain, and is written as null rather than as an
    // empty string.
    const std::string why = counters.why_nothing_taken();
    return {{"record", "summary"},
            {"ended_by", ended_by},
            {"exchanges", counters.exchanges_total()},
            {"taken", counters.taken_total()},
            {"no_reply_taken", why.empty() ? json(nullptr) : json(why)},
            {"health", health_json(counters)}};
}

}  // namespace hostsim
