#include "settings/threshold_check.h"

#include <string>

#include "host/hvk_vdevice.h"
#include "settings/value_text.h"

namespace kolvu_settings {

namespace {

// The new raised state of an entry. A NaN fails every comparison, so it neither raises an entry
// nor clears a raised one.
bool nextActive(bool upper, bool active, float value, float threshold, float recover) {
    if (upper) return active ? !(value <= recover) : value >= threshold;
    return active ? !(value >= recover) : value <= threshold;
}

}  // namespace

void checkThresholdMap(ThresholdMap& map, bool upper, const Json::Value& values, HVKVDevice& host) {
    for (auto& item : map) {
        const std::string& signalName = item.first;
        ThresholdEntry& entry = item.second;
        const Json::Value* member =
            values.find(signalName.data(), signalName.data() + signalName.size());
        if (member == nullptr || !member->isNumeric()) continue;

        const float value = member->asFloat();
        const float threshold = std::get<threshold_field::threshold>(entry);
        bool& active = std::get<threshold_field::active>(entry);
        // Stored first, so that a failing report still leaves the entry in its new state.
        active = nextActive(upper, active, value, threshold,
                            std::get<threshold_field::recover_value>(entry));

        const std::string text = valueText(value);
        std::string description;
        if (active) {
            // The description names the threshold even while an entry waits for its recovery value.
            description =
                "当前值" + text + (upper ? "高于阈值:" : "低于阈值:") + valueText(threshold);
        }
        host.CheckThresholdBool(std::get<threshold_field::alarm_level>(entry), signalName,
                                std::get<threshold_field::alarm_id>(entry), text, description,
                                active, 1);
    }
}

}  // namespace kolvu_settings
