/*
 * Reads signal labels from text, one to a line, and answers lookups by signal or by name.
 * Labels::load fetches the text and hands it to parse, which splits each line into words and
 * passes them to read_signal, is_name and read_option. A bad line ends the whole parse with a
 * LabelsError naming origin and line, so a caller never gets a partly filled Labels. The finished
 * object is then searched by find and named.
 */
#include "hostsim/labels.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Lithium_Battey.h"
#include "testkit/environment.h"

namespace hostsim {

namespace {

constexpr int kMaxSignal = 10 * DRV0960_SIGNALS_PER_BLOCK;  // ten blocks of a device

// strtol alone would accept leading blanks and a sign, so the first character must be a digit:
// "+5" and "-5" are refused. "12x" fails on the end pointer, and a number too large for long on
// errno, which strtol sets but does not clear.
std::optional<long> whole(const std::string& t) {
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || errno != 0) return std::nullopt;
    return n;
}

bool is_name(const std::string& n) {
    if (n.empty() || whole(n) || n == "all") return false;
    for (const char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return std::isalpha(static_cast<unsigned char>(n[0])) != 0;
}

struct LineReader {
    const std::string& origin;
    int line;
    // Being noreturn, it lets callers go on to use an optional they have just tested without
    // another branch.
    [[noreturn]] void fail(const std::string& why) const { throw LabelsError(origin + ":" + std::to_string(line) + ": " + why); }
};

// "[CODE:]N" with N a signal the map lists.
void read_signal(const LineReader& at, const std::string& word, Label& l, const std::function<bool(int)>& known) {
    std::string n = word;
    // "102:7" gives device code 102 and signal 7; a plain "7" leaves device_code unset, which
    // makes the label a general one. Only the first colon splits, so in "102:7:1" the rest "7:1"
    // is refused as a number.
    if (const auto colon = word.find(':'); colon != std::string::npos) {
        const auto code = whole(word.substr(0, colon));
        if (!code || *code < 100 || *code > 999'999)
            at.fail("\"" + word + "\": CODE:N wants a deviceCode of at least 100 before the colon");
        l.device_code = static_cast<int>(*code);
        n = word.substr(colon + 1);
    }
    const auto number = whole(n);
    if (!number || *number >= kMaxSignal)
        at.fail("\"" + word + "\" is no signal number ([CODE:]N, N below " + std::to_string(kMaxSignal) + ")");
    l.signal = static_cast<int>(*number);
    if (!known(l.signal)) at.fail("signal " + std::to_string(l.signal) + " is not in the signal map");
}

void read_option(const LineReader& at, const std::string& word, Label& l) {
    static constexpr std::pair<const char*, Severity> kClasses[] = {
        {"ignore", Severity::Ignore}, {"warning", Severity::Warning}, {"critical", Severity::Critical}};
    for (const auto& [name, severity] : kClasses) {
        if (word != name) continue;
        // Repeating the same class counts as a second one too, since only Unset may be replaced.
        if (l.severity != Severity::Unset) at.fail("\"" + word + "\": a second class for signal " + std::to_string(l.signal));
        l.severity = severity;
        return;
    }
    if (word.rfind("normal=", 0) == 0) {
        const std::string v = word.substr(7);
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        // The empty test is needed because strtod stops at once on "", where *end is already the
        // terminator. isfinite refuses "inf" and "nan", which strtod reads as numbers, and
        // overflows such as 1e999.
        if (v.empty() || *end != '\0' || !std::isfinite(d)) at.fail("\"" + word + "\": normal= wants a number");
        l.normal = d;
        return;
    }
    at.fail("\"" + word + "\" is no option (normal=V, warning, critical, ignore)");
}

}  // namespace

Labels Labels::load(const std::string& path, const std::function<bool(int)>& known) {
    const std::optional<std::string> text = testkit::read_text(path);
    if (!text) throw LabelsError(path + ": cannot be read");
    return parse(*text, path, known);
}

Labels Labels::parse(const std::string& text, const std::string& origin, const std::function<bool(int)>& known) {
    Labels labels;
    labels.origin_ = origin;
    std::istringstream in(text);
    std::string raw;
    // Counts blank and comment lines as well, so the number in a message is the line's place in
    // the text.
    for (int number = 1; std::getline(in, raw); ++number) {
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const LineReader at{origin, number};
        if (w.size() < 2) at.fail("a signal wants a name after it: [CODE:]N NAME [UNIT] [OPTIONS]");
        Label l;
        l.line = number;
        read_signal(at, w[0], l, known);
        if (!is_name(w[1])) at.fail("\"" + w[1] + "\" is no name (letters, digits, - _ . from a letter on)");
        l.name = w[1];
        // The third word is always taken as the unit, so "-" holds its place when only options
        // follow: "12 pack - warning" has no unit and the class warning.
        if (w.size() > 2 && w[2] != "-") l.unit = w[2];
        // Refusing "=" also catches a normal=5 written where the unit belongs.
        if (l.unit.find_first_of(",\"=") != std::string::npos) at.fail("\"" + l.unit + "\" is no unit (no , \" or =)");
        for (std::size_t k = 3; k < w.size(); ++k) read_option(at, w[k], l);
        // Names must be unique across all devices, signals only within the same device code. "7"
        // and "102:7" may therefore stand side by side, whereas two plain "7" lines clash.
        for (const Label& other : labels.labels_) {
            if (other.name == l.name) at.fail("the name " + l.name + " is given twice (first on line " + std::to_string(other.line) + ")");
            if (other.signal == l.signal && other.device_code == l.device_code)
                at.fail("signal " + w[0] + " is labelled twice (first on line " + std::to_string(other.line) + ")");
        }
        labels.labels_.push_back(std::move(l));
    }
    return labels;
}

const Label* Labels::find(int device_code, int signal) const {
    const Label* general = nullptr;
    for (const Label& l : labels_) {
        if (l.signal != signal) continue;
        // A label for this very device wins wherever it stands in the text; a general one is only
        // remembered until the search is over. The pointer refers into labels_, so it lasts no
        // longer than this object.
        if (l.device_code == device_code) return &l;
        if (!l.device_code) general = &l;
    }
    return general;
}

const Label* Labels::named(const std::string& name) const {
    for (const Label& l : labels_)
        if (l.name == name) return &l;
    return nullptr;
}

std::string labelled(const Label* label, const std::string& number) {
    if (label == nullptr) return number;
    // Number "17" with name "cell1" and unit "V" gives "17 cell1 [V]"; without a unit the brackets
    // go too.
    return number + " " + label->name + (label->unit.empty() ? "" : " [" + label->unit + "]");
}

}  // namespace hostsim
