#include "settings/value_text.h"

#include <charconv>
#include <cmath>

namespace kolvu_settings {

std::string valueText(float value) {
    // Spelled here from the sign bit rather than left to the C library's wording for them.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return std::signbit(value) ? "-inf" : "inf";
    // Nine significant digits make every float read back as itself; the longest text is 15 bytes.
    // to_chars with a precision writes exactly what "%.*g" writes, without printf's cost.
    char buffer[32];
    const std::to_chars_result end = std::to_chars(
        buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 9);
    return std::string(buffer, end.ptr);
}

}  // namespace kolvu_settings
