#include "settings/threshold_check.h"

namespace kolvu_settings {
void checkThresholdMap(ThresholdMap&, bool, const Json::Value&, HVKVDevice&) {}
}
