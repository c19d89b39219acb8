#include "standin/runner/utf8_repair.h"

#include <cstddef>

namespace standin::runner {

namespace {

// The length of the well-formed sequence that starts at `at`, or 0 when none does. Well-formed
// is the Unicode standard's table: no overlong forms, no surrogates (ED A0-BF), nothing past
// U+10FFFF, and no sequence cut short.
std::size_t sequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte; the others are 80-BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string repairUtf8(std::string text) {
    std::size_t at = 0;
    std::size_t length = 0;
    // Most texts are well-formed: they are returned as they came, without a copy.
    while (at < text.size() && (length = sequenceAt(text, at)) != 0) at += length;
    if (at == text.size()) return text;
    std::string out = text.substr(0, at);
    while (at < text.size()) {
        length = sequenceAt(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace standin::runner
