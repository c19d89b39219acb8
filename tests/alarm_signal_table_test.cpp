/*
 * Checks the table that ties each alarm name to one byte offset in the kolvu_Data_t record.
 * families() holds the expected row ranges and the bytes no row reads, and row() turns the 1-based
 * row numbers into table positions. Coverage follows from two tests together: offsets rise
 * strictly, so no byte is read twice, and the byte test wants each block byte either read or
 * listed as unread. The last tests take the names apart byte by byte, with indexPartLength()
 * measuring the index at the end.
 */
#include "alarms/alarm_signal_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "device/kolvu_data.h"

namespace {

// One alarm family: its name prefix, its rows (1-based, inclusive) and the record block it reads.
struct Family {
    const char* prefix;
    std::size_t firstRow;
    std::size_t lastRow;
    std::size_t blockOffset;
    std::size_t blockSize;
    // Byte positions in the block that no row reads: `fixed` ones, and in every repeated record
    // (from byte 2, `recordSize` bytes each) the positions `perRecord`.
    std::vector<std::size_t> fixed;
    // Zero stands for a block without repeated records, and perRecord is then not looked at.
    std::size_t recordSize;
    // Positions count from the start of a record: for 整流告警 the record at block byte 2 leaves bytes
    // 3 and 6 unread, the next one bytes 8 and 11.
    std::vector<std::size_t> perRecord;
};

// Expands to two initialisers, so one BLOCK entry fills blockOffset and blockSize in that order.
// Moving either field in Family breaks the list below.
#define BLOCK(member) offsetof(kolvu_Data_t, member), sizeof(kolvu_Data_t::member)

const std::vector<Family>& families() {
    // Must stay in table order, as the coverage test carries the expected first row from one
    // family to the next.
    static const std::vector<Family> all = {
        {"交流告警", 1, 11, BLOCK(ac_alarm), {0, 1, 6, 9, 12}, 0, {}},
        {"整流告警", 12, 131, BLOCK(rect_alarm), {0, 1}, 5, {1, 4}},
        {"直流告警", 132, 294, BLOCK(dc_alarm), {0, 2, 11, 146, 147, 149, 158, 166}, 0, {}},
        {"监控告警", 295, 306, BLOCK(mon_alarm), {0, 1}, 0, {}},
        {"租户告警", 307, 326, BLOCK(tenant_alarm), {0, 1}, 4, {2, 3}},
        {"配电告警", 327, 1130, BLOCK(unit_alarm), {0, 1}, 9, {6, 7, 8}},
        {"太阳能告警", 1131, 1150, BLOCK(solar_alarm), {0, 1}, 4, {1, 3}},
    };
    return all;
}

#undef BLOCK

const AlarmSignal& row(std::size_t number) {
    // Row 1 is element 0. Row 0 would wrap to the largest size_t, which at() rejects with an
    // exception.
    return alarmSignalTable.at(number - 1);
}

TEST(AlarmSignalTable, HasEveryRowOnceWithStrictlyRisingOffsets) {
    ASSERT_EQ(alarmSignalTable.size(), 1150u);
    EXPECT_EQ(ALARM_SIGNAL_COUNT, 1150u);

    std::set<std::string> names;
    for (const AlarmSignal& signal : alarmSignalTable)
        EXPECT_TRUE(names.insert(signal.alarm_name).second) << signal.alarm_name;

    EXPECT_EQ(alarmSignalTable.front().record_offset, 60);
    EXPECT_EQ(alarmSignalTable.back().record_offset, 6524);
    for (std::size_t i = 1; i < alarmSignalTable.size(); ++i)
        EXPECT_GT(alarmSignalTable[i].record_offset, alarmSignalTable[i - 1].record_offset)
            << "row " << i + 1;
}

TEST(AlarmSignalTable, FamiliesCoverTheirRowsAndReadOnlyTheirBlock) {
    std::size_t expectedFirst = 1;
    for (const Family& family : families()) {
        EXPECT_EQ(family.firstRow, expectedFirst) << family.prefix;
        expectedFirst = family.lastRow + 1;
        const std::string prefix = std::string(family.prefix) + "_";
        for (std::size_t n = family.firstRow; n <= family.lastRow; ++n) {
            const AlarmSignal& signal = row(n);
            EXPECT_EQ(signal.alarm_name.compare(0, prefix.size(), prefix), 0)
                << "row " << n << ": " << signal.alarm_name;
            EXPECT_GE(signal.record_offset, family.blockOffset) << "row " << n;
            EXPECT_LT(signal.record_offset, family.blockOffset + family.blockSize) << "row " << n;
        }
    }
    EXPECT_EQ(expectedFirst, 1151u);
}

// Within each block the rows read exactly the bytes that are not listed as unread, so no state
// byte is skipped and no padding byte is taken for an alarm.
TEST(AlarmSignalTable, ReadsEveryBlockByteExceptTheUnusedOnes) {
    std::set<std::size_t> read;
    for (const AlarmSignal& signal : alarmSignalTable) read.insert(signal.record_offset);

    std::size_t unreadTotal = 0;
    std::size_t blockTotal = 0;
    for (const Family& family : families()) {
        std::set<std::size_t> unread(family.fixed.begin(), family.fixed.end());
        if (family.recordSize != 0) {
            // Records begin after the two leading bytes. For 太阳能告警 start runs 2, 6, 10 and so on
            // up to 38, which adds ten times two unread bytes to the two fixed ones, 22 in all.
            for (std::size_t start = 2; start < family.blockSize; start += family.recordSize)
                for (std::size_t position : family.perRecord) unread.insert(start + position);
        }
        for (std::size_t position = 0; position < family.blockSize; ++position) {
            const std::size_t offset = family.blockOffset + position;
            // Both counts are 0 or 1 because they come from sets, so being unequal means that
            // exactly one holds: the byte is read, or it is listed as unread. Both or neither
            // fails.
            EXPECT_NE(read.count(offset), unread.count(position))
                << family.prefix << " block byte " << position << " (record offset " << offset
                << ")";
        }
        unreadTotal += unread.size();
        blockTotal += family.blockSize;
    }
    // The difference, 1695 - 545 = 1150, is the number of rows, one byte for each.
    EXPECT_EQ(blockTotal, 1695u);
    EXPECT_EQ(unreadTotal, 545u);
}

TEST(AlarmSignalTable, ListedRows) {
    struct Expected {
        std::size_t row;
        const char* name;
        std::uint16_t offset;
    };
    // Both ends of each family, plus rows where the stride shows. In 整流告警, row 15 starts the
    // second record at 750 + 5 = 755, and row 131 ends record 40 at 750 + 39 * 5 + 3 = 948.
    const Expected cases[] = {
        {1, "交流告警_交流线/相电压告警[1]", 60},
        {4, "交流告警_输入频率告警", 63},
        {11, "交流告警_交流输出电流告警[3]", 73},
        {12, "整流告警_模块故障告警[1]", 750},
        {13, "整流告警_模块通讯故障告警[1]", 752},
        {14, "整流告警_整流器未鉴权告警[1]", 753},
        {15, "整流告警_模块故障告警[2]", 755},
        {16, "整流告警_模块通讯故障告警[2]", 757},
        {17, "整流告警_整流器未鉴权告警[2]", 758},
        {131, "整流告警_整流器未鉴权告警[40]", 948},
        {132, "直流告警_直流电压告警", 1584},
        {141, "直流告警_直流负载回路断告警[1]", 1595},
        {274, "直流告警_直流负载回路断告警[134]", 1728},
        {275, "直流告警_电池下电告警", 1731},
        {291, "直流告警_SDU通讯断告警", 1750},
        {294, "直流告警_削峰容量不足告警", 1753},
        {295, "监控告警_输入干节点告警-1#", 2783},
        {306, "监控告警_输入干节点告警-12#", 2794},
        {307, "租户告警_租户一次下电告警[1]", 2899},
        {308, "租户告警_租户负载分路断告警[1]", 2900},
        {326, "租户告警_租户负载分路断告警[10]", 2936},
        {327, "配电告警_配电单元一次下电告警[1]", 5134},
        {328, "配电告警_配电单元断告警[1]", 5135},
        {329, "配电告警_配电单元过温告警[1]", 5136},
        {330, "配电告警_配电单元过流告警[1]", 5137},
        {331, "配电告警_配电单元故障告警[1]", 5138},
        {332, "配电告警_配电单元反接告警[1]", 5139},
        {333, "配电告警_配电单元一次下电告警[2]", 5143},
        {1130, "配电告警_配电单元反接告警[134]", 6336},
        {1131, "太阳能告警_太阳能模块故障告警[1]", 6486},
        {1149, "太阳能告警_太阳能模块故障告警[10]", 6522},
        {1150, "太阳能告警_太阳能模块通讯断告警[10]", 6524},
    };
    for (const Expected& expected : cases) {
        EXPECT_EQ(row(expected.row).alarm_name, expected.name) << "row " << expected.row;
        EXPECT_EQ(row(expected.row).record_offset, expected.offset) << "row " << expected.row;
    }
}

TEST(AlarmSignalTable, NameLengthsRunFrom31To50Bytes) {
    std::vector<std::size_t> shortest;
    std::vector<std::size_t> longest;
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n) {
        // Bytes, not characters: row 4 has 12 for the prefix, 1 for the underscore and 6 * 3 for
        // the text, 31 in all. Row 1150 has 15 + 1 + 30 and 4 for its index, 50.
        const std::size_t length = row(n).alarm_name.size();
        EXPECT_GE(length, 31u) << "row " << n;
        EXPECT_LE(length, 50u) << "row " << n;
        if (length == 31) shortest.push_back(n);
        if (length == 50) longest.push_back(n);
    }
    EXPECT_EQ(shortest, (std::vector<std::size_t>{4, 8, 132, 275, 284, 285, 289, 291}));
    EXPECT_EQ(longest, (std::vector<std::size_t>{1150}));
}

// Length of the index part that ends `name` ("[i]" or "-i#", i in decimal without a leading zero),
// or 0 when it has none.
std::size_t indexPartLength(const std::string& name) {
    if (name.empty()) return 0;
    const char close = name.back();
    const char open = close == ']' ? '[' : close == '#' ? '-' : '\0';
    if (open == '\0') return 0;
    // The last opening character counts. For a name ending in [134] start points at the bracket,
    // digits becomes 134 and the result is 5, both brackets included.
    const std::size_t start = name.rfind(open);
    if (start == std::string::npos) return 0;
    const std::string digits = name.substr(start + 1, name.size() - start - 2);
    if (digits.empty() || digits[0] == '0') return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    return name.size() - start;
}

// Prefix, "_", alarm text of three-byte UTF-8 characters (ASCII only for the "/" of rows 1 to 3 and
// the "SDU" of row 291), then an index part exactly where the alarm exists several times.
TEST(AlarmSignalTable, NamesHaveTheNameForm) {
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n) {
        const std::string& name = row(n).alarm_name;
        const Family* family = nullptr;
        for (const Family& f : families())
            if (n >= f.firstRow && n <= f.lastRow) family = &f;
        ASSERT_NE(family, nullptr);
        const std::string prefix = std::string(family->prefix) + "_";
        ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << "row " << n << ": " << name;

        const std::size_t index = indexPartLength(name);
        const bool dryContact = n >= 295 && n <= 306;
        if (index != 0) {
            EXPECT_EQ(name.back(), dryContact ? '#' : ']') << "row " << n << ": " << name;
        }

        // The prefix holds neither opening character, so the index part can't reach into it and
        // the length can't wrap below zero.
        const std::string text = name.substr(prefix.size(), name.size() - prefix.size() - index);
        ASSERT_FALSE(text.empty()) << "row " << n;
        std::string ascii;
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                ascii += text[i++];
                continue;
            }
            // A lead byte of the form 1110xxxx starts a three-byte character, as E4 in E4 BA A4
            // for 交. Stopping here keeps i on character boundaries.
            ASSERT_EQ(lead & 0xF0, 0xE0) << "row " << n << ": " << name;
            ASSERT_LE(i + 3, text.size()) << "row " << n;
            EXPECT_EQ(static_cast<unsigned char>(text[i + 1]) & 0xC0, 0x80) << "row " << n;
            EXPECT_EQ(static_cast<unsigned char>(text[i + 2]) & 0xC0, 0x80) << "row " << n;
            i += 3;
        }
        const char* expectedAscii = n <= 3 ? "/" : n == 291 ? "SDU" : "";
        EXPECT_EQ(ascii, expectedAscii) << "row " << n << ": " << name;
    }

    // Alarms that exist once carry no index part; the others all do.
    const std::size_t single[] = {4,   5,   6,   7,   8,   132, 275, 284, 285,
                                  286, 287, 288, 289, 290, 291, 292, 293, 294};
    for (std::size_t n = 1; n <= alarmSignalTable.size(); ++n) {
        const bool once = std::find(std::begin(single), std::end(single), n) != std::end(single);
        // Compared as two truth values, so an index on a single alarm fails just as a missing one
        // on a repeated alarm does.
        EXPECT_EQ(indexPartLength(row(n).alarm_name) == 0, once) << "row " << n;
    }
}

}  // namespace
