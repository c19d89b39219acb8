// Thread safety of a device beside the host's control channel, built with ThreadSanitizer by
// scripts/tsan.sh (jsoncpp compiled in with it, so that accesses to the current-value document
// inside jsoncpp are seen too).
//
// The device guards its current-value document (jsonData_, jsonTime_) with jsonMutex_ only inside
// codes 801 and 803 and over the checks at the end of a cycle. Everything else (the record,
// step_, updateTime_, the settings maps) is unguarded, and what the host does through the address
// that 803 hands out is the host's own business. So a host has to follow a rule, and the rule
// these tests follow is:
//
//   The host keeps one lock of its own per device ("host lock"). It holds it over every call that
//   ends a cycle (the reply to the last request, and LoadFromCache), over its calls of 801 and 803,
//   and over its own reads and writes through the 803 address. Everything else (RefreshStatus,
//   the replies of the other 23 requests, InitSetting) it calls without that lock, from the
//   polling thread only.
//
// Under that rule the control thread runs truly in parallel with almost all of the polling path
// and with settings loads in every mode, and ThreadSanitizer must report nothing. A second test,
// run only on request (scripts/tsan.sh --host-races), drops the host lock around 801 and 803 and
// keeps only jsonMutex_ between them and the end of a cycle: it shows what stays unguarded then
// (the end of a cycle writes updateTime_ and the record's update time outside jsonMutex_, and
// 801/803 read both to decide whether to rewrite "更新时间").
#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alarms/alarm_signal_table.h"
#include "device/kolvu.h"
#include "device/kolvu_control.h"
#include "device/poll_step_table.h"
#include "standin/host_call_log.h"
#include "support/device_factory.h"
#include "support/null_stream.h"
#include "support/temp_dir.h"

namespace {

constexpr int ROUNDS = 10;            // mode switches on the polling thread
constexpr int CYCLES_PER_MODE = 100;  // complete cycles after each settings load

Json::Value settingsFileDocument() {
    Json::Value document;
    document["appSetting"]["b_mode"] = 1;
    return document;
}

Json::Value thresholdDocument() {
    Json::Value document;
    document["appSetting"]["b_mode"] = "5";
    Json::Value& records = document["thresholdSetting"];
    records["r1"]["ID"] = "T1";
    records["r1"]["SignalName"] = "V1";
    records["r1"]["UpValue"] = 52;
    records["r1"]["UpReconverValue"] = 50;
    records["r1"]["UpAlarmLevel"] = 2;
    records["r1"]["LowValue"] = "44";
    records["r1"]["LowReconverValue"] = "46";
    records["r1"]["LowAlarmLevel"] = "1";
    records["r2"]["ID"] = "T2";
    records["r2"]["SignalName"] = "I1";
    records["r2"]["Up2Value"] = 30;
    records["r2"]["Up2ReconverValue"] = 25;
    records["r2"]["Up2AlarmLevel"] = 3;
    return document;
}

// Everything the host owns for one device.
struct HostSide {
    explicit HostSide(unsigned int dataId) : device(makeDevice(CallRecording::off)) {
        device->dataId_ = dataId;
    }

    std::unique_ptr<kolvu> device;
    std::mutex hostLock;
    bool lockControlCalls = true;  // false: 801 and 803 rely on jsonMutex_ alone
    std::atomic<bool> pollingDone{false};
    PMBusReply reply{};
    int cycles = 0;
    int controlCalls = 0;
    // What went wrong, one list per thread, checked by the test after the threads have ended.
    std::vector<std::string> pollingProblems;
    std::vector<std::string> controlProblems;

    std::unique_lock<std::mutex> controlLock() {
        return lockControlCalls ? std::unique_lock<std::mutex>(hostLock)
                                : std::unique_lock<std::mutex>();
    }
};

// One complete cycle: RefreshStatus, then a reply to each of the 24 requests; only the last one,
// which ends the cycle, is delivered under the host lock.
void runCycle(HostSide& host, unsigned char fill) {
    kolvu& device = *host.device;
    device.RefreshStatus();
    for (const kolvu_poll::PollStep& step : kolvu_poll::pollStepTable) {
        host.reply.length = static_cast<std::uint16_t>(step.capacity * 2);
        std::memset(host.reply.info, fill, step.capacity);
        device.reply_ = &host.reply;
        if (step.hasNext) {
            if (device.process_payload() != 1)
                host.pollingProblems.push_back("a reply ended the cycle early");
        } else {
            std::lock_guard<std::mutex> lock(host.hostLock);
            if (device.process_payload() != 0)
                host.pollingProblems.push_back("the last reply did not end the cycle");
        }
    }
    ++host.cycles;
}

void loadFromCache(HostSide& host, unsigned char fill) {
    std::vector<unsigned char> image(sizeof(kolvu_Data_t), fill);
    std::lock_guard<std::mutex> lock(host.hostLock);
    if (!host.device->LoadFromCache(image.data(), static_cast<int>(image.size())))
        host.pollingProblems.push_back("a whole cache image was refused");
}

// The polling thread: settings loads in settings-file and threshold-table mode, each followed by
// cycles whose alarm bytes change, and a cache load now and then.
void pollingThread(HostSide& host) {
    for (int round = 0; round < ROUNDS; ++round) {
        host.device->InitSetting(round % 2 == 0 ? settingsFileDocument() : thresholdDocument());
        for (int cycle = 0; cycle < CYCLES_PER_MODE; ++cycle)
            runCycle(host, static_cast<unsigned char>(cycle & 1));
        loadFromCache(host, static_cast<unsigned char>(round));
    }
    host.pollingDone = true;
}

// One pass of the control channel: the document as text (801), its address (803) and the host's
// own values written through that address.
void controlPass(HostSide& host, int i) {
    kolvu& device = *host.device;
    static thread_local std::vector<char> text(64 * 1024);
    {
        auto lock = host.controlLock();
        int outLen = 0;
        const int result = device.DeviceIoControl(IOCTL_JSON_TEXT, nullptr, 0, text.data(),
                                                  static_cast<int>(text.size()), outLen);
        lock = std::unique_lock<std::mutex>();
        Json::Value parsed;
        Json::Reader reader;
        if (result != 0 || !reader.parse(text.data(), text.data() + outLen, parsed) ||
            !(parsed.isObject() || parsed.isNull()))
            host.controlProblems.push_back("801 gave no document");
    }
    Json::Value* document = nullptr;
    {
        auto lock = host.controlLock();
        int outLen = 0;
        if (device.DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, &document, sizeof document,
                                   outLen) != 0 ||
            document != &device.jsonData_) {
            host.controlProblems.push_back("803 gave no address");
            return;
        }
    }
    {
        // The host's writes through the address: numbers only, as the end of a cycle reads them as
        // numbers in settings-file mode.
        std::lock_guard<std::mutex> lock(host.hostLock);
        (*document)["V1"] = 40.0 + (i % 16);
        (*document)["I1"] = 20 + (i % 12);
        if (i % 5 == 0)
            document->removeMember("V2");
        else
            (*document)["V2"] = i % 7;
    }
    host.controlCalls += 2;
}

// The control thread: passes over and over while the polling thread runs.
void controlThread(HostSide& host) {
    for (int i = 0; !host.pollingDone; ++i) controlPass(host, i);
}

class Concurrency : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The plug-in's diagnostic lines are not wanted here.
        static NullBuffer buffer;
        std::cout.rdbuf(&buffer);
        // A private working directory holding the settings file that settings-file mode reads.
        directory_ = std::make_unique<TempDir>("kolvu-concurrency", TempDir::Enter::yes);
        std::string ini = "[AI]\nV1=S0001001,Volt\nV2=S0002\nI1=S0103,Amp\n[ALARM]\n";
        for (std::size_t i = 0; i < alarmSignalTable.size(); i += 23)
            ini += alarmSignalTable[i].alarm_name + "=A" + std::to_string(i) + "\n";
        directory_->write("ini/kolvu.ini", ini);
    }
    static void TearDownTestSuite() { directory_.reset(); }

    static void expectClean(const HostSide& host) {
        std::printf("device %u: %d cycles, %d control calls\n", host.device->DataId(), host.cycles,
                    host.controlCalls);
        EXPECT_EQ(host.cycles, ROUNDS * CYCLES_PER_MODE);
        EXPECT_GT(host.controlCalls, 0);
        for (const std::string& problem : host.pollingProblems) ADD_FAILURE() << problem;
        for (const std::string& problem : host.controlProblems) ADD_FAILURE() << problem;
    }

    static std::unique_ptr<TempDir> directory_;
};

std::unique_ptr<TempDir> Concurrency::directory_;

// The rule above: ThreadSanitizer reports nothing.
TEST_F(Concurrency, ControlThreadBesideCyclesUnderTheHostRule) {
    HostSide host(21);
    std::thread control(controlThread, std::ref(host));
    std::thread polling(pollingThread, std::ref(host));
    polling.join();
    control.join();
    expectClean(host);
}

// Devices share nothing: two devices, each driven by a thread of its own without any lock, do
// not race with each other (the alarm table is built once before any device exists).
TEST_F(Concurrency, SeparateDevicesNeedNoLock) {
    HostSide first(31);
    HostSide second(32);
    // Each thread does everything for its own device: settings loads, cycles, control passes.
    const auto driveAlone = [](HostSide& host) {
        for (int round = 0; round < ROUNDS; ++round) {
            host.device->InitSetting(round % 2 == 0 ? settingsFileDocument() : thresholdDocument());
            for (int cycle = 0; cycle < CYCLES_PER_MODE; ++cycle) {
                runCycle(host, static_cast<unsigned char>(cycle & 1));
                controlPass(host, cycle);
            }
            loadFromCache(host, static_cast<unsigned char>(round));
        }
    };
    std::thread a(driveAlone, std::ref(first));
    std::thread b(driveAlone, std::ref(second));
    a.join();
    b.join();
    expectClean(first);
    expectClean(second);
}

// Run on request only: 801 and 803 without the host lock, guarded from the end of a cycle by
// jsonMutex_ alone. ThreadSanitizer then reports the accesses the device leaves unguarded.
TEST_F(Concurrency, DISABLED_ControlCallsWithJsonMutexOnly) {
    HostSide host(41);
    host.lockControlCalls = false;
    std::thread control(controlThread, std::ref(host));
    std::thread polling(pollingThread, std::ref(host));
    polling.join();
    control.join();
    expectClean(host);
}

}  // namespace
