// A format known when the library is compiled: its text is cut into pieces (runs of its own
// characters and conversions) by the compiler, so that writing it costs the stores of each run
// (a run's length is a constant) and the digits of each number, with no format read at run time.
// The bytes written are exactly what printf writes for the same format and arguments.
//
// The conversions: %d and %i (signed), %u, %x and %X (unsigned), each with an optional 0 flag and
// width and an optional l; %s (a null pointer prints as "(null)"), %c and %%. Any other format
// does not compile. An argument of a number is an integer type no wider than int (long with the
// l), converted as printf converts the promoted argument; %s takes a const char*.
//
//   pattern::Text<"MY_OWN_ID:%d\r\n">    a pattern, a template argument of the writers
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pattern {

template <std::size_t N>
struct Text {
    char text[N]{};
    consteval Text(const char (&s)[N]) {  // NOLINT(google-explicit-constructor): a literal stands for it
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

enum class Kind : std::uint8_t { Run, Signed, Unsigned, Hex, UpperHex, String, Char };

struct Piece {
    Kind kind = Kind::Run;
    std::uint16_t at = 0;      // a run: its first character in the text
    std::uint16_t length = 0;  // a run: its characters
    std::uint8_t width = 0;    // a number: at least this many characters
    bool zero_fill = false;    // a number: filled with zeros after the sign (else spaces before it)
    bool is_long = false;
    // The most characters the piece writes; a string's are not known (0).
    constexpr std::size_t longest() const {
        std::size_t digits = 0;
        switch (kind) {
            case Kind::Run: return length;
            case Kind::String: return 0;
            case Kind::Char: return 1;
            case Kind::Signed: digits = (is_long && sizeof(long) == 8 ? 19 : 10) + 1; break;
            case Kind::Unsigned: digits = is_long && sizeof(long) == 8 ? 20 : 10; break;
            default: digits = is_long && sizeof(long) == 8 ? 16 : 8; break;
        }
        return digits > width ? digits : width;
    }
    constexpr bool takes_argument() const { return kind != Kind::Run; }
};

template <std::size_t N>
struct Pieces {
    Piece piece[N > 0 ? N : 1];
    std::size_t count = 0;
    std::size_t arguments = 0;
    std::size_t longest = 0;  // without the strings
};

// Not constexpr: a format that reaches it is no pattern, and does not compile.
inline void not_a_pattern(const char*) {}

// The pieces of a format; `count` says how many there are.
template <std::size_t N>
consteval Pieces<N> cut(const char (&f)[N]) {
    Pieces<N> out{};
    std::size_t i = 0;
    const auto add = [&out](const Piece& p) {
        out.piece[out.count++] = p;
        if (p.takes_argument()) ++out.arguments;
        out.longest += p.longest();
    };
    while (i < N - 1) {
        const bool percent_run = f[i] == '%' && f[i + 1] == '%';
        if (f[i] != '%' || percent_run) {
            Piece run{.kind = Kind::Run, .at = static_cast<std::uint16_t>(percent_run ? i + 1 : i)};
            if (percent_run) {
                run.length = 1;
                i += 2;
            } else {
                while (i < N - 1 && f[i] != '%') ++i;
                run.length = static_cast<std::uint16_t>(i - run.at);
            }
            add(run);
            continue;
        }
        ++i;
        Piece p{};
        if (f[i] == '0') {
            p.zero_fill = true;
            ++i;
        }
        unsigned width = 0;
        while (f[i] >= '0' && f[i] <= '9') width = width * 10 + static_cast<unsigned>(f[i++] - '0');
        if (width > 64) not_a_pattern("a width the patterns do not take");
        p.width = static_cast<std::uint8_t>(width);
        if (f[i] == 'l') {
            p.is_long = true;
            ++i;
        }
        switch (f[i]) {
            case 'd':
            case 'i': p.kind = Kind::Signed; break;
            case 'u': p.kind = Kind::Unsigned; break;
            case 'x': p.kind = Kind::Hex; break;
            case 'X': p.kind = Kind::UpperHex; break;
            case 's': p.kind = Kind::String; break;
            case 'c': p.kind = Kind::Char; break;
            default: not_a_pattern("a conversion the patterns do not take"); break;
        }
        if ((p.kind == Kind::String || p.kind == Kind::Char) && (p.width != 0 || p.zero_fill || p.is_long))
            not_a_pattern("a text or character conversion with a width or length");
        ++i;
        add(p);
    }
    return out;
}

// A pattern's pieces. cut is consteval, so they are made by the compiler; the check cannot see it
// through the template argument.
template <Text T>
inline constexpr auto kPiecesOf = cut(T.text);  // NOLINT(bugprone-dynamic-static-initializers)

// ---- Texts ------------------------------------------------------------------------------------

// A %s argument measured once, for the room it needs and for its copy.
struct Measured {
    const char* text;
    std::size_t length;
};
inline Measured measured(const char* s) { return s == nullptr ? Measured{"(null)", sizeof "(null)" - 1} : Measured{s, std::strlen(s)}; }
template <class A>
requires(!std::is_pointer_v<A>) constexpr A measured(A a) { return a; }

// The characters a %s argument adds to the pattern's longest; none for any other.
constexpr std::size_t text_length(const Measured& m) { return m.length; }
template <class A>
requires(!std::is_pointer_v<A> && !std::is_same_v<A, Measured>) constexpr std::size_t text_length(A) { return 0; }

// The argument as it was before it was measured.
constexpr const char* unmeasured(const Measured& m) { return m.text; }
template <class A>
requires(!std::is_same_v<A, Measured>) constexpr A unmeasured(A a) { return a; }

// ---- Numbers ----------------------------------------------------------------------------------

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <class U>
constexpr unsigned decimal_digits(U v) {
    unsigned n = 1;
    for (;;) {
        if (v < 10) return n;
        if (v < 100) return n + 1;
        if (v < 1000) return n + 2;
        if (v < 10000) return n + 3;
        v /= 10000;
        n += 4;
    }
}

// v in n decimal digits ending at end (n is its count of digits, or more for leading zeros).
template <class U>
inline void put_decimal_digits(char* end, U v, unsigned n) {
    char* p = end;
    while (v >= 100) {
        const auto pair = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
        n -= 2;
    }
    if (v >= 10) {
        const auto pair = static_cast<unsigned>(v) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
        n -= 2;
    } else {
        *--p = static_cast<char>('0' + v);
        --n;
    }
    while (n-- > 0) *--p = '0';
}

template <class U>
constexpr unsigned hex_digits(U v) {
    unsigned n = 1;
    while (v > 0xF) {
        v >>= 4;
        ++n;
    }
    return n;
}

// Writes one number of this piece at p; answers the end.
template <Piece P, class U>
inline char* put_number(char* p, U magnitude, bool negative) {
    constexpr bool hex = P.kind == Kind::Hex || P.kind == Kind::UpperHex;
    const unsigned needed = hex ? hex_digits(magnitude) : decimal_digits(magnitude);
    const unsigned sign = negative ? 1u : 0u;
    unsigned digits = needed;
    if constexpr (P.width > 1) {
        if (P.zero_fill && needed + sign < P.width) digits = P.width - sign;
        if (!P.zero_fill && needed + sign < P.width) {
            const unsigned spaces = P.width - needed - sign;
            std::memset(p, ' ', spaces);
            p += spaces;
        }
    }
    if (negative) *p++ = '-';
    char* const end = p + digits;
    if constexpr (hex) {
        const char* const table = P.kind == Kind::Hex ? "0123456789abcdef" : "0123456789ABCDEF";
        char* q = end;
        for (unsigned k = 0; k < digits; ++k) {
            *--q = table[magnitude & 0xF];
            magnitude >>= 4;
        }
    } else {
        put_decimal_digits(end, magnitude, digits);
    }
    return end;
}

// The argument as printf reads it for the piece: the promoted value, as int, long, unsigned or
// unsigned long.
template <Piece P, class A>
inline char* put_argument(char* p, A a) {
    if constexpr (P.kind == Kind::String) {
        if constexpr (std::is_same_v<A, Measured>) {
            std::memcpy(p, a.text, a.length);
            return p + a.length;
        } else {
            static_assert(std::is_convertible_v<A, const char*>, "%s takes a text");
            return put_argument<P>(p, measured(a));
        }
    } else if constexpr (P.kind == Kind::Char) {
        static_assert(std::is_integral_v<A>, "%c takes a character");
        *p = static_cast<char>(static_cast<unsigned char>(static_cast<int>(a)));
        return p + 1;
    } else {
        static_assert(std::is_integral_v<A> || std::is_enum_v<A>, "a number conversion takes an integer");
        static_assert(P.is_long || sizeof(A) <= sizeof(int), "a long argument needs the l of its conversion");
        if constexpr (P.kind == Kind::Signed) {
            using S = std::conditional_t<P.is_long, long, int>;
            using M = std::make_unsigned_t<S>;
            const auto v = static_cast<S>(a);
            const bool negative = v < 0;
            auto magnitude = static_cast<M>(v);
            if (negative) magnitude = ~magnitude + 1;  // |v|, also of the most negative value
            return put_number<P>(p, magnitude, negative);
        } else {
            using M = std::conditional_t<P.is_long, unsigned long, unsigned>;
            return put_number<P>(p, static_cast<M>(a), false);
        }
    }
}

// ---- The writer -------------------------------------------------------------------------------

// The pieces from I on, with the arguments that are left.
template <Text T, std::size_t I>
inline char* put_from(char* p) {
    constexpr auto& pieces = kPiecesOf<T>;
    if constexpr (I < pieces.count) {
        static_assert(!pieces.piece[I].takes_argument(), "more conversions than arguments");
        std::memcpy(p, T.text + pieces.piece[I].at, pieces.piece[I].length);
        return put_from<T, I + 1>(p + pieces.piece[I].length);
    } else {
        return p;
    }
}
template <Text T, std::size_t I, class A, class... Rest>
inline char* put_from(char* p, A a, Rest... rest) {
    constexpr auto& pieces = kPiecesOf<T>;
    static_assert(I < pieces.count, "more arguments than conversions");
    constexpr Piece piece = pieces.piece[I];
    if constexpr (piece.kind == Kind::Run) {
        std::memcpy(p, T.text + piece.at, piece.length);
        return put_from<T, I + 1>(p + piece.length, a, rest...);
    } else {
        return put_from<T, I + 1>(put_argument<piece>(p, a), rest...);
    }
}

// Writes the pattern at p, which has room for all of it; no terminator. Answers the end.
template <Text T, class... A>
inline char* put(char* p, A... args) {
    static_assert(sizeof...(A) == kPiecesOf<T>.arguments, "one argument for each conversion");
    return put_from<T, 0>(p, args...);
}

}  // namespace pattern
