#include "alarms/alarm_evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "alarms/alarm_signal_table.h"
#include "support/counting/allocation_counter.h"
#include "support/cout_capture.h"
#include "support/device_fixture.h"
#include "support/temp_dir.h"

namespace {

const AlarmSignal& row(std::size_t number) {
    return alarmSignalTable.at(number - 1);
}

// One CheckThresholdBool call as the log holds it, reduced to what varies between reports.
struct Report {
    std::string id;
    std::string name;
    bool state;
    unsigned sequence;
    bool operator==(const Report& o) const {
        return id == o.id && name == o.name && state == o.state && sequence == o.sequence;
    }
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{" << r.id << ", " << r.name << ", " << r.state << ", " << r.sequence << "}";
}

class AlarmEvaluation : public DeviceTest {
  protected:
    // The alarm reports of the log, in order. Each must carry level 2 and its id and name twice.
    std::vector<Report> reports() {
        std::vector<Report> out;
        for (const standin::HostCall& call : log().calls()) {
            if (call.name != "CheckThresholdBool") continue;
            const Json::Value& a = call.args;
            EXPECT_EQ(a.size(), 7u) << call.text();
            EXPECT_EQ(a[0].asInt(), kolvu_alarms::ALARM_SIGNAL_LEVEL) << call.text();
            EXPECT_EQ(a[1], a[2]) << call.text();
            EXPECT_EQ(a[3], a[4]) << call.text();
            out.push_back({a[1].asString(), a[3].asString(), a[5].asBool(), a[6].asUInt()});
        }
        return out;
    }

    void map(std::size_t rowNumber, const std::string& id) {
        device().alarmSignalIdMap_[row(rowNumber).alarm_name] = id;
    }
    unsigned char& stateByte(std::size_t rowNumber) {
        return record()[row(rowNumber).record_offset];
    }

    // An end of cycle with its diagnostic lines kept out of the test output; returns them.
    std::vector<std::string> roundDone() {
        CoutCapture capture;
        device().RoundDone();
        return capture.lines();
    }
};

TEST_F(AlarmEvaluation, OnlySettingsFileAndAlarmIdentityModesReport) {
    map(1, "A1");
    map(1150, "A1150");
    stateByte(1) = 1;
    for (int mode : {5, 0, 2, -1, 259}) {
        log().clear();
        device().b_mode_ = mode;
        roundDone();
        EXPECT_TRUE(reports().empty()) << "mode " << mode;
        EXPECT_EQ(device().checkSeq_, 1) << "mode " << mode;
    }

    std::vector<Report> byMode[2];
    const int modes[2] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        log().clear();
        device().b_mode_ = modes[i];
        roundDone();
        byMode[i] = reports();
    }
    const std::vector<Report> expected = {{"A1", row(1).alarm_name, true, 1},
                                          {"A1150", row(1150).alarm_name, false, 2}};
    EXPECT_EQ(byMode[0], expected);
    EXPECT_EQ(byMode[1], expected);
}

TEST_F(AlarmEvaluation, SingleMappedAlarmIsOneReportBetweenPublishingAndTheBatch) {
    ASSERT_EQ(row(1150).alarm_name, "太阳能告警_太阳能模块通讯断告警[10]");
    ASSERT_EQ(row(1150).record_offset, 6524);
    device().alarmSignalIdMap_["太阳能告警_太阳能模块通讯断告警[10]"] = "X";
    record()[6524] = 0x80;

    const std::vector<std::string> lines = roundDone();

    EXPECT_EQ(reports(),
              (std::vector<Report>{{"X", "太阳能告警_太阳能模块通讯断告警[10]", true, 1}}));
    EXPECT_EQ(device().checkSeq_, 2);
    EXPECT_EQ(device().alarmSignalIdMap_.size(), 1u);
    // The evaluation writes no line of its own: only the end of cycle's batch size.
    EXPECT_EQ(lines, (std::vector<std::string>{"rvSize is 0"}));

    std::vector<std::string> names = log().names();
    names.erase(std::remove(names.begin(), names.end(), "get_ttime"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SendSP", "Reset", "CheckThresholdBool",
                                               "DoBatchCheckThreshold", "SaveDeviceHistory"}));
}

// The reports follow the table, not the map's byte order ("[10]" sorts before "[2]").
TEST_F(AlarmEvaluation, ReportsInTableOrderNotMapOrder) {
    ASSERT_EQ(row(142).alarm_name, "直流告警_直流负载回路断告警[2]");
    ASSERT_EQ(row(150).alarm_name, "直流告警_直流负载回路断告警[10]");
    map(150, "ten");
    map(142, "two");
    ASSERT_EQ(device().alarmSignalIdMap_.begin()->second, "ten");

    roundDone();

    EXPECT_EQ(reports(), (std::vector<Report>{{"two", row(142).alarm_name, false, 1},
                                              {"ten", row(150).alarm_name, false, 2}}));
}

TEST_F(AlarmEvaluation, AnyNonZeroStateByteIsActiveAndZeroIsStillReported) {
    const std::pair<std::size_t, unsigned char> cases[] = {
        {12, 1}, {295, 2}, {307, 0x7F}, {700, 0x80}, {1131, 0xFF}, {1140, 0},
    };
    std::vector<Report> expected;
    for (const auto& c : cases) {
        map(c.first, "id" + std::to_string(c.first));
        stateByte(c.first) = c.second;
        expected.push_back({"id" + std::to_string(c.first), row(c.first).alarm_name, c.second != 0,
                            static_cast<unsigned>(expected.size() + 1)});
    }

    roundDone();

    EXPECT_EQ(reports(), expected);
    EXPECT_EQ(device().checkSeq_, 1 + std::size(cases));
}

// Only an exact, non-empty mapping reports; the lookups add nothing to the map.
TEST_F(AlarmEvaluation, EmptyIdsAndNearMissKeysReportNothing) {
    for (const AlarmSignal& signal : alarmSignalTable)
        device().alarmSignalIdMap_[signal.alarm_name];
    const char* nearMisses[] = {
        "太阳能告警_太阳能模块通讯断告警[10] ",  // trailing blank
        " 直流告警_直流电压告警",                // leading blank
        "直流告警_直流负载回路断告警[01]",       // leading zero
        "直流告警_直流负载回路断告警［1］",      // full-width brackets
        "直流告警直流电压告警",                  // no "_"
        "监控告警_输入干节点告警[1]",            // dry contacts are "-1#"
        "直流告警_sdu通讯断告警",                // case differs
        "not an alarm",
    };
    for (const char* key : nearMisses) device().alarmSignalIdMap_[key] = "X";
    const auto before = device().alarmSignalIdMap_;
    std::memset(record(), 0xFF, sizeof(kolvu_Data_t));

    roundDone();

    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(device().checkSeq_, 1);
    EXPECT_EQ(device().alarmSignalIdMap_, before);

    device().alarmSignalIdMap_.clear();
    roundDone();
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(device().alarmSignalIdMap_.empty());
}

// Each row reads its own byte: an image whose unread bytes are all set and whose state bytes are
// all clear reports every alarm inactive.
TEST_F(AlarmEvaluation, CacheImageStatesComeFromTheRowsOwnBytes) {
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n) map(n, "id" + std::to_string(n));
    std::vector<unsigned char> image(sizeof(kolvu_Data_t), 0xFF);
    for (const AlarmSignal& signal : alarmSignalTable) image[signal.record_offset] = 0;

    CoutCapture quiet;
    ASSERT_TRUE(device().LoadFromCache(image.data(), static_cast<int>(image.size())));

    const std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), alarmSignalTable.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], (Report{"id" + std::to_string(i + 1), alarmSignalTable[i].alarm_name,
                                  false, static_cast<unsigned>(i + 1)}));
    }
    EXPECT_EQ(device().checkSeq_, 1151);
}

TEST_F(AlarmEvaluation, SequenceNumbersWrapAt16Bits) {
    map(1, "a");
    map(500, "b");
    map(1150, "c");
    device().checkSeq_ = 65534;

    device().RunCheckThreshold();

    EXPECT_EQ(reports(), (std::vector<Report>{{"a", row(1).alarm_name, false, 65534},
                                              {"b", row(500).alarm_name, false, 65535},
                                              {"c", row(1150).alarm_name, false, 0}}));
    EXPECT_EQ(device().checkSeq_, 1);
}

// A failing report ends the cycle's work: the number it took stays used, and neither the later
// rows nor the history are reached.
TEST_F(AlarmEvaluation, ThrowingReportStopsTheEvaluationAndTheEndOfCycle) {
    for (std::size_t n : {1, 2, 3, 4, 5}) map(n, "id" + std::to_string(n));
    log().failAt("CheckThresholdBool", 3);

    CoutCapture quiet;
    EXPECT_THROW(device().RoundDone(), std::runtime_error);

    const std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), 3u);  // the failing call is recorded before it throws
    EXPECT_EQ(got[1], (Report{"id2", row(2).alarm_name, false, 2}));
    EXPECT_EQ(got[2], (Report{"id3", row(3).alarm_name, false, 3}));
    EXPECT_EQ(device().checkSeq_, 4);
    const std::vector<std::string> names = log().names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "SaveDeviceHistory"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DoBatchCheckThreshold"), 0);
}

// The evaluation runs before the end of cycle takes jsonMutex_, and takes no lock of its own.
TEST_F(AlarmEvaluation, ReportsAreMadeWithoutTheDocumentLock) {
    map(1, "a");
    map(2, "b");
    std::vector<bool> lockFree;
    log().setObserver([&](const standin::HostCall& call) {
        if (call.name != "CheckThresholdBool") return;
        lockFree.push_back(std::async(std::launch::async, [this] {
                               if (!device().jsonMutex_.try_lock()) return false;
                               device().jsonMutex_.unlock();
                               return true;
                           }).get());
    });

    roundDone();

    EXPECT_EQ(lockFree, (std::vector<bool>{true, true}));
}

// With every alarm mapped and ids longer than any small-string buffer, a whole evaluation makes
// no heap allocation: the host gets the map's ids and the table's names themselves.
TEST_F(AlarmEvaluation, EvaluationAllocatesNothing) {
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n)
        map(n, "kolvu.alarm.identity." + std::to_string(n));
    log().setRecording(false);
    device().checkSeq_ = 1;

    const std::uint64_t before = allocation_counter::allocations();
    device().RunCheckThreshold();
    const std::uint64_t after = allocation_counter::allocations();

    EXPECT_EQ(after - before, 0u);
    EXPECT_EQ(device().checkSeq_, 1151);
}

// The alarm ids as a settings file gives them: the device reads "ini/kolvu.ini" from the working
// directory, so each test runs in a fresh temporary directory.
class SettingsFileAlarms : public AlarmEvaluation {
  protected:
    // Writes ini/kolvu.ini with one AI entry and the given ALARM lines, then loads it.
    void loadSettings(const std::vector<std::string>& alarmLines) {
        std::string ini = "[AI]\nvoltage=0101001001,电压\n[ALARM]\n";
        for (const std::string& line : alarmLines) ini += line + "\n";
        directory_.write("ini/kolvu.ini", ini);
        CoutCapture quiet;
        device().InitSetting(Json::Value());
        ASSERT_EQ(device().b_mode_, 1);
        log().clear();
    }

    TempDir directory_{"kolvu-alarms", TempDir::Enter::yes};
};

TEST_F(SettingsFileAlarms, EveryAlarmMappedInTheFileIsReportedInTableOrder) {
    std::vector<std::string> lines;
    // Written in reverse, so file order, map order and table order all differ.
    for (std::size_t n = alarmSignalTable.size(); n >= 1; --n)
        lines.push_back(row(n).alarm_name + "=" + std::to_string(90000 + n) + ",alarm " +
                        std::to_string(n));
    loadSettings(lines);
    ASSERT_EQ(device().alarmSignalIdMap_.size(), alarmSignalTable.size());
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n)
        stateByte(n) = static_cast<unsigned char>(n % 3 == 0 ? n % 251 + 1 : 0);

    roundDone();

    const std::vector<Report> got = reports();
    ASSERT_EQ(got.size(), alarmSignalTable.size());
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n) {
        EXPECT_EQ(got[n - 1], (Report{std::to_string(90000 + n), row(n).alarm_name, n % 3 == 0,
                                      static_cast<unsigned>(n)}));
    }
    EXPECT_EQ(device().checkSeq_, 1151);
}

TEST_F(SettingsFileAlarms, ValueWithoutAnIdBeforeTheCommaIsNotReported) {
    loadSettings(
        {row(1).alarm_name + "=,X", row(2).alarm_name + "=Y,second", row(3).alarm_name + "=Z"});
    stateByte(2) = 1;

    roundDone();

    EXPECT_EQ(reports(), (std::vector<Report>{{"Y", row(2).alarm_name, true, 1},
                                              {"Z", row(3).alarm_name, false, 2}}));
}

}  // namespace
