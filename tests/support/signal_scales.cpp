/*
 * Finds a signal's one number write in the signal map and gives its scale and signedness or a
 * converted word. Both public functions go through the same lookup, which records a test failure
 * without stopping the test, so each has a fallback to return.
 */
#include "support/signal_scales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testkit/signal_map.h"

namespace support {
namespace {

// Loaded on first use and kept until the program ends, so pointers into its entries stay valid
// between calls.
const testkit::map::Catalogue& signal_map() {
    static const testkit::map::Catalogue map = testkit::map::Catalogue::load(DRV0960_SIGNAL_MAP);
    return map;
}

const nlohmann::json* number_write(int device_code, int signal) {
    const testkit::map::SignalEntry* entry = signal_map().find(device_code, signal);
    std::vector<const nlohmann::json*> numbers;
    if (entry != nullptr)
        for (const testkit::map::SignalWrite& w : entry->writes)
            if (w.decoding.value("type", "") == "number") numbers.push_back(&w.decoding);
    // A signal missing from the map leaves the list empty and is reported as having 0 number
    // writes.
    if (numbers.size() != 1) {
        ADD_FAILURE() << "signal " << signal << " of deviceCode " << device_code << " has " << numbers.size()
                      << " number writes in the signal map";
        return nullptr;
    }
    return numbers[0];
}

}  // namespace

NumberDecoding number_decoding(int device_code, int signal) {
    const nlohmann::json* decoding = number_write(device_code, signal);
    if (decoding == nullptr) return {};
    return {decoding->at("scale").get<float>(), decoding->value("signed", false)};
}

double word_value(int device_code, int signal, std::uint16_t word) {
    const nlohmann::json* decoding = number_write(device_code, signal);
    // NAN compares unequal to everything, itself included, so an equality check on the fallback
    // fails too.
    return decoding == nullptr ? NAN : testkit::map::number_value(*decoding, word);
}

}  // namespace support
