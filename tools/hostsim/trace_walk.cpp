/*
 * Turns the walk of a reply into table rows, one for each record the walk lists, and copies the
 * own record's variables into the caller's vars. The own record is the one whose index equals the
 * sub-index taken from the device code. Rows and variables are kept even when the walk stopped
 * early; notes then gets the reason.
 */
#include "hostsim/trace_walk.h"

#include "testkit/commands.h"
#include "testkit/walk.h"

namespace hostsim {

namespace {

std::string record_name(std::uint16_t type, const testkit::WalkedRecord& r) {
    const bool modules = type == 0x4042 || type == 0x4044;
    std::string name = std::string(modules ? "module " : "unit ") + std::to_string(r.index);
    if (r.item >= 0) return name + ", item " + std::to_string(r.item);
    if (r.trailer) return name + ", trailer";
    return modules ? name + ", item count" : name;
}

}  // namespace

std::vector<TracedField> trace_walk(std::string_view frame, std::uint16_t type, int device_code, testkit::MapVariables& vars,
                                    std::vector<std::string>& notes) {
    const unsigned own = testkit::BlockCode{device_code}.sub_index();
    const std::optional<testkit::Walk> walk = testkit::walk_reply(type, frame, own);
    if (!walk) return {};
    std::vector<TracedField> rows;
    for (const testkit::WalkedRecord& r : walk->records) {
        const auto at = static_cast<std::size_t>(r.start);
        // Nine characters at most are shown: a record of 9 appears whole, one of 12 as its first
        // nine and an ellipsis.
        std::string raw(frame.substr(at, static_cast<std::size_t>(r.chars) < 10 ? static_cast<std::size_t>(r.chars) : 9));
        if (r.chars > 9) raw += "...";
        const bool own_record = r.index == own;
        rows.push_back({r.start, static_cast<int>(r.chars / 2), raw, r.counts,
                        "record: " + record_name(type, r) + ", " + std::to_string(r.chars) + " characters" + (own_record ? " (own)" : "")});
    }
    for (const auto& [name, value] : walk->own) vars[name] = value;
    if (!walk->stopped.empty()) notes.push_back("(walk: " + walk->stopped + ")");
    // A walk cut short may have ended before the own record, so its absence is reported only after
    // a full walk.
    if (!walk->own_reached && walk->stopped.empty())
        notes.push_back("(the reply holds " + std::to_string(walk->count) + " record(s); this block's, " + std::to_string(own) +
                        ", is not among them)");
    return rows;
}

}  // namespace hostsim
