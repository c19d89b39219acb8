#pragma once
// The 1150 alarm signals of the record: each alarm name with the record offset of its state byte,
// in report order.
#include <cstdint>
#include <string>
#include <vector>

struct AlarmSignal {
    std::string alarm_name;
    std::uint16_t record_offset;
};

extern const std::vector<AlarmSignal> alarmSignalTable;
