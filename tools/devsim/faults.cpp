/*
 * Spoils finished reply frames and keeps the schedule of which reply is spoilt how. A caller takes
 * one fault from next() per reply and hands it to apply_fault with the frame. Some faults edit the
 * text directly; those that alter header fields or INFO parse the frame and build it again, so
 * that CHKSUM still fits.
 */
#include "devsim/faults.h"

#include <algorithm>

#include "devsim/frame.h"

namespace devsim {

namespace {

struct FaultName {
    Fault fault;
    const char* name;
};
// Read in both directions. main.cpp counts up through the enumeration until fault_name answers
// "?", so a fault missing here would end its list early.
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
    {Fault::WrongCid1, "wrong-cid1"},
    {Fault::WrongLength, "wrong-length"},
    {Fault::OtherAdr, "other-adr"},
    {Fault::OtherVer, "other-ver"},
};

// The same reply with other header fields, its LENGTH and CHKSUM written anew.
std::string reframed(const ParsedFrame& p, unsigned ver, unsigned adr, unsigned cid1) {
    return encode_frame_text(static_cast<std::uint8_t>(ver), static_cast<std::uint8_t>(adr), static_cast<std::uint8_t>(cid1),
                             p.cid2.value_or(0), p.info_chars);
}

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
    // The cases below index back from the end, and size() - 5 would wrap on an empty string. An
    // empty reply, already silence, stays empty.
    if (reply.size() < 6) return f == Fault::Silence ? std::string() : reply;
    switch (f) {
        case Fault::None: return reply;
        case Fault::BadChecksum: {
            std::string out = reply;
            // The digit before the CR; it becomes '0', or '1' if it was '0', so it differs
            // whatever it was.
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
            // CHKSUM is the four characters before the CR: indexes 13 to 16 of an 18-character
            // frame.
            for (std::size_t i = out.size() - 5; i < out.size() - 1; ++i)
                if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] + 0x20);
            return out;
        }
        case Fault::SpacesInInfo: {
            const ParsedFrame p = parse_frame(reply);
            std::string info = p.info_chars;
            std::replace(info.begin(), info.end(), '0', ' ');
            // Goes by characters because encode_frame would turn each space into the digits "20".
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
        case Fault::WrongCid1: {
            const ParsedFrame p = parse_frame(reply);
            return reframed(p, p.ver.value_or(kVersion), p.adr.value_or(0), p.cid1.value_or(0) ^ 0x01);
        }
        case Fault::OtherAdr: {
            const ParsedFrame p = parse_frame(reply);
            return reframed(p, p.ver.value_or(kVersion), p.adr.value_or(0) + 1, p.cid1.value_or(0));
        }
        case Fault::OtherVer: {
            const ParsedFrame p = parse_frame(reply);
            return reframed(p, p.ver.value_or(kVersion) + 0x10, p.adr.value_or(0), p.cid1.value_or(0));
        }
        case Fault::WrongLength: {
            // LENID two characters off, with the LCHKSUM that fits it: a LENGTH word of its own
            // right, which only a count of the INFO characters tells from the true one.
            const ParsedFrame p = parse_frame(reply);
            // Built by hand because encode_frame_text takes LENGTH from the INFO it is given.
            // Flipping bit 1 shifts the count by two and cannot go below zero: 4 becomes 6, 6
            // becomes 4.
            const std::string body = testkit::hex_byte(p.ver.value_or(kVersion)) + testkit::hex_byte(p.adr.value_or(0)) +
                                     testkit::hex_byte(p.cid1.value_or(0)) + testkit::hex_byte(p.cid2.value_or(0)) +
                                     testkit::hex_word(length_word(p.info_chars.size() ^ 2u)) + p.info_chars;
            return "~" + body + testkit::hex_word(checksum_of(body)) + "\r";
        }
    }
    return reply;
}

void FaultSchedule::inject(Fault f, unsigned count) {
    // A zero count must not get in: next() decrements before it tests, so it would wrap to a huge
    // run.
    if (count != 0) runs_.push_back({f, count});
}

void FaultSchedule::inject_every(Fault f, unsigned n) {
    // A zero period would divide by zero in next().
    if (n != 0) periods_.push_back({f, n, 0});
}

void FaultSchedule::clear() {
    runs_.clear();
    periods_.clear();
    owed_.clear();
}

Fault FaultSchedule::next() {
    // Periods count every reply, even one an injection takes; what falls due waits in owed_. With
    // two BadChecksum injected and Silence every 2nd, replies 1 and 2 get BadChecksum, reply 3 the
    // Silence owed since reply 2, and reply 4 the next Silence.
    for (auto& p : periods_)
        if (++p.counter % p.n == 0) owed_.push_back(p.fault);
    if (!runs_.empty()) {
        const Fault f = runs_.front().fault;
        if (--runs_.front().left == 0) runs_.pop_front();
        return f;
    }
    if (owed_.empty()) return Fault::None;
    const Fault f = owed_.front();
    owed_.pop_front();
    return f;
}

}  // namespace devsim
