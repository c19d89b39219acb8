/*
 * Runs checkThresholdMap against a device whose host calls are logged, and compares the calls with
 * exact expected text. A test fills map_ with entries and values_ with a JSON document, then
 * check() does one pass and returns the calls that pass made. The raised flag lives in the map
 * entry and is written back by the check, so successive checks in one test build on each other and
 * their order matters.
 */
#include "settings/threshold_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/device_fixture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

class ThresholdCheck : public ::testing::Test {
  protected:
    ThresholdCheck() : device_(makeDevice()) {}

    standin::HostCallLog& log() { return standin::callLog(*device_); }

    // One check of map_ against values_; the host calls it made.
    std::vector<std::string> check(bool upper) {
        // Leaves only this pass's calls in the result. A failure planned with failAt has to
        // survive this clear, since the failing-report test plans it before calling check().
        log().clear();
        kolvu_settings::checkThresholdMap(map_, upper, values_, *device_);
        return log().texts();
    }

    // The last constructor argument, 2 here, comes back as the first argument of the logged call,
    // and the "A-" id as the third.
    void addEntry(const std::string& name, float threshold, float recover, bool active = false) {
        map_[name] = ThresholdEntry("A-" + name, threshold, recover, active, 2);
    }
    bool active(const std::string& name) {
        // at() throws for a name that was never added, where operator[] would insert a default
        // entry and change the map under test.
        return std::get<threshold_field::active>(map_.at(name));
    }

    struct Step {
        double value;
        const char* call;  // the one CheckThresholdBool expected for the step
    };
    // Checks the entry "v" once per step with its value.
    void runSteps(bool upper, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            values_["v"] = step.value;
            EXPECT_EQ(check(upper), std::vector<std::string>{step.call}) << "value " << step.value;
        }
    }

    std::unique_ptr<kolvu> device_;
    ThresholdMap map_;
    Json::Value values_;
};

// Both limits are inclusive: 50.0 raises and 40.0 clears. The closing 45.0 lies between them like
// 40.5, yet stays clear because the flag was already down. Values are reported with float
// precision, hence 49.9000015 for 49.9.
TEST_F(ThresholdCheck, UpperEntryRaisesAtThresholdAndClearsAtRecovery) {
    addEntry("v", 50.0f, 40.0f);
    const std::vector<Step> steps = {
        {49.9, R"(CheckThresholdBool [2,"v","A-v","49.9000015","",false,1])"},
        {50.0, R"(CheckThresholdBool [2,"v","A-v","50","当前值50高于阈值:50",true,1])"},
        {55.5, R"(CheckThresholdBool [2,"v","A-v","55.5","当前值55.5高于阈值:50",true,1])"},
        // Below the threshold but above the recovery value: still raised, still naming 50.
        {40.5, R"(CheckThresholdBool [2,"v","A-v","40.5","当前值40.5高于阈值:50",true,1])"},
        {40.0, R"(CheckThresholdBool [2,"v","A-v","40","",false,1])"},
        {45.0, R"(CheckThresholdBool [2,"v","A-v","45","",false,1])"},
    };
    runSteps(true, steps);
}

// Mirror image of the upper case: at or below 10 raises, at or above 20 clears. 19.5 stays raised
// and 15.0 stays clear, though both lie between the limits.
TEST_F(ThresholdCheck, LowerEntryRaisesAtThresholdAndClearsAtRecovery) {
    addEntry("v", 10.0f, 20.0f);
    const std::vector<Step> steps = {
        {10.1, R"(CheckThresholdBool [2,"v","A-v","10.1000004","",false,1])"},
        {10.0, R"(CheckThresholdBool [2,"v","A-v","10","当前值10低于阈值:10",true,1])"},
        {-3.0, R"(CheckThresholdBool [2,"v","A-v","-3","当前值-3低于阈值:10",true,1])"},
        {19.5, R"(CheckThresholdBool [2,"v","A-v","19.5","当前值19.5低于阈值:10",true,1])"},
        {20.0, R"(CheckThresholdBool [2,"v","A-v","20","",false,1])"},
        {15.0, R"(CheckThresholdBool [2,"v","A-v","15","",false,1])"},
    };
    runSteps(false, steps);
}

// With the limits crossed, 55 meets both conditions: 55 >= 50 raises and 55 <= 60 clears. A pass
// makes only one transition, picked by the current flag, so even cycles raise and odd ones clear.
TEST_F(ThresholdCheck, RecoveryBeyondThresholdAlternatesOnASteadyValue) {
    addEntry("v", 50.0f, 60.0f);
    values_["v"] = 55;
    for (int cycle = 0; cycle < 4; ++cycle) {
        const bool raised = cycle % 2 == 0;
        check(true);
        EXPECT_EQ(active("v"), raised) << "cycle " << cycle;
        // Index 5, counted from zero, is the raised flag, which must agree with the state stored
        // in the map.
        EXPECT_EQ(log().calls().at(0).args[5].asBool(), raised);
    }
}

// Comparisons with NaN are false, so an entry keeps whichever state it had; one starts clear and
// one raised to show both. The entry is still reported, and the sign of the NaN shows in the text.
TEST_F(ThresholdCheck, NaNNeitherRaisesNorClears) {
    addEntry("down", 50.0f, 40.0f);
    addEntry("up", 50.0f, 40.0f, true);
    values_["down"] = std::nan("");
    values_["up"] = std::nan("");
    EXPECT_EQ(check(true),
              (std::vector<std::string>{
                  R"(CheckThresholdBool [2,"down","A-down","nan","",false,1])",
                  R"(CheckThresholdBool [2,"up","A-up","nan","当前值nan高于阈值:50",true,1])",
              }));
    // Drops the upper entries so that the lower pass reports only "low"; the leftover members of
    // values_ have no entry and cause no call.
    map_.clear();
    addEntry("low", 10.0f, 20.0f, true);
    values_["low"] = -std::nan("");
    EXPECT_EQ(check(false),
              std::vector<std::string>{
                  R"(CheckThresholdBool [2,"low","A-low","-nan","当前值-nan低于阈值:10",true,1])"});
}

// A NaN threshold cannot be reached even by 1e30, and a NaN recovery value cannot be met even by
// -1e30, so "stuck" stays raised.
TEST_F(ThresholdCheck, NaNLimitsNeverRaiseOrClear) {
    addEntry("never", kNaN, 40.0f);
    addEntry("stuck", 50.0f, kNaN, true);
    values_["never"] = 1e30;
    values_["stuck"] = -1e30;
    EXPECT_EQ(
        check(true),
        (std::vector<std::string>{
            R"(CheckThresholdBool [2,"never","A-never","1.00000002e+30","",false,1])",
            R"(CheckThresholdBool [2,"stuck","A-stuck","-1.00000002e+30","当前值-1.00000002e+30高于阈值:50",true,1])",
        }));
}

TEST_F(ThresholdCheck, InfinityRaisesAnUpperEntry) {
    addEntry("v", 3.2f, 0.1f);
    values_["v"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(
        check(true),
        std::vector<std::string>{
            R"(CheckThresholdBool [2,"v","A-v","inf","当前值inf高于阈值:3.20000005",true,1])"});
}

TEST_F(ThresholdCheck, OnlyNumericMembersAreChecked) {
    // Each would raise if it were read: the skipped ones keep their state untouched.
    addEntry("absent", 0.0f, -1.0f);
    addEntry("bool", 0.5f, 0.0f);
    addEntry("int", 55.0f, 40.0f);
    addEntry("null", 0.0f, -1.0f, true);
    // Read as 55, the text would fall under the recovery value 100 and clear the flag, so a flag
    // still raised shows it was skipped.
    addEntry("text", 0.0f, 100.0f, true);
    addEntry("uint", 4e9f, 1.0f);
    values_["bool"] = true;
    values_["int"] = 55;
    values_["null"] = Json::Value();
    values_["text"] = "55";
    // Too large for a signed 32-bit integer, but exactly representable as a float, so it equals
    // the threshold and raises.
    values_["uint"] = Json::UInt64(4000000000u);
    EXPECT_EQ(
        check(true),
        (std::vector<std::string>{
            R"(CheckThresholdBool [2,"int","A-int","55","当前值55高于阈值:55",true,1])",
            R"(CheckThresholdBool [2,"uint","A-uint","4e+09","当前值4e+09高于阈值:4e+09",true,1])",
        }));
    EXPECT_FALSE(active("absent"));
    EXPECT_FALSE(active("bool"));
    EXPECT_TRUE(active("null"));
    EXPECT_TRUE(active("text"));
    // The non-const operator[] of Json::Value would add a null member when looking up a missing
    // name.
    EXPECT_FALSE(values_.isMember("absent"));  // the check only reads the document
}

TEST_F(ThresholdCheck, NothingToCheck) {
    EXPECT_TRUE(check(true).empty());  // empty map, null document
    addEntry("v", 50.0f, 40.0f);
    EXPECT_TRUE(check(true).empty());  // null document
    // A lookup through the non-const operator[] would have turned the null document into an
    // object.
    EXPECT_TRUE(values_.isNull());
    values_["other"] = 70;
    EXPECT_TRUE(check(true).empty());
}

// Entries go in as b, a and come out as a, b. The second pass expects the same calls, so reporting
// doesn't depend on a change of state.
TEST_F(ThresholdCheck, EveryReadableEntryIsReportedEveryCycleInKeyOrder) {
    map_["b"] = ThresholdEntry("", 50.0f, 40.0f, false, 7);
    map_["a"] = ThresholdEntry("id-a", 50.0f, 40.0f, false, 0);
    values_["a"] = 1;
    values_["b"] = 2;
    const std::vector<std::string> expected = {
        R"(CheckThresholdBool [0,"a","id-a","1","",false,1])",
        R"(CheckThresholdBool [7,"b","","2","",false,1])",
    };
    EXPECT_EQ(check(true), expected);
    EXPECT_EQ(check(true), expected);
}

TEST_F(ThresholdCheck, FailingReportKeepsTheNewStateAndStopsTheWalk) {
    addEntry("a", 50.0f, 40.0f);
    addEntry("b", 50.0f, 40.0f);
    values_["a"] = 60;
    values_["b"] = 60;
    // Makes the first report throw. The failed call is still logged, "a" is already raised because
    // its flag is stored before the report, and "b" is never reached.
    log().failAt("CheckThresholdBool", 1);
    EXPECT_THROW(check(true), std::runtime_error);
    EXPECT_EQ(log().names(), std::vector<std::string>{"CheckThresholdBool"});
    EXPECT_TRUE(active("a"));
    EXPECT_FALSE(active("b"));
}

}  // namespace
