/*
 * Runs RoundDone on a probe device with various settings and compares the host calls it made with
 * the expected ones. ProbeDevice fills jsonData_ from inside the hook, while the fixture's
 * observer notes during each host call whether jsonMutex_ was held. Settings, `fill` and a planned
 * failure must be in place before RoundDone, because the assertions read what that run left in the
 * call log, the document and the maps. One test covers templateIdOf alone, whose results reappear
 * as ids in the expected threshold calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "settings/template_id.h"
#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

// True when another thread can take `mutex` at this moment.
bool isFree(std::mutex& mutex) {
    // A thread may not call try_lock on a std::mutex it already holds, and the observer asks from
    // inside calls made under the lock, so the attempt runs on another thread. std::launch::async
    // is needed because a deferred task would run in get(), on the asking thread.
    return std::async(std::launch::async,
                      [&mutex] {
                          if (!mutex.try_lock()) return false;
                          mutex.unlock();
                          return true;
                      })
        .get();
}

// A kolvu whose GenJsonData hook fills the document the way a device's own hook would, and notes
// whether jsonMutex_ was free when it ran.
class ProbeDevice : public kolvu {
  public:
    void GenJsonData() override {
        ++genCalls;
        // One bad run is enough: once false, the flag stays false and later runs no longer probe.
        // It starts true, so it says something only when genCalls is above 0.
        lockFreeInGen = lockFreeInGen && isFree(jsonMutex_);
        // A test that sets no `fill` leaves the document as it was; calling an empty std::function
        // would throw std::bad_function_call.
        if (fill) fill(jsonData_);
    }

    int genCalls = 0;
    bool lockFreeInGen = true;
    std::function<void(Json::Value&)> fill;
};

// Ties the call log to the lock state: the observer appends one (name, held) pair to held_ per
// host call, and expectLockOnlyOverChecks judges the pairs after the run.
class SettingsModeChecks : public ::testing::Test {
  protected:
    SettingsModeChecks() {
        // Each host call notes whether the checks held jsonMutex_ while making it.
        log().setObserver([this](const standin::HostCall& call) {
            held_.emplace_back(call.name, !isFree(device_.jsonMutex_));
        });
    }

    standin::HostCallLog& log() { return standin::callLog(device_); }

    // The host calls whose name is `name`, as text.
    std::vector<std::string> callsNamed(const std::string& name) {
        std::vector<std::string> out;
        for (const standin::HostCall& call : log().calls())
            if (call.name == name) out.push_back(call.text());
        return out;
    }
    // Every call made with jsonMutex_ held is one of the checks' own, and every check call was.
    void expectLockOnlyOverChecks() {
        for (const auto& call : held_) {
            const bool check = call.first == "CheckThreshold" || call.first == "CheckAOReport" ||
                               call.first == "CheckThresholdBool";
            // Comparing for equality catches both errors: a check made without the lock and any
            // other host call made with it.
            EXPECT_EQ(call.second, check) << call.first;
        }
        EXPECT_TRUE(isFree(device_.jsonMutex_));
    }

    ProbeDevice device_;
    std::vector<std::pair<std::string, bool>> held_;
};

TEST(TemplateId, FourthAndNinthCharactersWherePresent) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABCDEFGHIJ", "ABC6EFGH1J"},
        {"ABCDEFGHI", "ABC6EFGH1"},
        {"ABCDEFGH", "ABC6EFGH"},
        {"ABCDE", "ABC6E"},
        {"ABCD", "ABC6"},
        {"ABC", "ABC"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kolvu_settings::templateIdOf(c.first), c.second);
}

TEST_F(SettingsModeChecks, NullDocumentGainsANullMemberPerSignalAndNothingIsChecked) {
    device_.aiSignalMap_["a"] = {"0001000000", "A"};
    device_.aiSignalMap_["b"] = {"0002000000", "B"};
    device_.aiSignalMap_["c"] = {"0003000000", "C"};
    // All three signal ids lead to this template: "0001000000" with 6 as its fourth and 1 as its
    // ninth character is "0006000010". The report rule would copy this entry under a signal's own
    // id, so a size still at 1 shows that it did not run.
    device_.baoSettings_["0006000010"] = HVKVDevice::BAOSetting{true, 0, false, 0, false, 0, 0, 0};
    device_.RoundDone();

    // Stops the test here on failure, because getMemberNames accepts only an object or null.
    ASSERT_TRUE(device_.jsonData_.isObject());
    EXPECT_EQ(device_.jsonData_.getMemberNames(), (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& name : device_.jsonData_.getMemberNames())
        EXPECT_TRUE(device_.jsonData_[name].isNull());
    EXPECT_TRUE(callsNamed("CheckThreshold").empty());
    EXPECT_TRUE(callsNamed("CheckAOReport").empty());
    EXPECT_EQ(device_.baoSettings_.size(), 1u);  // the report rule never ran
    EXPECT_EQ(device_.genCalls, 1);
}

TEST_F(SettingsModeChecks, SettingsFileModeChecksEachPresentSignalUnderTheLock) {
    // "b" has no report settings of its own: it takes a copy of its template's.
    device_.aiSignalMap_["a"] = {"0001000000", "电压"};
    // Its template id is "ABC6EFGH1J", the key of the second report setting below.
    device_.aiSignalMap_["b"] = {"ABCDEFGHIJ", "电流"};
    device_.aiSignalMap_["c"] = {"0003000000", "温度"};
    device_.baoSettings_["0001000000"] = HVKVDevice::BAOSetting{true, 0, false, 0, false, 0, 0, 0};
    device_.baoSettings_["ABC6EFGH1J"] = HVKVDevice::BAOSetting{true, 0, false, 0, false, 0, 0, 0};
    // "c" is left out on purpose: a signal without a value must cause neither check.
    device_.fill = [](Json::Value& values) {
        values["a"] = 12.5;
        values["b"] = 3;  // an integer is read as a float
    };
    CoutCapture out;
    device_.RoundDone();

    // Both kinds of check go into one list, so the comparison also fixes how they alternate:
    // threshold then report for "a", then the same for "b".
    std::vector<std::string> checks;
    for (const standin::HostCall& call : log().calls())
        if (call.name == "CheckThreshold" || call.name == "CheckAOReport")
            checks.push_back(call.text());
    // The threshold check receives the template id and the report check the signal's own id, as
    // the two calls for "b" show: ABC6EFGH1J, then ABCDEFGHIJ.
    EXPECT_EQ(checks, (std::vector<std::string>{
                          R"(CheckThreshold ["0006000010","电压",12.5,1])",
                          R"(CheckAOReport ["0001000000",12.5])",
                          R"(CheckThreshold ["ABC6EFGH1J","电流",3.0,1])",
                          R"(CheckAOReport ["ABCDEFGHIJ",3.0])",
                      }));
    // Must come before the lookup below, since operator[] would insert a missing entry and hide
    // that no copy was made.
    ASSERT_EQ(device_.baoSettings_.count("ABCDEFGHIJ"), 1u);
    EXPECT_FLOAT_EQ(device_.baoSettings_["ABCDEFGHIJ"].last_value, 3.0f);
    EXPECT_TRUE(device_.jsonData_["c"].isNull());
    EXPECT_EQ(log().names().back(), "SaveDeviceHistory");
    EXPECT_EQ(device_.genCalls, 1);
    EXPECT_TRUE(device_.lockFreeInGen);
    expectLockOnlyOverChecks();
}

TEST_F(SettingsModeChecks, TextMemberEndsTheCycleBeforeTheBatchWithTheLockReleased) {
    device_.aiSignalMap_["a"] = {"0001000000", "A"};
    device_.aiSignalMap_["b"] = {"0002000000", "B"};
    device_.aiSignalMap_["c"] = {"0003000000", "C"};
    // JsonCpp does not convert text to a float, even "12.5", so reading "b" throws. "a" has been
    // checked by then and "c" is not reached, which leaves exactly one threshold call.
    device_.fill = [](Json::Value& values) {
        values["a"] = 1.5;
        values["b"] = "12.5";
        values["c"] = 2.5;
    };
    CoutCapture out;
    EXPECT_THROW(device_.RoundDone(), Json::LogicError);

    EXPECT_EQ(callsNamed("CheckThreshold"),
              std::vector<std::string>{R"(CheckThreshold ["0006000010","A",1.5,1])"});
    EXPECT_TRUE(callsNamed("DoBatchCheckThreshold").empty());
    EXPECT_TRUE(callsNamed("SaveDeviceHistory").empty());
    EXPECT_TRUE(out.lines().empty());  // no "rvSize is" line
    EXPECT_TRUE(isFree(device_.jsonMutex_));
    // isFree asked from another thread; this takes the lock on the thread that ran RoundDone.
    std::unique_lock<std::mutex> lock(device_.jsonMutex_, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
}

// The host holds the document's address and may write it while it runs its threshold check: the
// report rule reads the member again afterwards.
TEST_F(SettingsModeChecks, ReportRuleReadsTheValueTheHostLeftAfterItsCheck) {
    const struct {
        const char* kind;
        std::function<void(Json::Value&)> hostWrites;
        std::vector<std::string> reports;  // CheckAOReport calls
        bool throws;                       // Json::Exception leaves RoundDone
        bool memberNullAfter;
    } cases[] = {
        {"another number",
         [](Json::Value& doc) { doc["a"] = 99; },
         {R"(CheckAOReport ["0001000000",99.0])"},
         false,
         false},
        {"a text", [](Json::Value& doc) { doc["a"] = "99"; }, {}, true, false},
        // The old member is gone with the old document: the lookup adds it again as null.
        {"a new document without the member",
         [](Json::Value& doc) {
             // Assigning over the document destroys its old members, so a reference to "a" kept
             // from before the host call would dangle. The fresh lookup yields null, which reads
             // as 0.0 and still differs from the last value of -1.
             Json::Value other(Json::objectValue);
             other["z"] = 1;
             doc = other;
         },
         {R"(CheckAOReport ["0001000000",0.0])"},
         false,
         true},
    };
    for (const auto& c : cases) {
        // A new device per case keeps the last reported value and the call log of one case out of
        // the next.
        ProbeDevice device;
        device.aiSignalMap_["a"] = {"0001000000", "A"};
        // Any change from -1 is reported.
        device.baoSettings_["0001000000"] =
            HVKVDevice::BAOSetting{true, 0, false, 0, false, 0, 0, -1};
        // Set directly, as this device has no `fill` to overwrite it. 53.5 differs from both 99
        // and 0, so a report made from the old value would show.
        device.jsonData_["a"] = 53.5;
        standin::HostCallLog& calls = standin::callLog(device);
        // The write happens inside the check call, while RoundDone already holds jsonMutex_;
        // locking it again here on the same thread would be undefined behaviour.
        calls.setObserver([&](const standin::HostCall& call) {
            if (call.name == "CheckThreshold") c.hostWrites(device.jsonData_);
        });
        CoutCapture out;
        if (c.throws)
            EXPECT_THROW(device.RoundDone(), Json::Exception) << c.kind;
        else
            EXPECT_NO_THROW(device.RoundDone()) << c.kind;

        std::vector<std::string> reports;
        for (const standin::HostCall& call : calls.calls()) {
            if (call.name == "CheckThreshold") {
                // The threshold check sees 53.5 in every case, because its argument was read
                // before the host wrote.
                EXPECT_EQ(call.text(), R"(CheckThreshold ["0006000010","A",53.5,1])") << c.kind;
            }
            if (call.name == "CheckAOReport") reports.push_back(call.text());
        }
        EXPECT_EQ(reports, c.reports) << c.kind;
        // In the text case the exception comes from the report rule's own read, so no host call
        // follows the threshold check.
        EXPECT_EQ(calls.names().back(), c.throws ? "CheckThreshold" : "SaveDeviceHistory")
            << c.kind;
        EXPECT_EQ(device.jsonData_["a"].isNull(), c.memberNullAfter) << c.kind;
        EXPECT_TRUE(isFree(device.jsonMutex_)) << c.kind;
    }
}

TEST_F(SettingsModeChecks, ThresholdTableModeChecksUpperMapsThenLowerMaps) {
    device_.b_mode_ = 5;
    // Names in reverse of the order the maps are checked in, so key order cannot pass for it.
    device_.upThresholdMap_["z"] = ThresholdEntry("up", 50.0f, 40.0f, false, 1);
    // The last field numbers the entries in the expected order of the maps, 1 to 4, and comes back
    // as the first argument of each call.
    device_.up2ThresholdMap_["y"] = ThresholdEntry("up2", 50.0f, 40.0f, false, 2);
    device_.lowThresholdMap_["x"] = ThresholdEntry("low", 50.0f, 60.0f, false, 3);
    device_.low2ThresholdMap_["w"] = ThresholdEntry("low2", 50.0f, 60.0f, false, 4);
    device_.fill = [](Json::Value& values) {
        // 50 lies exactly on the limit of all four entries, so the test also fixes that reaching a
        // limit counts as passing it, for upper and lower maps alike.
        for (const char* name : {"w", "x", "y", "z"}) values[name] = 50;
    };
    CoutCapture out;
    device_.RoundDone();

    EXPECT_EQ(callsNamed("CheckThresholdBool"),
              (std::vector<std::string>{
                  R"(CheckThresholdBool [1,"z","up","50","当前值50高于阈值:50",true,1])",
                  R"(CheckThresholdBool [2,"y","up2","50","当前值50高于阈值:50",true,1])",
                  R"(CheckThresholdBool [3,"x","low","50","当前值50低于阈值:50",true,1])",
                  R"(CheckThresholdBool [4,"w","low2","50","当前值50低于阈值:50",true,1])",
              }));
    // The entry was stored with false, so this shows that the new state is written back to the map
    // and not to a copy.
    EXPECT_TRUE(std::get<threshold_field::active>(device_.low2ThresholdMap_["w"]));
    EXPECT_EQ(device_.genCalls, 1);
    EXPECT_TRUE(device_.lockFreeInGen);
    expectLockOnlyOverChecks();
}

TEST_F(SettingsModeChecks, FailingCheckInThresholdTableModeReleasesTheLock) {
    device_.b_mode_ = 5;
    device_.upThresholdMap_["a"] = ThresholdEntry("up", 50.0f, 40.0f, false, 1);
    device_.lowThresholdMap_["a"] = ThresholdEntry("low", 50.0f, 60.0f, false, 1);
    // 1 is below both limits of 50, so the entry passing its limit is the one in the lower map.
    device_.fill = [](Json::Value& values) { values["a"] = 1; };
    // The planned failure is thrown while the lock is held, so RoundDone has to release jsonMutex_
    // as the exception unwinds.
    log().failAt("CheckThresholdBool", 1);
    CoutCapture out;
    EXPECT_THROW(device_.RoundDone(), std::runtime_error);
    EXPECT_EQ(callsNamed("CheckThresholdBool").size(), 1u);
    EXPECT_TRUE(callsNamed("DoBatchCheckThreshold").empty());
    EXPECT_TRUE(isFree(device_.jsonMutex_));
}

TEST_F(SettingsModeChecks, OnlySettingsFileAndThresholdTableModesRunTheHook) {
    const struct {
        int mode;
        int genCalls;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {-1, 0}};
    for (const auto& c : cases) {
        ProbeDevice device;
        device.b_mode_ = c.mode;
        // Each mode keeps only the other mode's settings, which its own check must not touch.
        device.aiSignalMap_["a"] = {"0001000000", "A"};
        // The value 1 is above this limit of 0, so a threshold table check run in the wrong mode
        // would show up as a host call.
        device.upThresholdMap_["a"] = ThresholdEntry("up", 0.0f, -1.0f, false, 1);
        device.jsonData_["a"] = 1;
        // Modes other than 1 and 5 keep both kinds of settings, so either check would be noticed
        // there.
        if (c.mode == 1) device.aiSignalMap_.clear();
        if (c.mode == 5) device.upThresholdMap_.clear();
        CoutCapture out;
        device.RoundDone();
        EXPECT_EQ(device.genCalls, c.genCalls) << "mode " << c.mode;
        EXPECT_TRUE(device.lockFreeInGen);
        for (const std::string& name : standin::callLog(device).names()) {
            EXPECT_TRUE(name != "CheckThreshold" && name != "CheckAOReport" &&
                        name != "CheckThresholdBool")
                << "mode " << c.mode << ": " << name;
        }
        EXPECT_TRUE(isFree(device.jsonMutex_));
        // The line is expected in all seven modes, including -1: a mode without checks still runs
        // the rest of the cycle.
        EXPECT_EQ(out.lines(), std::vector<std::string>{"rvSize is 0"});
    }
}

}  // namespace
