// INFO built field by field, as the device lays out its replies and the plug-in its commands:
// big-endian words, zero-padded text fields. InfoWriter appends bytes (testkit::hex puts them on
// the wire); InfoText places wire characters at frame positions, as the reply decoders count them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testkit {

// INFO bytes, built field by field (big-endian words, zero-padded text fields).
class InfoWriter {
public:
    InfoWriter& byte(unsigned v);
    InfoWriter& word(unsigned v);                         // low 16 bits, high byte first
    InfoWriter& text(std::string_view s, std::size_t n);  // n bytes: s cut or padded with zero bytes
    InfoWriter& bytes(std::string_view raw);
    InfoWriter& zeros(std::size_t n);
    std::size_t size() const { return bytes_.size(); }
    void put_byte(std::size_t at, unsigned v);  // grows with zeros as needed
    void put_word(std::size_t at, unsigned v);
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// INFO characters as they go on the wire, addressed by frame position (INFO starts at
// kInfoStart, two characters per byte): "0" wherever nothing is put, growing as needed.
class InfoText {
public:
    explicit InfoText(std::size_t last_position);  // INFO up to and including this position
    InfoText& byte(std::size_t position, unsigned v);
    InfoText& word(std::size_t position, unsigned v);  // low 16 bits, high byte first
    InfoText& text(std::size_t position, std::string_view s);
    const std::string& hex() const { return chars_; }

private:
    InfoText& put(std::size_t position, const std::string& chars);
    std::string chars_;
};

}  // namespace testkit
