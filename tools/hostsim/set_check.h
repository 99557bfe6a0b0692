// Set-requests as a field engineer raises them: a setpoint is checked against the signal map
// before anything goes out, and each set-request raised is followed until the plug-in takes it,
// so that one it drops, or one no block ever takes, is told rather than passed over in silence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/catalogue.h"
#include "hostsim/host.h"

namespace hostsim {

// A setpoint that may be sent, or why not.
struct SetpointCheck {
    double value = 0;
    std::string error;  // empty when the setpoint may be sent
    // Said, not refused: the setpoint reaches the device as another value, since the plug-in
    // truncates setpoint x scale (1.15 x 100 gives 114, sent as 1.14).
    std::string note;
    bool ok() const { return error.empty(); }
};

// Checks the setpoint text for slot `slot` of the block with this deviceCode: a plain decimal
// number (no NaN, no infinity, no hex), a signal the map lists as settable by the host, one of
// its allowed values or inside the range that its set command carries and its read-back shows.
// The error names the signal, the value and the range; the note says when a setpoint in range
// goes out as another value.
SetpointCheck check_setpoint(const Catalogue& map, int device_code, int slot, std::string_view text);

// A setpoint as given, for --unchecked-set: any number strtod reads, NaN and infinities included.
SetpointCheck parse_unchecked_setpoint(std::string_view text);

// What became of a set-request.
struct SetOutcome {
    int signal = 0;  // counted across the blocks, as --set gives it
    double setpoint = 0;
    enum class What { Sent, Dropped, NeverTaken } what = What::Sent;
    std::string text;  // one line for the view
};
const char* outcome_name(SetOutcome::What w);

// Follows the set-requests raised before the run: after each exchange, a set-request whose flag
// the plug-in cleared was either sent in this exchange (its set command went out) or dropped.
class SetWatch {
public:
    explicit SetWatch(const Catalogue* map) : map_(map) {}
    void raised(int signal, double setpoint) { pending_.push_back({signal, setpoint}); }

    // What the exchange settled; each set-request is settled once.
    std::vector<SetOutcome> after(const Exchange& ex, Host& host);
    // The set-requests still pending at the end of the run: no block took them.
    std::vector<SetOutcome> at_end();

private:
    struct Pending {
        int signal;
        double setpoint;
    };
    bool sends(const Exchange& ex, int signal, Host& host) const;

    const Catalogue* map_;
    std::vector<Pending> pending_;
};

}  // namespace hostsim
