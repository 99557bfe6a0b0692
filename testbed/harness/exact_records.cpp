/*
 * Allocates the records a call under test works on and marks the bytes it must leave alone as
 * unaddressable. Field lists name what may be touched, poison_ranges turns the rest into ranges,
 * and poison() applies those to the live memory. A case runs reset(), fills the records, calls
 * poison(), makes the call and then needs unpoison_all() before whole records are read again.
 */
#include "harness/exact_records.h"

#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested below. The test
// is nested because a preprocessor without __has_feature could not parse it in a combined
// condition.
#define DRV0960_HARNESS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DRV0960_HARNESS_ASAN 1
#endif

#if defined(DRV0960_HARNESS_ASAN)
#include <sanitizer/asan_interface.h>
#define HARNESS_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HARNESS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HARNESS_POISON(p, n) ((void)(p), (void)(n))
#define HARNESS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace fuzzing {

namespace {

constexpr std::size_t kGranule = 8;

// What the plug-in may read or write in a DeviceBlock: the named header fields and, per signal,
// the named fields of its records.
std::vector<Field> block_fields() {
    // clang-format off
    std::vector<Field> f = {
        {offsetof(DeviceBlock, failFlag), 1},     {offsetof(DeviceBlock, timeoutCount), 1},
        {offsetof(DeviceBlock, failCount), 4},    {offsetof(DeviceBlock, timeoutDelay), 4},
        {offsetof(DeviceBlock, deviceCode), 4},   {offsetof(DeviceBlock, commandTag), 4},
        {offsetof(DeviceBlock, pollStep), 4},     {offsetof(DeviceBlock, fullPoll), 1},
        {offsetof(DeviceBlock, signalId), sizeof(DeviceBlock::signalId)},
    };
    // clang-format on
    for (std::size_t n = 0; n < DRV0960_SIGNALS_PER_BLOCK; ++n) {
        const std::size_t s = offsetof(DeviceBlock, signal) + n * sizeof(SignalRecord);
        f.push_back({s + offsetof(SignalRecord, value), sizeof(double)});
        f.push_back({s + offsetof(SignalRecord, eventValue), sizeof(double)});
        f.push_back({s + offsetof(SignalRecord, setpoint), sizeof(double)});
        f.push_back({s + offsetof(SignalRecord, setRequest), 1});
        const std::size_t l = offsetof(DeviceBlock, limit) + n * sizeof(ThresholdRecord);
        f.push_back({l + offsetof(ThresholdRecord, threshold), sizeof(float)});
        const std::size_t c = offsetof(DeviceBlock, config) + n * sizeof(SignalConfigRecord);
        f.push_back({c + offsetof(SignalConfigRecord, disabled), 1});
        f.push_back({c + offsetof(SignalConfigRecord, returnDifference), sizeof(float)});
    }
    return f;
}

std::vector<Field> port_fields(PortUse use) {
    std::vector<Field> f = {
        {offsetof(PortBuffers, receiveArea), DRV0960_RECEIVE_AREA_SIZE},
        {offsetof(PortBuffers, receiveLength), sizeof(std::uint32_t)},
    };
    if (use == PortUse::Sending) {
        f.push_back({offsetof(PortBuffers, transmitLength), sizeof(std::uint32_t)});
        f.push_back({offsetof(PortBuffers, transmitArea), DRV0960_TRANSMIT_AREA_SIZE});
    }
    return f;
}

void apply(unsigned char* base, const std::vector<Field>& ranges) {
    for (const Field& r : ranges) HARNESS_POISON(base + r.offset, r.length);
}

const std::vector<Field>& block_ranges() {
    // Built on the first call and reused, since the layout is fixed. Misalignment 0 relies on
    // malloc aligning the block to at least 8 bytes.
    static const std::vector<Field> ranges = poison_ranges(sizeof(DeviceBlock), 0, block_fields());
    return ranges;
}

const std::vector<Field>& port_ranges(PortUse use) {
    // The 4 must match the offset at which the constructor places port_; ranges computed for
    // another alignment would miss the granule borders.
    static const std::vector<Field> analysis = poison_ranges(sizeof(PortBuffers), 4, port_fields(PortUse::Analysis));
    static const std::vector<Field> sending = poison_ranges(sizeof(PortBuffers), 4, port_fields(PortUse::Sending));
    return use == PortUse::Analysis ? analysis : sending;
}

}  // namespace

std::vector<Field> poison_ranges(std::size_t size, std::size_t base_misalignment, const std::vector<Field>& allowed) {
    // One flag per byte, so fields may overlap or come in any order; a field reaching past the
    // record is cut off at size.
    std::vector<bool> ok(size, false);
    for (const Field& f : allowed)
        for (std::size_t i = f.offset; i < f.offset + f.length && i < size; ++i) ok[i] = true;

    std::vector<Field> out;
    // Empty ranges are dropped and touching ones merged: {1, 7} followed by 8 to 16 becomes {1,
    // 15}.
    auto add = [&out](std::size_t from, std::size_t to) {
        if (from >= to) return;
        if (!out.empty() && out.back().offset + out.back().length == from)
            out.back().length += to - from;
        else
            out.push_back({from, to - from});
    };
    // Granule by granule: everything after the last allowed byte of the granule can be poisoned
    // exactly (the shadow says "the first k bytes are addressable"); host bytes in front of an
    // allowed byte cannot, and stay addressable.
    std::size_t begin = 0;
    while (begin < size) {
        // The first granule is short when the record starts inside one. With misalignment 4 and
        // size 16 the pieces are 0 to 4, 4 to 12 and 12 to 16, the last one cut at the end of the
        // record.
        const std::size_t end = begin + (kGranule - (begin + base_misalignment) % kGranule) < size
                                    ? begin + (kGranule - (begin + base_misalignment) % kGranule)
                                    : size;
        // With bytes 0 and 2 allowed in a granule 0 to 8 this ends at 3, so 3 to 8 is poisoned and
        // byte 1 stays addressable. With no byte allowed it stays at begin and the whole granule
        // is poisoned.
        std::size_t first_poisonable = begin;
        for (std::size_t i = begin; i < end; ++i)
            if (ok[i]) first_poisonable = i + 1;
        add(first_poisonable, end);
        begin = end;
    }
    return out;
}

ExactRecords::ExactRecords() {
    block_ = static_cast<DeviceBlock*>(std::malloc(sizeof(DeviceBlock)));
    // malloc answers 16-byte aligned storage; the record starts 4 bytes in.
    port_storage_ = static_cast<unsigned char*>(std::malloc(sizeof(PortBuffers) + 4));
    port_ = reinterpret_cast<PortBuffers*>(port_storage_ + 4);
    serial_ = static_cast<SerialSettings*>(std::malloc(sizeof(SerialSettings)));
    result_text_ = static_cast<char*>(std::malloc(DRV0960_RESULT_TEXT_SIZE));
    if (block_ == nullptr || port_storage_ == nullptr || serial_ == nullptr || result_text_ == nullptr) std::abort();
    if (reinterpret_cast<std::uintptr_t>(port_) % 8 != 4) std::abort();
    reset();
}

ExactRecords::~ExactRecords() {
    unpoison_all();
    std::free(block_);
    std::free(port_storage_);
    std::free(serial_);
    std::free(result_text_);
}

void ExactRecords::unpoison_all() {
    HARNESS_UNPOISON(block_, sizeof(DeviceBlock));
    HARNESS_UNPOISON(port_storage_, sizeof(PortBuffers) + 4);
}

void ExactRecords::reset() {
    // Has to come first: the previous case may have left bytes poisoned, and the memset over them
    // would be reported.
    unpoison_all();
    std::memset(block_, 0, sizeof(DeviceBlock));
    std::memset(port_storage_, 0, sizeof(PortBuffers) + 4);
    std::memset(serial_, 0, sizeof(SerialSettings));
    std::memset(result_text_, 0, DRV0960_RESULT_TEXT_SIZE);
}

// Reads receiveLength, so the caller must have set it before. In an analysis, length 10 leaves
// bytes 0 to 9 of the receive area open and length 0 closes all of it. Poison is only added here,
// so changing the use needs unpoison_all() in between.
void ExactRecords::poison(PortUse use) {
    apply(reinterpret_cast<unsigned char*>(block_), block_ranges());
    apply(reinterpret_cast<unsigned char*>(port_), port_ranges(use));
    if (use == PortUse::Analysis && port_->receiveLength < DRV0960_RECEIVE_AREA_SIZE)
        HARNESS_POISON(port_->receiveArea + port_->receiveLength, DRV0960_RECEIVE_AREA_SIZE - port_->receiveLength);
}

bool ExactRecords::poisoning_active() {
#if defined(DRV0960_HARNESS_ASAN)
    return true;
#else
    return false;
#endif
}

}  // namespace fuzzing
