/*
 * Checks where the device puts two values in its data record: InitSetting writes the id into the
 * first four bytes, and RoundDone the time from offset 6526.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/device_fixture.h"

namespace {

class DataRecordTest : public DeviceTest {};

TEST_F(DataRecordTest, DataIdIsStoredLittleEndian) {
    // 258 is 0x0102, so the low byte 2 comes first and a swapped order would show.
    device().dataId_ = 258;
    device().InitSetting(Json::Value());
    const unsigned char expected[4] = {2, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(record(), expected, 4));
}

TEST_F(DataRecordTest, UpdateTimeIsYearLowByteFirstThenFields) {
    device().RoundDone();
    const ttime stamp = get_ttime(device().updateTime_);
    const unsigned char* time = record() + 6526;
    EXPECT_EQ(time[0], stamp.year & 0xff);
    EXPECT_EQ(time[1], stamp.year >> 8);
    EXPECT_EQ(time[2], stamp.month);
    EXPECT_EQ(time[3], stamp.day);
    EXPECT_EQ(time[4], stamp.hour);
    EXPECT_EQ(time[5], stamp.minute);
    EXPECT_EQ(time[6], stamp.second);
    EXPECT_GE(stamp.month, 1);
    EXPECT_LE(stamp.month, 12);
}

}  // namespace
