#include "signals/replies.h"

#include <algorithm>

#include "analyser/reply_support.h"
#include "testkit/commands.h"
#include "testkit/frame.h"

namespace signal_map {

namespace {

using analyser_test::filler;
using analyser_test::pick;
using support::hex_byte;

std::string B(unsigned v) { return hex_byte(v); }
std::string random_bytes(std::mt19937& rng, unsigned n) { return filler(rng, 2 * std::size_t{n}); }
// A state byte: zero about a third of the time, else any other value.
unsigned state_byte(std::mt19937& rng) { return pick(rng, 0, 2) == 0 ? 0 : pick(rng, 1, 255); }
// Overwrites INFO characters at a frame position.
void put(std::string& info, long long position, const std::string& hex) {
    info.replace(static_cast<std::size_t>(position) - testkit::kInfoStart, hex.size(), hex);
}
// Random INFO long enough to hold frame positions below `end`.
std::string random_info(std::mt19937& rng, long long end) {
    constexpr auto kInfoStart = static_cast<long long>(testkit::kInfoStart);
    return filler(rng, static_cast<std::size_t>(std::max<long long>(end - kInfoStart, 2) + 1) & ~std::size_t{1});
}

// Group 0x40, module values: M, then per module its item count P and P items of 78 + 8k characters.
BuiltReply module_values(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m), {{"M", m}, {"P", 0}, {"w", 0}}, {}};
    long long pos = 17;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned items = pick(rng, 0, 2);
        r.info += B(items);
        pos += 2;
        if (i == own) r.vars["P"] = items, r.vars["w"] = pos - 19;
        for (unsigned j = 0; j < items; ++j) {
            const unsigned k = pick(rng, 0, 2);
            r.info += random_bytes(rng, 38) + B(k) + random_bytes(rng, 4 * k);
            pos += 78 + 8 * k;
        }
    }
    return r;
}

// Group 0x40, module states: per module P, P items (three status bytes, a state byte, x and x
// bytes, y and y bytes), then a trailer of z and z bytes.
BuiltReply module_states(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m), {{"M", m}, {"P", 0}, {"S", 0}, {"T", 0}, {"z", 0}}, {}};
    long long pos = 17;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned items = pick(rng, 0, 2);
        r.info += B(items);
        pos += 2;
        if (i == own) r.vars["P"] = items;
        for (unsigned j = 0; j < items; ++j) {
            if (i == own) r.vars["S"] = pos;
            const unsigned x = pick(rng, 0, 2), y = pick(rng, 0, 2);
            r.info += B(pick(rng, 0, 3)) + B(pick(rng, 0, 3)) + B(pick(rng, 0, 3)) + B(state_byte(rng));
            r.info += B(x) + random_bytes(rng, x) + B(y) + random_bytes(rng, y);
            pos += 2 * (x + y + 6);
        }
        const unsigned z = pick(rng, 0, 5);
        if (i == own) r.vars["T"] = pos, r.vars["z"] = z;
        r.info += B(z);
        if (z > 0) r.info += B(pick(rng, 0, 1) ? 0x80 : pick(rng, 0, 255)) + random_bytes(rng, z - 1);
        pos += 2 + 2 * z;
    }
    return r;
}

BuiltReply device_clock(std::mt19937& rng, unsigned) {
    const unsigned year = pick(rng, 1990, 2030);
    return {B(year >> 8) + B(year & 0xFF) + B(pick(rng, 1, 12)) + B(pick(rng, 1, 28)) + B(pick(rng, 0, 23)) + B(pick(rng, 0, 59)) +
                B(pick(rng, 0, 59)),
            {},
            {}};
}

// Group 0x41: M at 15, records of one length from 19; the length comes from a count in record 0.
BuiltReply fixed_records(std::mt19937& rng, unsigned own, unsigned count_offset, unsigned length_of_count_min, unsigned length_of_count_max,
                         unsigned (*length)(unsigned), std::initializer_list<unsigned> own_bytes) {
    const unsigned m = pick(rng, 0, 3);
    const unsigned n = pick(rng, length_of_count_min, length_of_count_max);
    const unsigned len = length(n);
    const unsigned records = std::max(m, own) + 1;
    BuiltReply r{
        random_bytes(rng, 1) + B(m) + random_bytes(rng, 1) + filler(rng, std::size_t{records} * len), {{"M", m}, {"B", own * len}}, {}};
    put(r.info, 19 + count_offset, B(n));
    for (const unsigned offset : own_bytes) put(r.info, 19 + own * len + offset, B(offset == 0 && pick(rng, 0, 1) ? 1 : state_byte(rng)));
    return r;
}
BuiltReply module_flags_4143(std::mt19937& rng, unsigned own) {
    return fixed_records(rng, own, 6, 0, 3, [](unsigned n) { return 4 * (n + 5); }, {0});
}
BuiltReply module_flags_4144(std::mt19937& rng, unsigned own) {
    return fixed_records(rng, own, 2, 4, 6, [](unsigned n) { return 2 * (n + 3); }, {0, 8, 12});
}

// Group 0x42, unit values: M at 15, unit records from 19 of 4 (a + b + 5) - 2 characters.
BuiltReply unit_values(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m) + random_bytes(rng, 1), {{"M", m}, {"w", 0}}, {}};
    long long pos = 19;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned a = pick(rng, 0, 2), b = pick(rng, 0, 2);
        if (i == own) r.vars["w"] = pos - 19;
        r.info += random_bytes(rng, 3) + random_bytes(rng, 4) + B(a) + random_bytes(rng, 2 * a) + B(b) + random_bytes(rng, 2 * b);
        pos += 4 * (a + b + 5) - 2;
    }
    return r;
}

// Group 0x42, states: a state code at 17, A skipped bytes, then B item bytes.
BuiltReply device_states(std::mt19937& rng, unsigned) {
    const unsigned a = pick(rng, 0, 3), b = pick(rng, 0, 9);
    BuiltReply r{random_bytes(rng, 2) + B(pick(rng, 0, 3)) + B(a) + random_bytes(rng, a) + B(b), {{"A", a}, {"B", b}}, {}};
    for (unsigned k = 0; k < b; ++k) r.info += B(state_byte(rng));
    return r;
}

// Group 0x42, parameters: fixed places up to 142; the parameter count P at 121, a code at 133.
BuiltReply parameters(std::mt19937& rng, unsigned) {
    const unsigned p = pick(rng, 0, 1) ? 6 : pick(rng, 0, 7);
    BuiltReply r{random_info(rng, 143), {{"P", p}}, {}};
    put(r.info, 121, B(p));
    put(r.info, 133, B(pick(rng, 0, 3)));
    return r;
}

// Battery units: M at 17, records from 19: a 30-byte identifier, a and a words, b and b words,
// six words, d and d words.
BuiltReply battery_values(std::mt19937& rng, unsigned) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 2) + B(m), {{"M", m}, {"a0", 0}, {"b0", 0}, {"w1", 0}, {"a1", 0}, {"b1", 0}}, {}};
    long long pos = 19;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned a = pick(rng, 0, 2), b = pick(rng, 0, 2), d = pick(rng, 0, 2);
        const std::string id = identifier(rng, pick(rng, 4, 30));
        if (i == 0) r.vars["a0"] = a, r.vars["b0"] = b;
        if (i == 1) r.vars["w1"] = pos - 19, r.vars["a1"] = a, r.vars["b1"] = b;
        r.items.push_back({{"i", i}, {"w", pos - 19}});
        r.info += support::hex(id + std::string(30 - id.size(), '\0'));
        r.info +=
            B(a) + random_bytes(rng, 2 * a) + B(b) + random_bytes(rng, 2 * b) + random_bytes(rng, 12) + B(d) + random_bytes(rng, 2 * d);
        pos += 90 + 4 * (a + b + d);
    }
    return r;
}

// Battery states: M at 17, records of 2 (m + P + 34) characters; m and P from record 0.
BuiltReply battery_states(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3), count = pick(rng, 0, 3), p = pick(rng, 0, 5);
    const long long length = 2 * (m + p + 34);
    const long long r_own = 19 + own * length;
    BuiltReply r{random_info(rng, std::max({19 + count * length, r_own + 96 + 2 * m, 107LL + 2 * m})),
                 {{"M", count}, {"m", m}, {"P", p}, {"R", r_own}},
                 {}};
    put(r.info, 17, B(count));
    put(r.info, 85, B(m));
    put(r.info, 105 + 2 * m, B(p));
    for (const long long offset : {72, 74, 84, 92, 94}) put(r.info, r_own + offset + 2 * m, B(state_byte(rng)));
    put(r.info, r_own + 88 + 2 * m, B(pick(rng, 0, 3)));
    return r;
}

BuiltReply battery_parameters(std::mt19937& rng, unsigned) { return {random_info(rng, 31), {}, {}}; }

// Group 0x80, unit values: M at 15, records from 17 of a word, n and n bytes.
BuiltReply unit_temperatures(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3);
    BuiltReply r{random_bytes(rng, 1) + B(m), {{"M", m}, {"w", 0}}, {}};
    long long pos = 17;
    for (unsigned i = 0; i < m; ++i) {
        const unsigned n = pick(rng, 0, 3);
        if (i == own) r.vars["w"] = pos - 17;
        r.info += (pick(rng, 0, 3) == 0 ? std::string("55AA") : random_bytes(rng, 2)) + B(n) + random_bytes(rng, n);
        pos += 2 * (n + 3);
    }
    return r;
}

BuiltReply state_code_at_17(std::mt19937& rng, unsigned) {
    return {random_bytes(rng, 2) + B(pick(rng, 0, 3)) + random_bytes(rng, 2), {}, {}};
}

// Group 0xD0 unit codes: M at 15, K at 31; unit s's code at 23 + s (2K + 14).
BuiltReply unit_codes(std::mt19937& rng, unsigned own) {
    const unsigned m = pick(rng, 0, 3), k = pick(rng, 0, 3);
    const long long stride = 2 * k + 14;
    BuiltReply r{random_info(rng, 23 + (std::max(m, own) + 1) * stride + 4), {{"M", m}, {"K", k}}, {}};
    put(r.info, 15, B(m));
    put(r.info, 31, B(k));
    put(r.info, 23 + own * stride, B(pick(rng, 0, 8)));
    return r;
}

// Group 0xD0 identifiers: 19 bytes, N at 51, N identifiers of 29 bytes.
BuiltReply device_identifiers(std::mt19937& rng, unsigned) {
    const unsigned n = pick(rng, 0, 4);
    BuiltReply r{random_bytes(rng, 19) + B(n), {{"N", n}}, {}};
    for (unsigned k = 0; k < n; ++k) {
        const std::string id = identifier(rng, pick(rng, 0, 29));
        r.info += support::hex(id + std::string(29 - id.size(), '\0'));
        r.items.push_back({{"k", k}});
    }
    return r;
}

// Group 0xD8 unit settings: M at 15, 11 + 5M bytes, then five arrays of M entries.
BuiltReply unit_settings(std::mt19937& rng, unsigned) {
    const unsigned m = pick(rng, 0, 9);
    BuiltReply r{random_bytes(rng, 1) + B(m) + random_bytes(rng, 11 + 5 * m), {{"M", m}}, {}};
    for (unsigned u = 0; u < 2 * m; ++u) r.info += B(pick(rng, 0, 3));
    r.info += random_bytes(rng, 6 * m);
    return r;
}

// Configuration read-back: every byte random, among them zero bytes and "0" characters, so that
// texts end early and are trimmed.
std::string configuration_bytes(std::mt19937& rng, unsigned n) {
    std::string bytes;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned c = pick(rng, 0, 9);
        bytes += c == 0 ? '\0' : c < 3 ? '0' : c < 5 ? static_cast<char>(pick(rng, 1, 255)) : identifier(rng, 1)[0];
    }
    return support::hex(bytes);
}
BuiltReply network_settings(std::mt19937& rng, unsigned) { return {configuration_bytes(rng, 304), {}, {}}; }
BuiltReply station_settings(std::mt19937& rng, unsigned) { return {configuration_bytes(rng, 800), {}, {}}; }

BuiltReply nothing_read(std::mt19937& rng, unsigned) { return {random_bytes(rng, pick(rng, 1, 8)), {}, {}}; }

}  // namespace

std::string identifier(std::mt19937& rng, std::size_t length) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s(length, 'A');
    for (char& c : s) c = kChars[pick(rng, 0, sizeof kChars - 2)];
    return s;
}

const std::vector<Family>& families() {
    static const std::vector<Family> all = [] {
        // The decoded families; every command whose reply is only accepted gets random INFO.
        std::vector<Family> f = {
            {0x4042, module_values},     {0x4044, module_states},  {0x404D, device_clock},       {0x4143, module_flags_4143},
            {0x4144, module_flags_4144}, {0x4242, unit_values},    {0x4244, device_states},      {0x4247, parameters},
            {0x4642, battery_values},    {0x4644, battery_states}, {0x4647, battery_parameters}, {0x8042, unit_temperatures},
            {0x8044, state_code_at_17},  {0xD043, unit_codes},     {0xD047, device_identifiers}, {0xD583, network_settings},
            {0xD58C, station_settings},  {0xD847, unit_settings},
        };
        for (const testkit::Command& c : testkit::kCommands)
            if (c.intake == testkit::Intake::Accepted) f.push_back({c.type, nothing_read});
        std::sort(f.begin(), f.end(), [](const Family& x, const Family& y) { return x.type < y.type; });
        return f;
    }();
    return all;
}

}  // namespace signal_map
