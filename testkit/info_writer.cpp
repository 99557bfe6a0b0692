/*
 * Builds the INFO part of a frame in two forms: InfoWriter collects raw bytes in order and can
 * overwrite them by index, while InfoText places hex characters by frame position, with its
 * setters all going through put. Setters that return the object can be chained.
 */
#include "testkit/info_writer.h"

#include "testkit/frame.h"

namespace testkit {

InfoWriter& InfoWriter::byte(unsigned v) {
    bytes_ += static_cast<char>(v & 0xFFu);
    return *this;
}
InfoWriter& InfoWriter::word(unsigned v) { return byte(v >> 8).byte(v); }
InfoWriter& InfoWriter::text(std::string_view s, std::size_t n) {
    // k never exceeds n, so the padding count n - k cannot wrap: "AB" with n = 4 gives 41 42 00
    // 00.
    const std::size_t k = s.size() < n ? s.size() : n;
    bytes_.append(s.substr(0, k));
    bytes_.append(n - k, '\0');
    return *this;
}
InfoWriter& InfoWriter::bytes(std::string_view raw) {
    bytes_.append(raw);
    return *this;
}
InfoWriter& InfoWriter::zeros(std::size_t n) {
    bytes_.append(n, '\0');
    return *this;
}
void InfoWriter::put_byte(std::size_t at, unsigned v) {
    if (bytes_.size() <= at) bytes_.resize(at + 1, '\0');
    bytes_[at] = static_cast<char>(v & 0xFFu);
}
void InfoWriter::put_word(std::size_t at, unsigned v) {
    put_byte(at, v >> 8);
    put_byte(at + 1, v);
}

// The last position is included: 16 gives 16 + 1 - 13 = 4 characters, two bytes.
InfoText::InfoText(std::size_t last_position) : chars_(last_position + 1 - kInfoStart, '0') {}

InfoText& InfoText::byte(std::size_t position, unsigned v) { return put(position, hex_byte(v)); }
InfoText& InfoText::word(std::size_t position, unsigned v) { return put(position, hex_word(v)); }
InfoText& InfoText::text(std::size_t position, std::string_view s) { return put(position, testkit::hex(s)); }

InfoText& InfoText::put(std::size_t position, const std::string& chars) {
    // The position must be at least kInfoStart, or this unsigned subtraction wraps.
    const std::size_t at = position - kInfoStart;
    // Growing comes first because replace throws when its start lies past the end of the string.
    if (at + chars.size() > chars_.size()) chars_.resize(at + chars.size(), '0');
    chars_.replace(at, chars.size(), chars);
    return *this;
}

}  // namespace testkit
