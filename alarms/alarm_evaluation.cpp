#include "alarms/alarm_evaluation.h"

namespace kolvu_alarms {
void evaluateAlarms(int, const unsigned char*, const std::map<std::string, std::string>&,
                    std::uint16_t&, HVKVDevice&) {}
}
