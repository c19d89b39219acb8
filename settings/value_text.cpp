#include "settings/value_text.h"

#include <cmath>
#include <cstdio>

namespace kolvu_settings {

std::string valueText(float value) {
    // Spelled here from the sign bit rather than left to the C library's wording for them.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return std::signbit(value) ? "-inf" : "inf";
    // Nine significant digits make every float read back as itself; the longest text is 15 bytes.
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*g", 9, static_cast<double>(value));
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace kolvu_settings
