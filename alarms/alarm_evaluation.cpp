#include "alarms/alarm_evaluation.h"

#include "alarms/alarm_signal_table.h"
#include "host/hvk_vdevice.h"
#include "settings/settings_mode.h"

namespace kolvu_alarms {

void evaluateAlarms(int mode, const unsigned char* record,
                    const std::map<std::string, std::string>& alarmSignalIdMap,
                    std::uint16_t& checkSeq, HVKVDevice& host) {
    if (!kolvu_settings::evaluatesAlarms(mode)) return;
    for (const AlarmSignal& row : alarmSignalTable) {
        const unsigned char state = record[row.record_offset];
        // find, not operator[]: a lookup must never add an alarm name to the settings.
        const auto found = alarmSignalIdMap.find(row.alarm_name);
        if (found == alarmSignalIdMap.end() || found->second.empty()) continue;
        // The host is handed the map's id and the table's name as they are: no copy per row.
        const std::string& alarmId = found->second;
        const std::uint16_t sequence = checkSeq;
        // Advanced before the report, so a report that throws has still used its number.
        checkSeq = static_cast<std::uint16_t>(sequence + 1);
        host.CheckThresholdBool(ALARM_SIGNAL_LEVEL, alarmId, alarmId, row.alarm_name,
                                row.alarm_name, state != 0, sequence);
    }
}

}  // namespace kolvu_alarms
