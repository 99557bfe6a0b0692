/*
 * Changes a Site while a host polls it: option texts become checked moves, and a schedule applies
 * them cycle by cycle. parse_move accepts a signal only if one of the two target tables lists its
 * slot, and those tables tie a slot to the field behind it. unreached then tries the move on a
 * site, since a listed slot may still belong to a unit the site lacks. At run time before_reply
 * counts cycles from the read types it is given and applies what is due. The table lookups there
 * are not checked again, so a scheduled move must have passed parse_move.
 */
#include "devsim/moves.h"

#include <cerrno>
#include <cstdlib>

#include "testkit/commands.h"

namespace devsim {

namespace {

// A signal number is unit * kSlots + slot: 157 is slot 7 of unit 1, that is modules[1].s7.
constexpr int kSlots = 150;  // signals per block
// The first read of the poll cycle: a new cycle begins with it.
constexpr std::uint16_t kCycleStart = testkit::kPollCycle[0].type;

// An element of a list of the site, or nullptr where the site has fewer.
template <typename List>
auto* at(List& list, unsigned k) {
    return k < list.size() ? &list[k] : nullptr;
}

// The result says whether there was a field to write, which is how unreached learns that a unit is
// absent. v is converted to the field's own type, so a drift that runs past the end of an unsigned
// field wraps round.
template <typename T>
bool put(T* field, long v) {
    if (field == nullptr) return false;
    *field = static_cast<T>(v);
    return true;
}

// ---- Values that drift or step: the raw word behind a measured signal ------------------------

struct ValueTarget {
    int slot;
    long (*get)(Site&, unsigned unit);  // the raw value now (0 where the site has no such record)
    bool (*set)(Site&, unsigned unit, long v);
};

// clang-format off
constexpr ValueTarget kValues[] = {
    {1,  [](Site& s, unsigned) -> long { return s.params42.s1; },
         [](Site& s, unsigned, long v) { return put(&s.params42.s1, v); }},
    {5,  [](Site& s, unsigned u) -> long { return at(s.modules, u) ? s.modules[u].s5 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.modules, u) ? &s.modules[u].s5 : nullptr, v); }},
    {6,  [](Site& s, unsigned u) -> long { return at(s.modules, u) ? s.modules[u].s6 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.modules, u) ? &s.modules[u].s6 : nullptr, v); }},
    {7,  [](Site& s, unsigned u) -> long { return at(s.modules, u) ? s.modules[u].s7 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.modules, u) ? &s.modules[u].s7 : nullptr, v); }},
    {8,  [](Site& s, unsigned u) -> long { return at(s.units42, u) ? s.units42[u].s8 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.units42, u) ? &s.units42[u].s8 : nullptr, v); }},
    {9,  [](Site& s, unsigned u) -> long { return at(s.units42, u) ? s.units42[u].s9 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.units42, u) ? &s.units42[u].s9 : nullptr, v); }},
    {13, [](Site& s, unsigned u) -> long { return at(s.units80, u) ? s.units80[u].s13 : 0; },
         [](Site& s, unsigned u, long v) { return put(at(s.units80, u) ? &s.units80[u].s13 : nullptr, v); }},
};
// clang-format on

// ---- Alarms and states that are raised and cleared ---------------------------------------------

struct RaiseTarget {
    int slot;
    bool (*raise)(Site&, unsigned unit, bool on);
};

template <std::uint8_t Module::*Field, unsigned On>
bool module_byte(Site& s, unsigned u, bool on) {
    return put(at(s.modules, u) ? &(s.modules[u].*Field) : nullptr, on ? On : 0);
}
// Slots 61 and 62 share this byte and each write replaces it whole: raising 62 while 61 is up
// turns 2 into 1, and clearing either one writes 0. The other raise targets that share a field
// behave the same way.
template <unsigned On>
bool module_status(Site& s, unsigned u, bool on) {
    return put(at(s.modules, u) ? &s.modules[u].status[0] : nullptr, on ? On : 0);
}
template <std::uint8_t Module41::*Field>
bool module41_byte(Site& s, unsigned u, bool on) {
    return put(at(s.modules41, u) ? &(s.modules41[u].*Field) : nullptr, on ? 1 : 0);
}
template <std::uint8_t Battery::*Field, unsigned On>
bool battery_byte(Site& s, unsigned u, bool on) {
    return put(at(s.batteries, u) ? &(s.batteries[u].*Field) : nullptr, on ? On : 0);
}
// The unit is ignored because the site holds one such field, so signals 107 and 257 write the same
// one.
template <unsigned On>
bool device_state42(Site& s, unsigned, bool on) {
    return put(&s.states42.s, on ? On : 0);
}
template <unsigned On>
bool device_state80(Site& s, unsigned, bool on) {
    return put(&s.state8044, on ? On : 0);
}
// An item the list does not report yet is added when raised (the items before it clear).
template <unsigned Item>
bool state_list_item(Site& s, unsigned, bool on) {
    if (on && s.states42.units.size() <= Item) s.states42.units.resize(Item + 1);
    // Clearing an item the list lacks counts as done and leaves the list short, so clearing does
    // not lengthen the reported list.
    return s.states42.units.size() <= Item || put(&s.states42.units[Item], on ? 1 : 0);
}

// clang-format off
constexpr RaiseTarget kRaises[] = {
    {53, state_list_item<0>}, {54, state_list_item<1>}, {55, state_list_item<2>}, {56, state_list_item<3>},
    {57, state_list_item<4>}, {58, state_list_item<5>}, {59, state_list_item<6>},
    {61, module_status<2>}, {62, module_status<1>},
    {99,  battery_byte<&Battery::s99, 1>},  {101, battery_byte<&Battery::code101_102, 2>},
    {102, battery_byte<&Battery::code101_102, 1>}, {103, battery_byte<&Battery::s103, 1>},
    {104, battery_byte<&Battery::s104, 1>}, {105, battery_byte<&Battery::s105, 1>}, {106, battery_byte<&Battery::s106, 1>},
    {107, device_state42<1>}, {108, device_state42<2>},
    {109, module_byte<&Module::trailer, 0x80>}, {110, module_byte<&Module::state, 1>},
    {113, module41_byte<&Module41::s113>}, {114, module41_byte<&Module41::s114>}, {115, module41_byte<&Module41::s115>},
    {116, module41_byte<&Module41::s116>},
    {135, device_state80<2>}, {136, device_state80<1>},
};
// clang-format on

const ValueTarget* value_target(int slot) {
    for (const ValueTarget& t : kValues)
        if (t.slot == slot) return &t;
    return nullptr;
}
const RaiseTarget* raise_target(int slot) {
    for (const RaiseTarget& t : kRaises)
        if (t.slot == slot) return &t;
    return nullptr;
}

// ---- Reading the options -------------------------------------------------------------------------

// A whole number (a sign allowed) up to one of the `ends` characters or the end; advances `at`.
std::optional<long> number(std::string_view& at, bool sign) {
    // strtol needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string text(at);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Nothing is consumed on failure. Where no sign is allowed, a leading plus is refused as well
    // as a minus.
    if (end == text.c_str() || errno != 0 || (!sign && (text[0] == '-' || text[0] == '+'))) return std::nullopt;
    at.remove_prefix(static_cast<std::size_t>(end - text.c_str()));
    return n;
}

bool then(std::string_view& at, char c) {
    if (at.empty() || at.front() != c) return false;
    at.remove_prefix(1);
    return true;
}

// Each reader takes its part off the front of the text, so the steps must run in the order of the
// form, and whatever is left at the end refuses the move.
std::optional<Move> read_move(Move::Kind kind, std::string_view at) {
    Move m;
    m.kind = kind;
    const auto cycle = [&at](int& out) {
        const auto c = number(at, false);
        // The upper bound also keeps the number within an int for the cast below.
        if (!c || *c < 1 || *c > 100'000'000) return false;
        out = static_cast<int>(*c);
        return true;
    };
    if (kind == Move::Kind::Mute) return cycle(m.from) && at.empty() ? std::optional<Move>(m) : std::nullopt;
    const auto signal = number(at, false);
    // 1500 still passes here, but it is slot 0, which neither table lists, so the highest unit a
    // move can name is 9.
    if (!signal || *signal > 10 * kSlots) return std::nullopt;
    m.signal = static_cast<int>(*signal);
    bool ok = false;
    if (kind == Move::Kind::Drift) {
        const auto d = then(at, ':') ? number(at, true) : std::nullopt;
        // "7:-3@5" gives signal 7, value -3, from cycle 5; without the "@" part m.from keeps the
        // default of Move.
        ok = d.has_value() && (at.empty() || (then(at, '@') && cycle(m.from)));
        m.value = d.value_or(0);
    } else if (kind == Move::Kind::Step) {
        ok = then(at, '@') && cycle(m.from) && then(at, '=');
        const auto v = ok ? number(at, true) : std::nullopt;
        ok = v.has_value();
        m.value = v.value_or(0);
    } else {
        // "61@3-6" raises in cycle 3 and clears in cycle 6. An end equal to the start is refused,
        // as apply would raise and clear in the same pass.
        ok = then(at, '@') && cycle(m.from) && (at.empty() || (then(at, '-') && cycle(m.until) && m.until > m.from));
    }
    return ok && at.empty() ? std::optional<Move>(m) : std::nullopt;
}

}  // namespace

std::optional<Move> parse_move(Move::Kind kind, std::string_view text, std::string& why) {
    const std::optional<Move> m = read_move(kind, text);
    if (!m) {
        // Indexed by the numeric value of the kind, so the order must follow the enumerators of
        // Move::Kind.
        static constexpr const char* kForms[] = {"N:D[@C]", "N@C=V", "N@C[-E] with E after C", "C"};
        why = "wants " + std::string(kForms[static_cast<int>(kind)]) + " (N a signal, C and E cycles from 1), got " + std::string(text);
        return std::nullopt;
    }
    const int slot = m->signal % kSlots;
    const bool value = kind == Move::Kind::Drift || kind == Move::Kind::Step;
    if (value && value_target(slot) == nullptr) {
        why = "signal " + std::to_string(m->signal) + " is no value devsim moves (these are: " + movable_values() + ")";
        return std::nullopt;
    }
    if (kind == Move::Kind::Raise && raise_target(slot) == nullptr) {
        why = "signal " + std::to_string(m->signal) + " is no alarm or state devsim raises (these are: " + raisable_signals() + ")";
        return std::nullopt;
    }
    return m;
}

std::string movable_values() {
    std::string out;
    for (const ValueTarget& t : kValues) out += (out.empty() ? "" : " ") + std::to_string(t.slot);
    return out;
}

std::string raisable_signals() {
    std::string out;
    for (const RaiseTarget& t : kRaises) out += (out.empty() ? "" : " ") + std::to_string(t.slot);
    return out;
}

bool MoveSchedule::before_reply(std::uint16_t type, Site& site) {
    // Only a change to the first read's type opens a cycle, so a host that repeats that read after
    // a missed reply does not advance the moves twice.
    if (type == kCycleStart && last_type_ != kCycleStart) {
        ++cycle_;
        apply(site);
    }
    last_type_ = type;
    // Checked after the cycle count, so a mute from cycle C already covers the read that opens C.
    // The other moves go on while the device is mute.
    for (const Move& m : moves_)
        if (m.kind == Move::Kind::Mute && cycle_ >= m.from) return false;
    return true;
}

// Runs once per cycle, in the order the moves were given: a step and a drift of one signal due
// together give V + D if the step comes first, and V if it comes last.
void MoveSchedule::apply(Site& site) const {
    for (const Move& m : moves_) {
        const auto unit = static_cast<unsigned>(m.signal / kSlots);
        const int slot = m.signal % kSlots;
        switch (m.kind) {
            case Move::Kind::Drift:
                // The starting cycle counts too: a drift of 2 from cycle 3 has added 6 once cycle
                // 5 has begun.
                if (cycle_ >= m.from) {
                    const ValueTarget& t = *value_target(slot);
                    t.set(site, unit, t.get(site, unit) + m.value);
                }
                break;
            case Move::Kind::Step:
                // Written in that one cycle only, so later drifts or commands can change the value
                // again.
                if (cycle_ == m.from) value_target(slot)->set(site, unit, m.value);
                break;
            case Move::Kind::Raise:
                if (cycle_ == m.from) raise_target(slot)->raise(site, unit, true);
                if (cycle_ == m.until) raise_target(slot)->raise(site, unit, false);
                break;
            case Move::Kind::Mute: break;
        }
    }
}

// The site is taken by value because the test is a real write, which must not reach the caller's
// device.
std::string unreached(const Move& m, Site site) {
    const auto unit = static_cast<unsigned>(m.signal / kSlots);
    const int slot = m.signal % kSlots;
    bool reached = true;
    if (m.kind == Move::Kind::Drift || m.kind == Move::Kind::Step) reached = value_target(slot)->set(site, unit, 0);
    if (m.kind == Move::Kind::Raise) reached = raise_target(slot)->raise(site, unit, true);
    if (reached) return "";
    return "signal " + std::to_string(m.signal) + " belongs to unit " + std::to_string(unit) + ", which the site does not report";
}

void clear_alarms(Site& site) {
    // Ten units cover every unit parse_move lets through. Units the site lacks return false, which
    // is ignored here, and device-wide fields are simply cleared ten times.
    for (const RaiseTarget& t : kRaises)
        for (unsigned u = 0; u < 10; ++u) t.raise(site, u, false);
}

}  // namespace devsim
