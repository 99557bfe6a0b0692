// A site's labels file: what each signal is at this site, in the engineer's words. The protocol
// names no quantity; the site's sheet does, and hostsim shows it beside the signal number.
//
//   # signal   name             unit  options
//   17         float-voltage    V
//   6          module-voltage   V
//   110        module-fault     -     critical
//   60         module-mode      -     normal=4
//   200:17     float-voltage-b  V
//
// One signal per line: the signal as hostsim numbers it within a device ([CODE:]N; CODE names
// the device by its first deviceCode where a bus differs, N alone is every device's), a name
// (letters, digits, "-", "_", "."; not a number), a unit ("-" for none) and options:
//   normal=V    the state's normal value: any other value is a warning (or the class given)
//   warning, critical, ignore
//               how a set alarm or an abnormal state counts in --check (an alarm is critical,
//               a state without normal= is not judged)
// "#" begins a comment. A signal the map does not list, a name or a signal given twice, or a
// word that is no option is an error named FILE:LINE.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

enum class Severity { Unset, Ignore, Warning, Critical };

struct Label {
    std::optional<int> device_code;  // only this device's; nullopt: every device's
    int signal = 0;                  // within the device
    std::string name, unit;          // unit empty for "-"
    std::optional<double> normal;
    Severity severity = Severity::Unset;
    int line = 0;
};

struct LabelsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Labels {
public:
    // `known(signal)` says whether the map lists signal N (within a device). Throws LabelsError
    // "FILE:LINE: ..." for the first line that is wrong, "FILE: ..." when it cannot be read.
    static Labels load(const std::string& path, const std::function<bool(int)>& known);
    static Labels parse(const std::string& text, const std::string& origin, const std::function<bool(int)>& known);

    // The label of signal N of the device whose first deviceCode is `device_code`: its own,
    // else the one for every device; nullptr when there is none.
    const Label* find(int device_code, int signal) const;
    // The label with this name, or nullptr.
    const Label* named(const std::string& name) const;
    const std::vector<Label>& all() const { return labels_; }
    const std::string& origin() const { return origin_; }

private:
    std::vector<Label> labels_;
    std::string origin_;
};

// "N name [unit]" as the view, --get and --check show a signal: "17 float-voltage [V]"; the
// number alone without a label.
std::string labelled(const Label* label, const std::string& number);

}  // namespace hostsim
