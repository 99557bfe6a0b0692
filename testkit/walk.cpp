#include "testkit/walk.h"

#include "testkit/frame.h"

namespace testkit {

namespace {

constexpr long long kCountAt = 15;  // M, in all four families

// The frame's bytes as a walk reads them: two hex characters from a position inside INFO (a
// space counts as "0"); nothing past INFO's end, which is four characters before the CR.
class Reader {
public:
    explicit Reader(std::string_view frame) : frame_(frame) {
        const auto cr = frame.find('\r');
        const std::size_t end = cr == std::string_view::npos ? frame.size() : cr;
        end_ = end >= 4 ? static_cast<long long>(end) - 4 : 0;
    }
    std::optional<unsigned> byte(long long at) const {
        if (at < static_cast<long long>(kInfoStart) || at + 2 > end_) return std::nullopt;
        unsigned v = 0;
        for (long long k = 0; k < 2; ++k) {
            const char c = frame_[static_cast<std::size_t>(at + k)];
            const int d = c == ' ' ? 0 : hex_value(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    }

private:
    std::string_view frame_;
    long long end_ = 0;
};

std::string stop_at(const char* what, unsigned index, long long at) {
    return std::string(what) + " " + std::to_string(index) + " at " + std::to_string(at) + ": its count lies beyond the reply";
}

// 0x4042 and 0x4044: modules of P items; 0x4044 items have two counted lists and each module a trailer.
void walk_modules(const Reader& r, Walk& walk, bool states, unsigned own) {
    long long w = 0;
    for (unsigned i = 0; i < walk.count; ++i) {
        const auto p = r.byte(17 + w);
        if (!p) return void(walk.stopped = stop_at("module", i, 17 + w));
        walk.records.push_back({i, -1, false, 17 + w, 2, "P = " + std::to_string(*p)});
        if (i == own) walk.own = {{"w", w}, {"P", *p}};
        for (unsigned j = 0; j < *p; ++j) {
            const long long s = 19 + w;
            const auto x = r.byte(states ? s + 8 : s + 76);
            const auto y = states && x ? r.byte(s + 10 + 2LL * *x) : std::optional<unsigned>(0);
            if (!x || !y) return void(walk.stopped = stop_at("module", i, s));
            const long long chars = states ? item_4044_chars(*x, *y) : item_4042_chars(*x);
            walk.records.push_back({i, static_cast<int>(j), false, s, chars,
                                    states ? "x = " + std::to_string(*x) + ", y = " + std::to_string(*y) : "k = " + std::to_string(*x)});
            if (i == own) walk.own["S"] = s;
            w += chars;
        }
        if (!states) {
            w += 2;  // the next module's count
            continue;
        }
        const auto z = r.byte(19 + w);
        if (!z) return void(walk.stopped = stop_at("module", i, 19 + w));
        walk.records.push_back({i, -1, true, 19 + w, trailer_4044_chars(*z), "z = " + std::to_string(*z)});
        if (i == own) walk.own["T"] = 19 + w, walk.own["z"] = *z;
        w += 2LL * (*z + 2);
    }
}

// 0x4242 and 0x8042: one record per unit, its length from counts inside it.
void walk_units(const Reader& r, Walk& walk, bool values42, unsigned own) {
    long long w = 0;
    for (unsigned i = 0; i < walk.count; ++i) {
        const long long start = (values42 ? 19 : 17) + w;
        std::optional<unsigned> a = r.byte(values42 ? 33 + w : 21 + w), b = 0;
        if (values42 && a) b = r.byte(35 + w + 4LL * *a);
        if (!a || !b) return void(walk.stopped = stop_at("unit", i, start));
        const long long chars = values42 ? unit_4242_chars(*a, *b) : unit_8042_chars(*a);
        walk.records.push_back({i, -1, false, start, chars,
                                values42 ? "a = " + std::to_string(*a) + ", b = " + std::to_string(*b) : "n = " + std::to_string(*a)});
        if (i == own) walk.own = {{"w", w}};
        w += chars;
    }
}

}  // namespace

bool is_walking(std::uint16_t type) { return type == 0x4042 || type == 0x4044 || type == 0x4242 || type == 0x8042; }

std::optional<Walk> walk_reply(std::uint16_t type, std::string_view frame, unsigned own) {
    if (!is_walking(type)) return std::nullopt;
    const Reader r(frame);
    Walk walk;
    const auto m = r.byte(kCountAt);
    if (!m) {
        walk.stopped = "no count at 15";
        return walk;
    }
    walk.count = *m;
    if (type == 0x4042 || type == 0x4044) walk_modules(r, walk, type == 0x4044, own);
    if (type == 0x4242 || type == 0x8042) walk_units(r, walk, type == 0x4242, own);
    walk.own_reached = !walk.own.empty();
    return walk;
}

}  // namespace testkit
