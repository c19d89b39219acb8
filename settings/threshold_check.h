#pragma once
// The hysteresis check of one threshold map against the current-value document.
#include <json/value.h>

#include "settings/threshold_entry.h"

class HVKVDevice;

namespace kolvu_settings {

// Updates each entry's raised state from its signal's numeric member of `values` and reports every
// such entry to the host with CheckThresholdBool.
void checkThresholdMap(ThresholdMap& map, bool upper, const Json::Value& values, HVKVDevice& host);

}  // namespace kolvu_settings
