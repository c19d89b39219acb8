/*
 * Pins the text that valueText gives for a float, first against a table of fixed strings, then
 * against boost::lexical_cast over a sweep of bit patterns. Both compare text rather than numbers,
 * which tells -0 from 0 and lets NaN be checked.
 */
#include "settings/value_text.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Copying the bytes avoids undefined type punning and gives access to NaN payloads that no float
// literal can express.
float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(ValueText, KnownValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {12.5f, "12.5"},
        {50.0f, "50"},
        {0.1f, "0.100000001"},
        {3.2f, "3.20000005"},
        {53.7f, "53.7000008"},
        {1e10f, "1e+10"},
        {0.00001f, "9.99999975e-06"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {-55.5f, "-55.5"},
        {123456789.0f, "123456792"},
        {std::numeric_limits<float>::max(), "3.40282347e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
        {fromBits(0x7f800001u), "nan"},  // a signalling NaN
        {fromBits(0xffc00001u), "-nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kolvu_settings::valueText(c.value), c.text) << "expected " << c.text;
    }
}

// Every exponent and sign with a spread of mantissas, NaN payloads included, against
// boost::lexical_cast itself.
TEST(ValueText, MatchesLexicalCastAcrossTheFloatRange) {
    // The counter is 64 bits wide because a 32-bit one would wrap before passing the limit and
    // never stop. The odd step varies the low mantissa bits and lands about 128 times in each
    // exponent.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521) {
        const float value = fromBits(static_cast<std::uint32_t>(bits));
        ASSERT_EQ(kolvu_settings::valueText(value), boost::lexical_cast<std::string>(value))
            << "bits " << std::hex << bits;
    }
}

}  // namespace
