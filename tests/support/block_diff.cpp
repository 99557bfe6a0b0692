/*
 * Compares two arrays of blocks byte by byte and returns the differences as a set of names. Within
 * a block each slot's named fields are compared first, then set to zero in working copies of both
 * sides, and the named header fields go the same way. Whatever still differs between the two
 * copies is reported under one common name, so no change goes unseen. The caller's blocks are left
 * as they were.
 */
#include "support/block_diff.h"

#include <cstring>

namespace support {

namespace {

// Compares bits, not numbers: a NaN that keeps its bits counts as unchanged, while 0.0 turning
// into -0.0 counts as a change.
template <typename T>
bool differs(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) != 0;
}

}  // namespace

std::vector<DeviceBlock> snapshot(const DeviceBlock* blocks, int count) { return std::vector<DeviceBlock>(blocks, blocks + count); }

std::set<std::string> changed_fields(const DeviceBlock* before, const DeviceBlock* after, int blocks) {
    std::set<std::string> out;
    for (int k = 0; k < blocks; ++k) {
        const DeviceBlock& a = before[k];
        const DeviceBlock& b = after[k];
        DeviceBlock a_rest = a;  // everything the named fields do not cover
        DeviceBlock b_rest = b;
        for (int s = 0; s < DRV0960_SIGNALS_PER_BLOCK; ++s) {
            // The number runs on across blocks: k = 1, s = 3 gives "[153]".
            const std::string n = "[" + std::to_string(150 * k + s) + "]";
            if (differs(a.signalId[s], b.signalId[s])) out.insert("signalId" + n);
            if (differs(a.signal[s].value, b.signal[s].value)) out.insert("value" + n);
            if (differs(a.signal[s].eventValue, b.signal[s].eventValue)) out.insert("eventValue" + n);
            if (differs(a.signal[s].setpoint, b.signal[s].setpoint)) out.insert("setpoint" + n);
            if (a.signal[s].setRequest != b.signal[s].setRequest) out.insert("setRequest" + n);
            if (differs(a.limit[s].threshold, b.limit[s].threshold)) out.insert("threshold" + n);
            if (a.config[s].disabled != b.config[s].disabled) out.insert("disabled" + n);
            if (differs(a.config[s].returnDifference, b.config[s].returnDifference)) out.insert("returnDifference" + n);
            // Both copies get the same zeros, so a change named above is not reported again as
            // "host bytes".
            for (DeviceBlock* r : {&a_rest, &b_rest}) {
                std::memset(r->signalId[s], 0, sizeof r->signalId[s]);
                r->signal[s].value = r->signal[s].eventValue = r->signal[s].setpoint = 0;
                r->signal[s].setRequest = 0;
                r->limit[s].threshold = 0;
                r->config[s].disabled = 0;
                r->config[s].returnDifference = 0;
            }
        }
        // The header fields the plug-in may write are named as well.
        if (a.timeoutCount != b.timeoutCount) out.insert("timeoutCount");
        // Header names carry no block number: the same field changed in two blocks gives one
        // entry.
        if (a.failCount != b.failCount) out.insert("failCount");
        if (a.failFlag != b.failFlag) out.insert("failFlag");
        if (a.commandTag != b.commandTag) out.insert("commandTag");
        if (a.pollStep != b.pollStep) out.insert("pollStep");
        for (DeviceBlock* r : {&a_rest, &b_rest}) {
            r->timeoutCount = 0;
            r->failCount = 0;
            r->failFlag = 0;
            r->commandTag = 0;
            r->pollStep = 0;
        }
        // Runs last, once every named field is cleared in both copies.
        if (differs(a_rest, b_rest)) out.insert("host bytes");
    }
    return out;
}

}  // namespace support
