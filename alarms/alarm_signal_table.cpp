#include "alarms/alarm_signal_table.h"

const std::vector<AlarmSignal> alarmSignalTable;
