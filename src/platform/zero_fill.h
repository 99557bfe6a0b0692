// Zeroes one of the host's areas in 16-byte stores. The compiler would make a memset of a few
// kilobytes a `rep stos` of 8-byte steps, or a call that the C library turns into `rep stosb`
// above 2 KiB; either costs an instruction every 8 or 1 bytes where the exchange is counted
// (bench/callgrind_cycle.sh), this a store every 16. The stores are volatile only so that the
// loop is not turned back into a memset; every byte of the area is written, as memset would.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

// The areas lie at 4-byte offsets of the host's records.
using Chunk = unsigned char __attribute__((vector_size(16), may_alias, aligned(4)));

// One step: a store to each chunk, written out (a loop of volatile stores is not unrolled).
template <std::size_t... I>
inline void zero_chunks(volatile Chunk* p, const Chunk& zero, std::index_sequence<I...>) {
    const auto store = [p, &zero](std::size_t i) { p[i] = zero; };
    (store(I), ...);
}

template <std::size_t Size>
inline void zero_fill(char (&area)[Size]) {
    constexpr std::size_t kChunksPerStep = 16;
    static_assert(Size % (sizeof(Chunk) * kChunksPerStep) == 0, "an area of whole steps");
    volatile Chunk* p = reinterpret_cast<volatile Chunk*>(area);
    const volatile Chunk* const end = p + Size / sizeof(Chunk);
    const Chunk zero = {};
    for (; p != end; p += kChunksPerStep) zero_chunks(p, zero, std::make_index_sequence<kChunksPerStep>{});
}

}  // namespace platform
