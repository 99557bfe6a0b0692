// --check: "is the site healthy?" in one line, in the convention of monitoring plug-ins: a
// status word and a text, and the exit status that goes with the word.
//
//   OK - 2 device(s) answered, no alarm set, no state off normal
//   CRITICAL - 1 alarm set: 110 module-fault (Own module: state byte of its last item is not 0)
//   CRITICAL - deviceCode 200 did not answer; 1 of 2 device(s) answered
//
// A set alarm is critical and a state off its normal value a warning, unless the labels file
// gives the signal another class (ignore, warning, critical); a state is judged only where the
// labels file gives its normal value, since the protocol names none. A device that took no reply
// in the last cycle checked is critical: nothing it reports can be known. UNKNOWN is for a check
// that could not be made (no signal map to tell alarms from values, no line).
#pragma once

#include <string>
#include <vector>

#include "hostsim/labels.h"

namespace hostsim {

enum class Health { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

const char* health_name(Health h);

// What the check reads of one signal: its number within the device and what the map says it is.
struct CheckedSignal {
    int signal = 0;
    bool alarm = false;  // the map's kind: an alarm (else a state, or a value: not judged without a label)
    bool state = false;
    bool set = false;       // an alarm: set
    double value = 0;       // a state: its value
    bool disabled = false;  // out of use: not judged
    std::string description;
};

struct CheckedDevice {
    int device_code = 0;  // its first block's
    bool answered = false;
    std::vector<CheckedSignal> signals;
};

struct CheckResult {
    Health health = Health::Ok;
    std::string line;                   // "CRITICAL - ..."
    std::vector<std::string> findings;  // what the line names, worst first, without the count of devices
};

// `numbered` says whether signals are shown as CODE:N (a bus) or N alone (one device).
CheckResult check_site(const std::vector<CheckedDevice>& devices, const Labels* labels, bool numbered);

// A check that could not be made: "UNKNOWN - why".
CheckResult unknown_check(const std::string& why);

}  // namespace hostsim
