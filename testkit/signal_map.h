// The signal map (docs/signals.json) as the test side reads it, for the tests and for hostsim: what fills each signal of a block, its kind, a short
// description, and how its set-request goes out. The map is a JSON file:
//
//   {"format": 1, "signals": [{"number": 17, "blocks": "all", "kind": "measured",
//                              "description": "...", "writes": [...], "set": null | {...}}, ...],
//    "replies": [{"command": "0xD847", "reads": {"M": "15"}, ...}], "texts": [...]}
//
// "number" is the signal within its block (0 to 149); "blocks" is "all", "first" (the block of
// unit 0, deviceCode ending in 0) or "others"; "kind" is one of the Kind names below. "writes"
// and the parts of "set" are optional here (a small map for a test may leave them out); fields
// not named in docs/signals.json's conventions are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testkit::map {

enum class Kind { Measured, State, Alarm, Presence, Acknowledgement, Clock };

const char* kind_name(Kind k);

struct Range {
    double min = 0, max = 0;
};

// One reply field that fills the signal: the command type of the reply, the character position
// (an expression in the reply's variables), the INFO bytes read and their decoding.
struct SignalWrite {  // NOLINT(bugprone-exception-escape): a false alarm on the json member's noexcept move
    std::uint16_t command = 0;
    std::string position;
    int width = 0;
    nlohmann::json decoding;  // {"type": "number" | "flag" | "code" | "clock", ...}
    std::string when;         // empty: on every reply taken
};

// How a set-request goes out.
struct SetRule {
    std::uint16_t command = 0;   // CID1 x 256 + CID2 of the set command (0: the map does not say)
    std::uint16_t tag_type = 0;  // the type its tag carries; the same as command unless the map says otherwise
    std::uint8_t serial = 0;
    double multiply = 1;
    bool wrap16 = false;
    std::vector<double> values;      // the only setpoints sent; empty for a range
    std::optional<Range> range;      // the setpoints that reach the device as they are
    std::optional<Range> read_back;  // what the read-back can show, where it is narrower than range
    std::string encoding;            // how the value lies in INFO: "byte pair", "decimal pair", "zero and byte"
    int value_at = -1;               // the INFO byte where it begins
    std::vector<std::string> info;   // INFO bytes, expressions in v and own_index
    std::string request_file;        // set through this request file; the setpoint is not used
    bool acknowledged = false;
};

struct SignalEntry {
    int number = 0;
    std::string blocks;  // "all", "first", "others"
    Kind kind = Kind::Measured;
    std::string description;
    bool settable = false;
    std::vector<SignalWrite> writes;
    std::optional<SetRule> set;  // present whenever settable
    // The device's codes behind each value a state can hold, from its decoding ("code 1").
    std::map<double, std::string> meanings;
    bool applies_to(int device_code) const;
    // An alarm, or a state whose set command carries a number rather than one of its codes: the set
    // command writes a setting, not the signal the view shows.
    bool set_writes_another_setting() const;
    // What a set check holds the setpoint to: the range that the command carries as it is and
    // that the read-back can show; nullopt when the map gives no range.
    std::optional<Range> settable_range() const;
};

// One reply family: the variables its positions use that are a single INFO byte ("reads":
// name -> position) and those computed from them ("derived": name -> expression).
struct ReplyLayout {
    std::uint16_t command = 0;
    std::vector<std::pair<std::string, std::string>> reads, derived;
    std::map<std::string, std::string> variables;  // name -> what it is, in words
};

// A read-back text of the configuration: its pieces by position.
struct TextPiece {
    std::string key, value;
    int position = 0, width = 0;
    bool password = false;
};

// A listed item of a text (an identifier): its position for item k (or i) and its width.
struct TextItem {
    std::string text;  // the text's name
    std::string position;
    int width = 0;
};

class Catalogue {
public:
    // Throws std::runtime_error naming the file and, where it can, the entry.
    static Catalogue load(const std::string& path);
    static Catalogue parse(const std::string& text, const std::string& origin);

    // The entry for slot `number` of the block with this deviceCode, or nullptr.
    const SignalEntry* find(int device_code, int number) const;
    const std::vector<SignalEntry>& entries() const { return entries_; }
    const std::string& origin() const { return origin_; }
    const ReplyLayout* layout(std::uint16_t command) const;
    // The pieces of the read-back text that a reply of this command type carries (empty: none).
    const std::vector<TextPiece>& pieces(std::uint16_t command) const;
    // The listed items of a text that a reply of this command type carries, or nullptr.
    const TextItem* item(std::uint16_t command) const;
    // The entry whose set command goes out with this tag type and serial for this block.
    const SignalEntry* set_by(int device_code, std::uint16_t tag_type, std::uint8_t serial) const;

private:
    std::vector<SignalEntry> entries_;
    std::vector<ReplyLayout> layouts_;
    std::map<std::uint16_t, std::vector<TextPiece>> pieces_;
    std::map<std::uint16_t, TextItem> items_;
    std::string origin_;
};

// A number of the map ("0xD847", "0x50", or a plain decimal), or nullopt.
std::optional<long> map_number(const nlohmann::json& v);

// A "number" decoding of a reply's word: the value the map gives a word it names as no reading,
// if this is one; else the word (signed where the decoding says) over its scale, divided in
// 32-bit float as the plug-in divides.
std::optional<double> missing_value(const nlohmann::json& decoding, std::uint16_t word);
double number_value(const nlohmann::json& decoding, std::uint16_t word);

// A piece of a read-back text from its INFO bytes, as the piece's "value" in the map reads them:
// "ipv4" (a.b.c.d), "word", "byte", "text" (up to the first zero byte) or "trimmed" (zero bytes
// dropped wherever they stand, "0" characters until another character came); nullopt for
// another name or too few bytes.
std::optional<std::string> piece_value(const std::string& value, const std::vector<unsigned>& bytes);

// A decoding in words: "signed 16-bit ÷100", "code: 0 → 41, 1 → 43, other → 0", ...
std::string describe_decoding(const nlohmann::json& decoding);

// A number in its shortest form ("0.5", "100"), as the map's texts write it.
std::string shortest(double v);

}  // namespace testkit::map
