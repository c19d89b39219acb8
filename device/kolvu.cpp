#include "device/kolvu.h"

#include "alarms/alarm_evaluation.h"

kolvu::kolvu() {
    deviceType_ = "kolvu";
    baudRate_ = 9600;
    portFlag_ = 1;
    pmbusFlag_ = 0x10;
}

kolvu::~kolvu() = default;

int kolvu::InitSetting(const Json::Value& document) {
    // data_id is written before the load, so it holds even when the load fails.
    storeDataId();
    return ZelDataDevice::InitSetting(document);
}

void kolvu::RunCheckThreshold() {
    kolvu_alarms::evaluateAlarms(b_mode_, recordBytes(), alarmSignalIdMap_, checkSeq_, *this);
}
