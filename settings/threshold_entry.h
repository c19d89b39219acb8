#pragma once
// One hysteresis threshold of a signal: alarm_id, threshold, recover_value, active, alarm_level.
#include <map>
#include <string>
#include <tuple>

using ThresholdEntry = std::tuple<std::string, float, float, bool, int>;
using ThresholdMap = std::map<std::string, ThresholdEntry>;  // keyed by signal name

namespace threshold_field {
constexpr std::size_t alarm_id = 0;
constexpr std::size_t threshold = 1;
constexpr std::size_t recover_value = 2;
constexpr std::size_t active = 3;
constexpr std::size_t alarm_level = 4;
}  // namespace threshold_field
