#pragma once
// The alarm evaluation of the end of cycle: one CheckThresholdBool report per alarm signal whose
// name the settings give a non-empty alarm id, in table order, numbered with checkSeq.
#include <cstdint>
#include <map>
#include <string>

class HVKVDevice;

namespace kolvu_alarms {

constexpr int ALARM_SIGNAL_LEVEL = 2;

void evaluateAlarms(int mode, const unsigned char* record,
                    const std::map<std::string, std::string>& alarmSignalIdMap,
                    std::uint16_t& checkSeq, HVKVDevice& host);

}  // namespace kolvu_alarms
