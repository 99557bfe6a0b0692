// The one vocabulary of the reply families: a field row (the signal it fills, where it lies, how
// many bytes it reads and how they become what is written) and the walks that find the records
// a field lies in. Each family file holds one table of these rows, the rows of each of its replies
// together; its readers walk to the record and write the rows.
//
// A field's position is counted in characters from a base that the reader passes in (the frame's
// "~", or the start of the record the walk found), plus per_count x a count the reader read (the
// number of units, a number of bytes skipped) plus per_unit x the unit. A row of unit u fills
// signal + u (and also + u).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "analyser/decoder.h"
#include "analyser/table_writes.h"
#include "codec/info_decode.h"
#include "protocol/commands.h"

namespace analyser {

// ---- Code tables ------------------------------------------------------------------------------

// A byte's code and what it stands for: the value stored, or for a flag 1 (set) or 0 (clear).
struct Code {
    std::uint8_t code;
    double value;
};

// Codes past a table leave the signal as it is, or stand for `otherwise`. A table of the codes 0,
// 1, 2, ... in order is looked up by index.
struct Codes {
    const Code* rows;
    std::size_t count;
    bool others_unchanged;
    double otherwise;
    bool dense;

    constexpr std::optional<double> of(std::uint8_t code) const {
        if (dense) {
            if (code < count) return rows[code].value;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (rows[i].code == code) return rows[i].value;
        }
        if (others_unchanged) return std::nullopt;
        return otherwise;
    }
};

template <std::size_t N>
constexpr bool is_dense(const Code (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].code != i) return false;
    return true;
}
template <std::size_t N>
constexpr Codes codes(const Code (&rows)[N], double otherwise) {
    return {rows, N, false, otherwise, is_dense(rows)};
}
template <std::size_t N>
constexpr Codes codes_else_unchanged(const Code (&rows)[N]) {
    return {rows, N, true, 0.0, is_dense(rows)};
}

// A flag set by any byte but 0. Not inline, a copy in each unit: under AddressSanitizer the address
// of an inline variable is no constant, and the tables' checks look at it.
constexpr Code kZeroClears[] = {{0, 0.0}};
constexpr Codes kNotZero = codes(kZeroClears, 1.0);

// ---- Field rows -------------------------------------------------------------------------------

enum class Decoding : std::uint8_t {
    Unsigned,     // a word (2 bytes), unsigned, over the scale: the 32-bit float widened
    Signed,       // a word, signed, over the scale
    Temperature,  // a word, signed, over the scale; "55AA" is no reading (codec::kNoReading)
    Value,        // a byte: the value its code stands for, stored as it is
    Flag,         // a byte: the flag its code stands for, with event value `event` when set, 0 when clear
    AnyFlag,      // `width` bytes, two characters apart: set when any of them stands for 1
};

struct Field {
    protocol::Command reply;  // the reply the row belongs to
    int signal;               // of unit 0: unit u fills signal + u
    int also;                 // a second signal that takes the same value, or 0
    std::size_t at;           // characters from the reader's base
    std::uint8_t per_count;   // + per_count x the reader's count
    std::uint8_t per_unit;    // + per_unit x the unit
    std::uint8_t width;       // bytes read
    Decoding decoding;
    int scale;           // words: the divisor
    const Codes* codes;  // bytes: what each code stands for
    double event = 1.0;  // flags: the event value of a set flag
};

constexpr bool is_word(Decoding d) { return d == Decoding::Unsigned || d == Decoding::Signed || d == Decoding::Temperature; }

// A word field over this scale: unsigned, signed or a temperature.
constexpr Field word(protocol::Command reply, int signal, std::size_t at, Decoding d, int scale, int also = 0) {
    return {reply, signal, also, at, 0, 0, 2, d, scale, nullptr};
}
// A byte field: the value or flag its code stands for.
constexpr Field byte(protocol::Command reply, int signal, std::size_t at, Decoding d, const Codes& c, int also = 0) {
    return {reply, signal, also, at, 0, 0, 1, d, 0, &c};
}
// The same row placed further by a count the reader reads and by the unit.
constexpr Field placed(Field f, std::uint8_t per_count, std::uint8_t per_unit) {
    f.per_count = per_count;
    f.per_unit = per_unit;
    return f;
}
// The same flag row with another event value when set.
constexpr Field with_event(Field f, double event) {
    f.event = event;
    return f;
}
// `width` bytes two apart, set when any of them stands for 1.
constexpr Field any_flag(protocol::Command reply, int signal, std::size_t at, std::uint8_t width, const Codes& c) {
    return {reply, signal, 0, at, 0, 0, width, Decoding::AnyFlag, 0, &c};
}

// Where the reader stands: the base the rows count from, its count and the unit.
struct Place {
    std::size_t base;
    std::size_t count = 0;
    unsigned unit = 0;
};

constexpr std::size_t position_of(const Field& f, const Place& p) { return p.base + f.at + f.per_count * p.count + f.per_unit * p.unit; }

inline Reply::NumberDecoder number_decoder(Decoding d) {
    switch (d) {
        case Decoding::Signed: return codec::INT2_FLOAT;
        case Decoding::Temperature: return codec::str_float_temp;
        default: return codec::UINT2_FLOAT;
    }
}

// Writes one row at this place. False when the reply does not hold its bytes: the reader stops
// there, and what it wrote before stays.
[[gnu::always_inline]] inline bool write(const ReplyContext& context, const Field& f, const Place& p) {
    const std::size_t at = position_of(f, p);
    const int n = f.signal + static_cast<int>(p.unit);
    const int second = f.also == 0 ? 0 : f.also + static_cast<int>(p.unit);
    if (is_word(f.decoding)) {
        const auto v = context.reply.word_at(at, number_decoder(f.decoding), f.scale);
        if (!v) return false;
        store(context, n, *v);
        if (second != 0) store(context, second, *v);
        return true;
    }
    std::optional<double> meaning;
    if (f.decoding == Decoding::AnyFlag) {
        bool any = false;
        for (std::size_t k = 0; k < f.width; ++k) {
            const auto b = context.reply.byte_at(at + 2 * k);
            if (!b) return false;
            any = any || f.codes->of(*b) == 1.0;
        }
        meaning = any ? 1.0 : 0.0;
    } else {
        const auto b = context.reply.byte_at(at);
        if (!b) return false;
        meaning = f.codes->of(*b);
    }
    if (!meaning) return true;  // a code past the table: the signal stays as it is
    if (f.decoding == Decoding::Value) {
        store_exact(context, n, *meaning);
        if (second != 0) store_exact(context, second, *meaning);
        return true;
    }
    flag(context, n, *meaning != 0.0, f.event, 0.0);
    if (second != 0) flag(context, second, *meaning != 0.0, f.event, 0.0);
    return true;
}

// ---- A family's table -------------------------------------------------------------------------

// The rows of one reply: a contiguous run of the family's table.
struct Rows {
    const Field* first;
    const Field* last;
    constexpr const Field* begin() const { return first; }
    constexpr const Field* end() const { return last; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(last - first); }
    constexpr const Field& operator[](std::size_t i) const { return first[i]; }
};

template <std::size_t N>
constexpr Rows rows_of(const Field (&table)[N], protocol::Command reply) {
    std::size_t i = 0;
    while (i < N && table[i].reply != reply) ++i;
    std::size_t j = i;
    while (j < N && table[j].reply == reply) ++j;
    return {table + i, table + j};
}

// The row of this reply that fills this signal; a table without it does not compile where the
// row is looked up as a constant.
template <std::size_t N>
constexpr const Field& row_for(const Field (&table)[N], protocol::Command reply, int signal) {
    std::size_t i = 0;
    while (i < N && !(table[i].reply == reply && table[i].signal == signal)) ++i;
    return table[i];  // past the table when there is no such row: no constant
}

// Writes the rows in order; false at the first the reply does not hold.
[[gnu::always_inline]] inline bool write_all(const ReplyContext& context, Rows rows, const Place& p) {
    for (const Field& f : rows)
        if (!write(context, f, p)) return false;
    return true;
}

// The same for rows known at compile time: each row's write is laid out with its row as a
// constant, so that only the branches of its own decoding remain.
template <const Rows& R, std::size_t... I>
[[gnu::always_inline]] inline bool write_each(const ReplyContext& context, const Place& p, std::index_sequence<I...>) {
    return (write(context, R[I], p) && ...);
}
template <const Rows& R>
[[gnu::always_inline]] inline bool write_rows(const ReplyContext& context, const Place& p) {
    return write_each<R>(context, p, std::make_index_sequence<R.size()>{});
}

// What every table promises: the rows of a reply stand together; each fills signals of the
// table (1 to 149); a word reads two bytes over a scale, a byte one through a code table.
template <std::size_t N>
constexpr bool table_is_sound(const Field (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        const Field& f = table[i];
        for (std::size_t j = i + 1; j < N; ++j)
            if (table[j].reply == f.reply && table[j - 1].reply != f.reply) return false;
        if (f.signal < 1 || f.signal > 149 || f.also < 0 || f.also > 149) return false;
        if (is_word(f.decoding) && (f.width != 2 || f.scale <= 0 || f.codes != nullptr)) return false;
        if (!is_word(f.decoding) && (f.codes == nullptr || f.scale != 0)) return false;
        if (f.decoding != Decoding::AnyFlag && !is_word(f.decoding) && f.width != 1) return false;
    }
    return true;
}

// A row of `units` units fills signals of the table for each of them.
constexpr bool units_fit(const Field& f, unsigned units) {
    const int last = static_cast<int>(units) - 1;
    return f.signal + last <= 149 && (f.also == 0 || f.also + last <= 149);
}
constexpr bool units_fit(const Rows& rows, unsigned units) {
    for (const Field& f : rows)
        if (!units_fit(f, units)) return false;
    return true;
}

// ---- Walks ------------------------------------------------------------------------------------

// A record whose length follows from counts it holds: count k is the byte at counts[k].at plus the
// characters of the arrays counted before it, each of its elements counts[k].each characters;
// the record is `base` characters plus all its arrays.
struct Count {
    std::size_t at;
    std::size_t each;
};
struct RecordShape {
    Count counts[3];
    std::uint8_t n;       // counts used
    std::size_t base;     // characters besides the arrays
    std::uint8_t before;  // counts read before the record is visited (the rest after)
};

struct Record {
    std::size_t start;
    std::uint8_t count[3];
    std::size_t arrays;  // characters of the arrays counted so far
};

// Reads counts from `from` up to `to` of the record; false at the first past the frame.
[[gnu::always_inline]] inline bool read_counts(const Reply& reply, const RecordShape& shape, Record& r, std::uint8_t from,
                                               std::uint8_t to) {
    for (std::uint8_t k = from; k < to; ++k) {
        const auto c = reply.byte_at(r.start + shape.counts[k].at + r.arrays);
        if (!c) return false;
        r.count[k] = *c;
        r.arrays += shape.counts[k].each * *c;
    }
    return true;
}

// The record at `start` with every count read; nullopt when one lies past the frame.
[[gnu::always_inline]] inline std::optional<Record> record_at(const Reply& reply, const RecordShape& shape, std::size_t start) {
    Record r{start, {}, 0};
    if (!read_counts(reply, shape, r, 0, shape.n)) return std::nullopt;
    return r;
}

inline std::size_t length_of(const RecordShape& shape, const Record& r) { return shape.base + r.arrays; }

enum class Walk : std::uint8_t { Next, Stop };

// Records back to back from `start`, `records` of them: visit(i, record) for each, after
// shape.before of its counts were read and before the rest. Answers the position after the last
// record walked, or nullopt when a count lies past the frame or visit stopped the walk. Each record
// grows the position only by counts read, so it stays within a record of the frame's end and
// never wraps.
template <class Visit>
std::optional<std::size_t> walk_records(const Reply& reply, const RecordShape& shape, std::size_t start, unsigned records, Visit&& visit) {
    for (unsigned i = 0; i < records; ++i) {
        Record r{start, {}, 0};
        if (!read_counts(reply, shape, r, 0, shape.before)) return std::nullopt;
        if (visit(i, static_cast<const Record&>(r)) == Walk::Stop) return std::nullopt;
        if (!read_counts(reply, shape, r, shape.before, shape.n)) return std::nullopt;
        start += length_of(shape, r);
    }
    return start;
}

// The walk to the block's own unit: records back to back from `start`, the unit count M at
// `count_at`; visits the own unit's record (counts read as the shape says) and ends there. Nothing
// when the own unit is past M or a count on the way lies past the frame.
template <class Visit>
void walk_to_own(const ReplyContext& context, std::size_t count_at, std::size_t start, const RecordShape& shape, Visit&& visit) {
    const auto units = context.reply.byte_at(count_at);
    if (!units) return;
    const unsigned own = context.own_sub;
    const unsigned records = *units < own + 1u ? *units : own + 1u;
    walk_records(context.reply, shape, start, records, [&](unsigned i, const Record& r) {
        if (i != own) return Walk::Next;
        visit(r);
        return Walk::Stop;
    });
}

// Records of one length from `start`, the length measured by the counts of the first; the start
// of record `index`, or nullopt when a count of the first record lies past the frame.
[[gnu::always_inline]] inline std::optional<std::size_t> uniform_record(const Reply& reply, const RecordShape& shape, std::size_t start,
                                                                        unsigned index) {
    const auto first = record_at(reply, shape, start);
    if (!first) return std::nullopt;
    return start + index * length_of(shape, *first);
}

}  // namespace analyser
