#include "devsim/faults.h"

#include <algorithm>

#include "devsim/frame.h"

namespace devsim {

namespace {

struct FaultName {
    Fault fault;
    const char* name;
};
constexpr FaultName kFaultNames[] = {
    {Fault::None, "none"},
    {Fault::BadChecksum, "bad-checksum"},
    {Fault::Rtn04, "rtn04"},
    {Fault::StrayByte, "stray-byte"},
    {Fault::TrailingLineFeed, "trailing-lf"},
    {Fault::LowerCaseChecksum, "lower-case-checksum"},
    {Fault::SpacesInInfo, "spaces-in-info"},
    {Fault::CutShort, "cut-short"},
    {Fault::Garbage, "garbage"},
    {Fault::Silence, "silence"},
    {Fault::Late, "late"},
};

}  // namespace

const char* fault_name(Fault f) {
    for (const auto& n : kFaultNames)
        if (n.fault == f) return n.name;
    return "?";
}

std::optional<Fault> fault_from_name(std::string_view name) {
    for (const auto& n : kFaultNames)
        if (name == n.name) return n.fault;
    return std::nullopt;
}

std::string apply_fault(Fault f, const std::string& reply) {
    if (reply.size() < 6) return f == Fault::Silence ? std::string() : reply;
    switch (f) {
        case Fault::None: return reply;
        case Fault::BadChecksum: {
            std::string out = reply;
            char& last = out[out.size() - 2];
            last = last == '0' ? '1' : '0';
            return out;
        }
        case Fault::Rtn04: {
            const ParsedFrame p = parse_frame(reply);
            return encode_frame(p.ver.value_or(kVersion), p.adr.value_or(0), p.cid1.value_or(0), 0x04, "");
        }
        case Fault::StrayByte: return "\xFF" + reply;
        case Fault::TrailingLineFeed: return reply + "\n";
        case Fault::LowerCaseChecksum: {
            std::string out = reply;
            for (std::size_t i = out.size() - 5; i < out.size() - 1; ++i)
                if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] + 0x20);
            return out;
        }
        case Fault::SpacesInInfo: {
            const ParsedFrame p = parse_frame(reply);
            std::string info = p.info_chars;
            std::replace(info.begin(), info.end(), '0', ' ');
            return encode_frame_text(p.ver.value_or(kVersion), p.adr.value_or(0), p.cid1.value_or(0), p.cid2.value_or(0), info);
        }
        case Fault::CutShort: return reply.substr(0, reply.size() / 2);
        case Fault::Garbage: {
            static constexpr char kNoise[] = "#@!%&*?Z$X";
            std::string out(reply.size(), ' ');
            for (std::size_t i = 0; i + 1 < out.size(); ++i) out[i] = kNoise[i % (sizeof kNoise - 1)];
            out.back() = '\r';
            return out;
        }
        case Fault::Silence: return {};
        case Fault::Late: return reply;  // the server delays it
    }
    return reply;
}

void FaultSchedule::inject(Fault f, unsigned count) {
    pending_ = f;
    pending_count_ = count;
}

void FaultSchedule::inject_every(Fault f, unsigned n) {
    every_ = f;
    every_n_ = n;
    every_counter_ = 0;
}

void FaultSchedule::clear() {
    pending_ = every_ = Fault::None;
    pending_count_ = every_n_ = every_counter_ = 0;
}

Fault FaultSchedule::next() {
    Fault f = Fault::None;
    if (every_n_ != 0 && ++every_counter_ % every_n_ == 0) f = every_;
    if (pending_count_ != 0) {
        --pending_count_;
        f = pending_;
    }
    return f;
}

}  // namespace devsim
