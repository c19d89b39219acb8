// Value queries: the device supports no variable, so every query ends with std::out_of_range
// whose text says why: data not ready yet, data out of date, or no such variable.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

namespace pt = boost::posix_time;

const std::string kNotReady = "数据未就绪";
const std::string kStale = "数据已超时";
const std::string kUnsupported = "不支持变量";

// The reason a query gives, through the host's view of the device.
std::string reasonOf(const VDeviceInterface& device, unsigned int id = 0,
                     const std::string& name = "") {
    try {
        device.Get_Value(id, name);
    } catch (const std::out_of_range& error) {
        return error.what();
    }
    ADD_FAILURE() << "Get_Value returned a value";
    return std::string();
}

class ValueQueryTest : public DeviceTest {
  protected:
    // The reason when the last cycle was `age` before the query; retried should the clock's
    // second change between setting updateTime_ and the query, which would add a second.
    std::string reasonAtAge(pt::time_duration age) {
        for (;;) {
            const pt::ptime before = pt::second_clock::local_time();
            device().updateTime_ = before - age;
            const std::string reason = reasonOf(device());
            if (pt::second_clock::local_time() == before) return reason;
        }
    }

    CoutCapture quiet_;
};

TEST_F(ValueQueryTest, NotReadyBeforeAnyCycleWhateverIsAsked) {
    EXPECT_EQ(reasonOf(device()), kNotReady);
    EXPECT_EQ(reasonOf(device(), 5156, "电压"), kNotReady);
    // Readiness comes first: a fresh time does not make the data ready.
    device().updateTime_ = pt::second_clock::local_time();
    EXPECT_EQ(reasonOf(device()), kNotReady);
}

TEST_F(ValueQueryTest, NoSuchVariableRightAfterACycleOrACacheLoad) {
    runCycle();
    EXPECT_EQ(reasonOf(device(), 1, "电压"), kUnsupported);

    std::unique_ptr<kolvu> restored = makeDevice();
    standin::CurrentDevice current(*restored);
    const std::vector<unsigned char> image(sizeof(kolvu_Data_t), 0);
    ASSERT_TRUE(restored->LoadFromCache(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(reasonOf(*restored), kUnsupported);
}

TEST_F(ValueQueryTest, DataOlderThanAMinuteIsStale) {
    runCycle();
    struct Case {
        pt::time_duration age;
        const std::string& reason;
    };
    const Case cases[] = {
        {pt::seconds(0), kUnsupported},
        {pt::seconds(60), kUnsupported},
        {pt::microseconds(60999999), kUnsupported},
        {pt::seconds(61), kStale},
        {pt::microseconds(61000001), kStale},
        {pt::hours(24 * 400), kStale},
        // The clock set back behind the last cycle.
        {pt::seconds(-1), kUnsupported},
        {pt::hours(-24), kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pt::to_simple_string(c.age));
        EXPECT_EQ(reasonAtAge(c.age), c.reason);
    }
}

TEST_F(ValueQueryTest, SpecialCycleTimes) {
    device().dataReady_ = true;
    struct Case {
        pt::special_values value;
        const std::string& reason;
    };
    const Case cases[] = {
        {pt::not_a_date_time, kStale},
        {pt::neg_infin, kStale},
        {pt::pos_infin, kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        device().updateTime_ = pt::ptime(c.value);
        EXPECT_EQ(reasonOf(device()), c.reason);
    }
}

}  // namespace
