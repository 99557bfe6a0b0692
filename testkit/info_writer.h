// INFO bytes built field by field, as the device lays out its replies and the plug-in its
// commands: big-endian words, zero-padded text fields. The device simulator and the tests build
// INFO with it; testkit::hex puts the bytes on the wire.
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

}  // namespace testkit
