/*
 * Works out from a catalogue entry and the characters of a reply what a block's signal record
 * should hold afterwards. apply_write tests the entry's condition, evaluates its position, then
 * decodes the bytes there by type and stores the result in the expected block. The catalogue is
 * loaded once and shared by all callers. Bad expressions, unknown rules and positions beyond the
 * frame are recorded as test failures and answered with a fallback, so the running test goes on.
 */
#include "signals/catalogue.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "testkit/map_expression.h"

namespace signal_map {

const Json& catalogue() {
    // Runs on the first call only. If the file cannot be opened, the empty object is kept, so the
    // failure is reported once and later lookups with at() throw. Malformed JSON throws out of
    // this call.
    static const Json doc = [] {
        std::ifstream in(DRV0960_SIGNAL_MAP_JSON);
        if (!in) {
            ADD_FAILURE() << "cannot open " << DRV0960_SIGNAL_MAP_JSON;
            return Json::object();
        }
        return Json::parse(in, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    }();
    return doc;
}

unsigned hex_number(const Json& text) { return static_cast<unsigned>(std::stoul(text.get<std::string>(), nullptr, 16)); }

namespace {

// Characters that are not hex digits count as 0 and raise no failure.
unsigned nibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

// A flag or code rule's match for one byte: "nonzero", "zero", or a list of byte values.
bool matches(const Json& rule, unsigned byte) {
    if (rule.is_string()) {
        const auto r = rule.get<std::string>();
        if (r == "nonzero") return byte != 0;
        if (r == "zero") return byte == 0;
        ADD_FAILURE() << "unknown flag rule " << r;
        return false;
    }
    for (const auto& v : rule)
        if (v.get<unsigned>() == byte) return true;
    return false;
}

// Set or clear by the flag's rules over the bytes read; nullopt: unchanged.
std::optional<bool> flag_state(const Json& decoding, const std::string& frame, std::size_t pos, unsigned width) {
    // The set rule is tried first, so a byte matching both rules counts as set. Only the "any"
    // form looks at all the bytes of the width; the plain set rule and the clear rule see just the
    // first.
    const Json& set = decoding.at("set");
    const Json& clear = decoding.at("clear");
    bool is_set = false;
    if (set.is_object()) {  // {"any": [...]}: set when any of the bytes matches
        for (unsigned i = 0; i < width; ++i) is_set = is_set || matches(set.at("any"), byte_at(frame, pos + 2 * i));
    } else {
        is_set = matches(set, byte_at(frame, pos));
    }
    if (is_set) return true;
    // "other" has to be handled before matches, which would report it as an unknown rule.
    if (clear.is_string() && clear.get<std::string>() == "other") return false;
    if (matches(clear, byte_at(frame, pos))) return false;
    return std::nullopt;
}

}  // namespace

std::optional<long long> evaluate(std::string_view expression, const Vars& vars) {
    std::string why;
    const auto v = testkit::evaluate(expression, vars, &why);
    if (!v) ADD_FAILURE() << "catalogue expression \"" << expression << "\": " << why;
    return v;
}

bool applies_to_block(const Json& entry, unsigned own) {
    const auto blocks = entry.at("blocks").get<std::string>();
    if (blocks == "first") return own == 0;
    if (blocks == "others") return own != 0;
    // An unrecognised word applies to no block.
    return blocks == "all";
}

std::uint8_t byte_at(const std::string& frame, std::size_t position) {
    // Two characters are needed, so in a frame of 20 the last valid position is 18.
    if (position + 1 >= frame.size()) {
        ADD_FAILURE() << "position " << position << " lies beyond the frame the test built";
        return 0;
    }
    return static_cast<std::uint8_t>(nibble(frame[position]) * 16 + nibble(frame[position + 1]));
}

bool apply_write(const Json& write, int signal, const std::string& frame, const Vars& vars, DeviceBlock& expected) {
    if (!write.at("when").is_null()) {
        // A condition that cannot be evaluated counts as not met, on top of the failure already
        // recorded.
        const auto when = evaluate(write.at("when").get<std::string>(), vars);
        if (!when || *when == 0) return false;
    }
    const auto pos = evaluate(write.at("position").get<std::string>(), vars);
    if (!pos) return false;
    const auto p = static_cast<std::size_t>(*pos);
    const auto width = write.at("width").get<unsigned>();
    const Json& d = write.at("decoding");
    const auto type = d.at("type").get<std::string>();
    SignalRecord& s = expected.signal[signal];

    if (type == "number") {
        EXPECT_EQ(width, 2u) << "numbers are words";
        for (std::size_t i = 0; i < 4; ++i) {
            // A character at or below '/', such as a space or a minus sign, sorts before the
            // digits and makes the whole number 0.0, even if the other three are valid.
            if (static_cast<unsigned char>(frame.at(p + i)) <= '/') {
                s.value = 0.0;
                return true;
            }
        }
        const unsigned raw = byte_at(frame, p) * 256u + byte_at(frame, p + 2);
        // Compared as the unsigned raw word, before any sign is applied, so the marker matches
        // whether or not the number is signed.
        if (d.contains("missing") && raw == hex_number(d.at("missing").at("raw"))) {
            s.value = static_cast<double>(d.at("missing").at("value").get<float>());
            return true;
        }
        const std::int32_t integer = d.at("signed").get<bool>() ? static_cast<std::int16_t>(raw) : static_cast<std::int32_t>(raw);
        // The division is done in float and only then widened, so the stored value carries float
        // rounding. Dividing in double would give slightly different results for many scales. As
        // an example, FF2E read as signed is -210, and with scale 10 gives -21.0.
        s.value = static_cast<double>(static_cast<float>(integer) / static_cast<float>(d.at("scale").get<int>()));
        return true;
    }
    if (type == "flag") {
        // Only flags honour the disabled setting; the other decodings store their value
        // regardless.
        if (expected.config[signal].disabled == 1) return false;
        const auto state = flag_state(d, frame, p, width);
        if (!state) return false;
        s.value = *state ? 1.0 : 0.0;
        s.eventValue = d.at("event").at(*state ? "set" : "clear").get<double>();
        return true;
    }
    if (type == "code") {
        const Json& values = d.at("values");
        // JSON keys are text, so the byte is looked up by its decimal form: 0A is found under
        // "10".
        const std::string code = std::to_string(byte_at(frame, p));
        if (values.contains(code))
            s.value = values.at(code).get<double>();
        else if (values.contains("other"))
            s.value = values.at("other").get<double>();
        else
            return false;
        return true;
    }
    if (type == "clock") {
        EXPECT_EQ(width, 7u);
        std::tm t{};
        // The year takes two bytes, high first: 07E8 is 2024, stored as 124. Together with five
        // single bytes that makes the width of 7.
        t.tm_year = byte_at(frame, p) * 256 + byte_at(frame, p + 2) - 1900;
        t.tm_mon = byte_at(frame, p + 4) - 1;
        t.tm_mday = byte_at(frame, p + 6);
        t.tm_hour = byte_at(frame, p + 8);
        t.tm_min = byte_at(frame, p + 10);
        t.tm_sec = byte_at(frame, p + 12);
        // Lets mktime decide whether daylight saving applies, so the result depends on the local
        // time zone of the test run.
        t.tm_isdst = -1;
        s.value = static_cast<double>(static_cast<std::int32_t>(std::mktime(&t)));
        return true;
    }
    ADD_FAILURE() << "unknown decoding " << type;
    return false;
}

}  // namespace signal_map
