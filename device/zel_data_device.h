#pragma once
// A data device: a packed data record that a polling cycle fills, published as id N at the end of
// every cycle, with the settings modes and their checks. `Protocol` is the host's protocol class
// the device speaks through.
#include <json/value.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "host/get_ttime.h"
#include "host/hvk_vdevice.h"
#include "host/vdevice_interface.h"
#include "settings/ai_signal_checks.h"
#include "settings/analog_report.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"
#include "settings/settings_mode.h"
#include "settings/threshold_check.h"
#include "settings/threshold_entry.h"

template <typename Data, typename Protocol, int N>
class ZelDataDevice : public Protocol {
  public:
    using Protocol::LoadFromCache;

    ZelDataDevice() { std::memset(static_cast<void*>(&data_), 0, sizeof(Data)); }
    ~ZelDataDevice() override = default;

    // Takes a whole record image (and only that: any other length, or no image at all, is refused
    // with false), then closes it like a polled cycle.
    bool LoadFromCache(const unsigned char* image, int length) override {
        if (image == nullptr || length != static_cast<int>(sizeof(Data))) return false;
        std::memcpy(static_cast<void*>(&data_), image, sizeof(Data));
        this->dataReady_ = true;
        this->RoundDone();
        return true;
    }

    // End of cycle: stamp, publish, evaluate, check, hand over the rule batch, store. Nothing is
    // caught: a failing step ends the cycle's work there.
    void RoundDone() override {
        if (!this->dataReady_) this->dataReady_ = true;
        this->updateTime_ = boost::posix_time::second_clock::local_time();
        const ttime stamp = get_ttime(this->updateTime_);
        static_assert(sizeof(data_.update_time) == sizeof(stamp), "update_time holds a ttime");
        std::memcpy(data_.update_time, &stamp, sizeof(stamp));
        HVKVDevice::SendSP(N, recordBytes(), sizeof(Data), false);
        this->Reset();
        this->reportFlag_ = false;
        this->checkSeq_ = 1;
        this->RunCheckThreshold();
        CheckSettingsModeSignals();
        std::cout << "rvSize is " << static_cast<int>(this->ruleValues_.size()) << std::endl;
        const bool batchReported = HVKVDevice::DoBatchCheckThreshold(this->ruleValues_);
        this->reportFlag_ = this->reportFlag_ || batchReported;
        HVKVDevice::SaveDeviceHistory(recordBytes(), sizeof(Data));
        this->ruleValues_.clear();
    }

    // Reads the settings mode and loads the settings of that mode, then lets the protocol layer
    // read the same document. Errors pass to the caller.
    int InitSetting(const Json::Value& document) override {
        storeDataId();
        const unsigned int dataId = VDeviceInterface::DataId();
        kolvu_settings::readMode(document, dataId, b_mode_);
        switch (b_mode_) {
            case kolvu_settings::MODE_SETTINGS_FILE:
                kolvu_settings::loadSettingsFile(dataId, VDeviceInterface::DeviceType(),
                                                 aiSignalMap_, alarmSignalIdMap_);
                break;
            case kolvu_settings::MODE_ALARM_IDENTITY:
                kolvu_settings::loadAlarmIdentities(document, dataId, this->thresholdLevelMap_,
                                                    this->thresholdValueMap_, alarmIdentityMap_,
                                                    signalNameMap_);
                break;
            case kolvu_settings::MODE_THRESHOLD_TABLE:
                kolvu_settings::loadThresholdTable(document, upThresholdMap_, up2ThresholdMap_,
                                                   lowThresholdMap_, low2ThresholdMap_);
                break;
            default:
                break;
        }
        return Protocol::InitSetting(document);
    }

    // Hooks of the end of cycle: the alarm evaluation, and filling jsonData_ before the checks.
    virtual void RunCheckThreshold() {}
    virtual void GenJsonData() {}

    void CheckSignalThresholdMap(ThresholdMap& map, bool upper) {
        kolvu_settings::checkThresholdMap(map, upper, jsonData_, *this);
    }

    bool CheckAOReport(const std::string& templateId, const std::string& signalId, float value) {
        return kolvu_settings::checkAnalogReport(this->baoSettings_, templateId, signalId, value,
                                                 *this);
    }

    Data data_;
    int b_mode_ = kolvu_settings::MODE_SETTINGS_FILE;
    std::map<std::string, std::string> alarmIdentityMap_;
    std::map<std::string, std::string> signalNameMap_;
    std::map<std::string, std::string> alarmSignalIdMap_;
    ThresholdMap upThresholdMap_;
    ThresholdMap up2ThresholdMap_;
    ThresholdMap lowThresholdMap_;
    ThresholdMap low2ThresholdMap_;
    boost::posix_time::ptime jsonTime_;  // not-a-date-time until "更新时间" is first written
    std::mutex jsonMutex_;
    Json::Value jsonData_;
    std::map<std::string, std::pair<std::string, std::string>> aiSignalMap_;

  protected:
    const unsigned char* recordBytes() const {
        return reinterpret_cast<const unsigned char*>(&data_);
    }

    void storeDataId() { data_.data_id = VDeviceInterface::DataId(); }

    // The per-signal checks of the settings mode, under jsonMutex_: the AI signals in settings-file
    // mode, the four threshold maps in threshold-table mode; no check in any other mode.
    void CheckSettingsModeSignals() {
        if (kolvu_settings::checksAiSignals(b_mode_)) {
            const std::unique_lock<std::mutex> lock = GenJsonDataAndLock();
            kolvu_settings::checkAiSignals(
                aiSignalMap_, jsonData_, *this,
                [this](const std::string& templateId, const std::string& signalId, float value) {
                    CheckAOReport(templateId, signalId, value);
                });
        } else if (kolvu_settings::checksThresholdTable(b_mode_)) {
            const std::unique_lock<std::mutex> lock = GenJsonDataAndLock();
            CheckSignalThresholdMap(upThresholdMap_, true);
            CheckSignalThresholdMap(up2ThresholdMap_, true);
            CheckSignalThresholdMap(lowThresholdMap_, false);
            CheckSignalThresholdMap(low2ThresholdMap_, false);
        }
    }

    // Lets the device fill jsonData_, then takes jsonMutex_ for the checks that read it: the hook
    // runs without the lock.
    std::unique_lock<std::mutex> GenJsonDataAndLock() {
        this->GenJsonData();
        return std::unique_lock<std::mutex>(jsonMutex_);
    }
};
