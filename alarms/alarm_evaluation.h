#pragma once
// The alarm evaluation of the end of cycle: in settings-file mode (1) and alarm-identity mode (3)
// only, one CheckThresholdBool(2, id, id, name, name, state byte != 0, sequence) report per alarm
// signal whose name the settings give a non-empty alarm id, in table order. checkSeq is each
// report's sequence number and is advanced (wrapping at 16 bits) before the report is made.
// Nothing is caught: a failing report ends the evaluation there.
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
