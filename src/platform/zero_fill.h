// Zeroes one of the host's areas in 16-byte stores. The compiler would make a memset of a few
// kilobytes a `rep stos` of 8-byte steps, or a call that the C library turns into `rep stosb`
// above 2 KiB; either costs an instruction every 8 or 1 bytes where the exchange is counted
// (bench/callgrind_cycle.sh), this a store every 16. An empty asm statement in each step keeps
// the loop from being turned back into a memset; every byte of the area is written, as memset would.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

// The areas lie at any 4-byte offset of the host's records, so each 16-byte store is a copy of
// 16 zero bytes (an unaligned store), never a store of an aligned vector type.
inline constexpr std::size_t kZeroChunk = 16;

// One step: a store to each chunk, written out.
template <std::size_t... I>
inline void zero_chunks(char* p, std::index_sequence<I...>) {
    static constexpr unsigned char kZero[kZeroChunk] = {};
    (__builtin_memcpy(p + I * kZeroChunk, kZero, kZeroChunk), ...);
}

template <std::size_t Size>
inline void zero_fill(char (&area)[Size]) {
    constexpr std::size_t kChunksPerStep = 16;
    static_assert(Size % (kZeroChunk * kChunksPerStep) == 0, "an area of whole steps");
    for (char* p = area; p != area + Size; p += kZeroChunk * kChunksPerStep) {
        zero_chunks(p, std::make_index_sequence<kChunksPerStep>{});
        asm volatile("" : : "r"(p) : "memory");  // keeps the loop from being made a memset again
    }
}

}  // namespace platform
