#pragma once
// The 1150 alarm signals of the record: each alarm name with the record offset of its state byte,
// in report order. Built once, when the plug-in is loaded, from the name stems in
// alarm_signal_table.cpp; the same for every device and never changed afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AlarmSignal {
    std::string alarm_name;       // also the key of the settings file's "ALARM" table
    std::uint16_t record_offset;  // offset of the alarm's state byte in kolvu_Data_t
};

constexpr std::size_t ALARM_SIGNAL_COUNT = 1150;

extern const std::vector<AlarmSignal> alarmSignalTable;
