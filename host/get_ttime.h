#pragma once
// The host's 7-byte calendar time: uint16 year (little-endian on the target), then month (1-12),
// day, hour, minute and second, one byte each.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>

#pragma pack(push, 1)
struct ttime {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};
#pragma pack(pop)
static_assert(sizeof(ttime) == 7, "ttime is the 7-byte host time");

// Splits `time` into its calendar fields; the plug-in copies them unchanged into its record.
ttime get_ttime(const boost::posix_time::ptime& time);
