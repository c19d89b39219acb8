/*
 * Tests the rule that decides whether an analog value is due for a report: it has left an absolute
 * or percent band around the last reported value, or the reporting period has run out. A report
 * first stores value and time in the signal's setting and then calls the host, so the tests look
 * at the returned flag, the setting and the device's call log. The builders switch on one test
 * each, which ties a result to its cause. Period cases are repeated until the clock stood still
 * around them.
 */
#include "settings/analog_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/device_fixture.h"

namespace {

using Setting = HVKVDevice::BAOSetting;

Setting absolute(float lastValue, float delta) {
    Setting s{};
    s.abs_enabled = true;
    s.abs_delta = delta;
    s.last_value = lastValue;
    return s;
}

Setting percent(float lastValue, float delta) {
    Setting s{};
    s.pct_enabled = true;
    s.pct_delta = delta;
    s.last_value = lastValue;
    return s;
}

Setting periodic(float minutes, std::uint32_t lastReportTime) {
    Setting s{};
    s.period_enabled = true;
    s.period_minutes = minutes;
    s.last_report_time = lastReportTime;
    return s;
}

std::uint32_t now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

class AnalogReport : public ::testing::Test {
  protected:
    AnalogReport() : device_(makeDevice()) {}

    standin::HostCallLog& log() { return standin::callLog(*device_); }
    std::map<std::string, Setting>& settings() { return device_->baoSettings_; }

    bool run(float value, const std::string& signalId = "SIG",
             const std::string& templateId = "TPL") {
        // The rule takes the template before the signal, the reverse of run(); both are strings,
        // so a swap would still compile.
        return kolvu_settings::checkAnalogReport(settings(), templateId, signalId, value, *device_);
    }

    std::unique_ptr<kolvu> device_;
};

TEST_F(AnalogReport, NoSettingsForSignalOrTemplate) {
    EXPECT_FALSE(run(12.5f));
    // This setting would report 12.5 if it were used. The size check below shows that a failed
    // lookup adds no entry.
    settings()["OTHER"] = absolute(0.0f, 0.0f);
    EXPECT_FALSE(run(12.5f));
    EXPECT_EQ(settings().size(), 1u);
    EXPECT_TRUE(log().calls().empty());
}

TEST_F(AnalogReport, SignalInheritsACopyOfItsTemplate) {
    Setting templ = absolute(10.0f, 1.0f);
    templ.last_report_time = 1234;
    settings()["TPL"] = templ;

    // Tested with the template's last value: no report, but the copy stays.
    EXPECT_FALSE(run(10.5f));
    ASSERT_EQ(settings().count("SIG"), 1u);
    EXPECT_EQ(settings()["SIG"].last_report_time, 1234u);
    EXPECT_FLOAT_EQ(settings()["SIG"].last_value, 10.0f);

    // Later template changes stay with the template, and reports change only the signal's copy.
    settings()["TPL"].abs_delta = 100.0f;
    // 12 lies outside the copy's band of 9 to 11 but inside the -90 to 110 that the template now
    // allows, so a report proves the copy is in use.
    EXPECT_TRUE(run(12.0f));
    EXPECT_FLOAT_EQ(settings()["SIG"].last_value, 12.0f);
    EXPECT_FLOAT_EQ(settings()["TPL"].last_value, 10.0f);
    EXPECT_EQ(settings()["TPL"].last_report_time, 1234u);
    EXPECT_EQ(log().texts(), std::vector<std::string>{R"(CheckAOReport ["SIG",12.0])"});
}

TEST_F(AnalogReport, OwnSettingsWinOverTheTemplate) {
    settings()["TPL"] = absolute(0.0f, 0.0f);
    settings()["SIG"] = absolute(5.0f, 10.0f);
    EXPECT_FALSE(run(6.0f));
}

struct ChangeCase {
    Setting setting;
    float value;
    bool due;
};

void expectCases(const std::vector<ChangeCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A new device each time starts with an empty call log, so one call or none can be
        // expected for each case.
        auto device = makeDevice();
        device->baoSettings_["SIG"] = cases[i].setting;
        const bool reported = kolvu_settings::checkAnalogReport(device->baoSettings_, "TPL", "SIG",
                                                                cases[i].value, *device);
        EXPECT_EQ(reported, cases[i].due) << "case " << i;
        EXPECT_EQ(standin::callLog(*device).calls().size(), cases[i].due ? 1u : 0u) << "case " << i;
    }
}

TEST(AnalogReportChange, AbsoluteTest) {
    const float next5 = std::nextafter(5.0f, 6.0f);
    // The band is last_value ± abs_delta, and only a value beyond it is due. Comparisons with NaN
    // are false, so NaN on either side gives no report. In the last case no test is on, and even
    // the jump from 5 to 1000 is ignored.
    expectCases({
        {absolute(5.0f, 0.0f), 5.0f, false},
        {absolute(5.0f, 0.0f), next5, true},
        {absolute(5.0f, 0.0f), 4.999f, true},
        {absolute(10.0f, 1.0f), 11.0f, false},  // strict at both bounds
        {absolute(10.0f, 1.0f), 9.0f, false},
        {absolute(10.0f, 1.0f), 11.000001f, true},
        {absolute(10.0f, 1.0f), 8.999999f, true},
        // In float 0.1 + 0.2 rounds to exactly 0.3f; in double it stays below it.
        {absolute(0.1f, 0.2f), 0.3f, false},
        {absolute(5.0f, 0.0f), std::nanf(""), false},
        {absolute(std::nanf(""), 1.0f), 5.0f, false},
        {Setting{false, 0.0f, false, 0.0f, false, 0.0f, 0, 5.0f}, 1000.0f, false},
    });
}

TEST(AnalogReportChange, PercentTest) {
    // Here the band is a share of the last value: 100 with 10 percent gives 90 to 110. With a last
    // value of -10 the bounds cross, so even an unchanged -10 is due because it is above -11; NaN
    // still is not.
    expectCases({
        {percent(100.0f, 10.0f), 110.0f, false},
        {percent(100.0f, 10.0f), 90.0f, false},
        {percent(100.0f, 10.0f), 110.00001f, true},
        {percent(100.0f, 10.0f), 89.99999f, true},
        // Each step rounded to a float makes the upper bound exactly 3.63f; in double it is below.
        {percent(3.3f, 10.0f), 3.63f, false},
        // Last value 0: both bounds are 0, so every other value is a change.
        {percent(0.0f, 10.0f), 0.0f, false},
        {percent(0.0f, 10.0f), 1e-30f, true},
        {percent(0.0f, 10.0f), -1e-30f, true},
        // A negative last value puts the upper bound (-11) below the lower one (-9).
        {percent(-10.0f, 10.0f), -10.0f, true},
        {percent(-10.0f, 10.0f), 1e30f, true},
        {percent(-10.0f, 10.0f), -1e30f, true},
        {percent(-10.0f, 10.0f), std::nanf(""), false},
    });
}

struct PeriodRun {
    std::uint32_t current;  // the clock when the rule ran
    bool reported;
    std::uint32_t lastReportTime;
};

// One run of the rule on a period setting whose last report was `elapsed` seconds ago. Repeated
// when the second changed meanwhile, so that the rule and the test saw the same "now".
PeriodRun runPeriod(float minutes, std::uint32_t elapsed) {
    for (;;) {
        const std::uint32_t current = now();
        // Made anew in each attempt, since a discarded run may already have stored a new report
        // time.
        auto device = makeDevice();
        device->baoSettings_["SIG"] = periodic(minutes, current - elapsed);
        const bool reported =
            kolvu_settings::checkAnalogReport(device->baoSettings_, "TPL", "SIG", 7.0f, *device);
        if (now() == current) {
            return PeriodRun{current, reported, device->baoSettings_["SIG"].last_report_time};
        }
    }
}

TEST(AnalogReportPeriod, DueOnlyOnceThePeriodHasPassed) {
    // Due needs more than the period, not just as much: half a minute is 30 seconds, so 30 is too
    // early and 31 is due.
    const struct {
        float minutes;
        std::uint32_t elapsed;
        bool due;
    } cases[] = {
        {1.0f, 0, false},  {1.0f, 1, false},   {1.0f, 59, false},       {1.0f, 60, false},
        {1.0f, 61, true},  {2.0f, 119, false}, {2.0f, 120, false},      {2.0f, 121, true},
        {0.5f, 30, false}, {0.5f, 31, true},   {1440.0f, 86400, false}, {1440.0f, 86401, true},
        {0.0f, 0, false},  {0.0f, 1, true},
    };
    for (const auto& c : cases) {
        const PeriodRun run = runPeriod(c.minutes, c.elapsed);
        EXPECT_EQ(run.reported, c.due) << c.minutes << " min, " << c.elapsed << " s";
        if (run.reported) {
            EXPECT_EQ(run.lastReportTime, run.current);
        }
    }
}

TEST_F(AnalogReport, PeriodCountsFromTheEpochBeforeTheFirstReport) {
    settings()["SIG"] = periodic(1.0f, 0);
    // A report time of 0 makes the elapsed time the whole clock value, far beyond 60 seconds.
    EXPECT_TRUE(run(7.0f));
    EXPECT_GE(settings()["SIG"].last_report_time, now() - 1);
    EXPECT_FALSE(run(7.0f));  // just reported
}

TEST_F(AnalogReport, DuePeriodReportsNaNAndTheChangeTestsThenStayOff) {
    Setting s = periodic(1.0f, 0);
    s.abs_enabled = true;
    s.abs_delta = 1.0f;
    s.pct_enabled = true;
    s.pct_delta = 1.0f;
    s.last_value = 5.0f;
    settings()["SIG"] = s;
    EXPECT_TRUE(run(std::nanf("")));
    EXPECT_TRUE(std::isnan(settings()["SIG"].last_value));
    EXPECT_EQ(log().texts(), std::vector<std::string>{R"(CheckAOReport ["SIG","nan"])"});
    // The bounds are now NaN, so neither direction counts as a change, and the period started anew
    // with the report.
    EXPECT_FALSE(run(1000.0f));
    EXPECT_FALSE(run(-1000.0f));
}

TEST_F(AnalogReport, ValueAndTimeAreStoredBeforeTheHostCall) {
    settings()["SIG"] = absolute(5.0f, 0.0f);
    std::vector<Setting> seen;
    // Runs during the host call and copies the setting as it is at that moment.
    log().setObserver([&](const standin::HostCall&) { seen.push_back(settings()["SIG"]); });
    const std::uint32_t before = now();
    EXPECT_TRUE(run(6.5f));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].last_value, 6.5f);
    EXPECT_GE(seen[0].last_report_time, before);
    EXPECT_LE(seen[0].last_report_time, now());

    log().failAt("CheckAOReport", 1);
    EXPECT_THROW(run(8.0f), std::runtime_error);
    // The value stays stored although the call failed, so with a zero band the same 8 would not be
    // due again.
    EXPECT_FLOAT_EQ(settings()["SIG"].last_value, 8.0f);
}

}  // namespace
