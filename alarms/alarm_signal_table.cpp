#include "alarms/alarm_signal_table.h"

#include <iterator>

namespace {

// How an alarm that exists several times is told apart: "[i]", or "-i#" for the input dry
// contacts. An alarm that exists once has no index part.
enum class IndexPart : std::uint8_t { None, Bracketed, DryContact };

// One name stem: the name text before the index, and where the state byte of index i lies
// (firstOffset + stride * (i - 1)). A stem marked withPrevious joins the group of the stem before
// it: a group's rows run index by index (module by module), all of its stems for index 1, then
// all for index 2, and so on.
struct AlarmStem {
    const char* text;
    IndexPart indexPart;
    std::uint16_t count;
    std::uint16_t firstOffset;
    std::uint16_t stride;
    bool withPrevious;
};

constexpr AlarmStem alarmStems[] = {
    {"交流告警_交流线/相电压告警", IndexPart::Bracketed, 3, 60, 1, false},
    {"交流告警_输入频率告警", IndexPart::None, 1, 63, 0, false},
    {"交流告警_交流输出空开断告警", IndexPart::None, 1, 65, 0, false},
    {"交流告警_交流防雷器异常告警", IndexPart::None, 1, 66, 0, false},
    {"交流告警_交流输入空开断告警", IndexPart::None, 1, 68, 0, false},
    {"交流告警_交流停电告警", IndexPart::None, 1, 69, 0, false},
    {"交流告警_交流输出电流告警", IndexPart::Bracketed, 3, 71, 1, false},
    {"整流告警_模块故障告警", IndexPart::Bracketed, 40, 750, 5, false},
    {"整流告警_模块通讯故障告警", IndexPart::Bracketed, 40, 752, 5, true},
    {"整流告警_整流器未鉴权告警", IndexPart::Bracketed, 40, 753, 5, true},
    {"直流告警_直流电压告警", IndexPart::None, 1, 1584, 0, false},
    {"直流告警_电池回路断告警", IndexPart::Bracketed, 8, 1586, 1, false},
    {"直流告警_直流负载回路断告警", IndexPart::Bracketed, 134, 1595, 1, false},
    {"直流告警_电池下电告警", IndexPart::None, 1, 1731, 0, false},
    {"直流告警_电池温度告警", IndexPart::Bracketed, 8, 1733, 1, false},
    {"直流告警_一次下电告警", IndexPart::None, 1, 1742, 0, false},
    {"直流告警_二次下电告警", IndexPart::None, 1, 1743, 0, false},
    {"直流告警_负载低温下电告警", IndexPart::None, 1, 1744, 0, false},
    {"直流告警_电池高温下电告警", IndexPart::None, 1, 1745, 0, false},
    {"直流告警_电池低温下电告警", IndexPart::None, 1, 1746, 0, false},
    {"直流告警_电池放电告警", IndexPart::None, 1, 1747, 0, false},
    {"直流告警_电池测试失败告警", IndexPart::None, 1, 1748, 0, false},
    {"直流告警_SDU通讯断告警", IndexPart::None, 1, 1750, 0, false},
    {"直流告警_电池充电过流告警", IndexPart::None, 1, 1751, 0, false},
    {"直流告警_削峰功能异常告警", IndexPart::None, 1, 1752, 0, false},
    {"直流告警_削峰容量不足告警", IndexPart::None, 1, 1753, 0, false},
    {"监控告警_输入干节点告警", IndexPart::DryContact, 12, 2783, 1, false},
    {"租户告警_租户一次下电告警", IndexPart::Bracketed, 10, 2899, 4, false},
    {"租户告警_租户负载分路断告警", IndexPart::Bracketed, 10, 2900, 4, true},
    {"配电告警_配电单元一次下电告警", IndexPart::Bracketed, 134, 5134, 9, false},
    {"配电告警_配电单元断告警", IndexPart::Bracketed, 134, 5135, 9, true},
    {"配电告警_配电单元过温告警", IndexPart::Bracketed, 134, 5136, 9, true},
    {"配电告警_配电单元过流告警", IndexPart::Bracketed, 134, 5137, 9, true},
    {"配电告警_配电单元故障告警", IndexPart::Bracketed, 134, 5138, 9, true},
    {"配电告警_配电单元反接告警", IndexPart::Bracketed, 134, 5139, 9, true},
    {"太阳能告警_太阳能模块故障告警", IndexPart::Bracketed, 10, 6486, 4, false},
    {"太阳能告警_太阳能模块通讯断告警", IndexPart::Bracketed, 10, 6488, 4, true},
};

constexpr std::size_t stemCount = std::size(alarmStems);

// End of the group that starts at stem `first`.
constexpr std::size_t groupEnd(std::size_t first) {
    std::size_t end = first + 1;
    while (end < stemCount && alarmStems[end].withPrevious) ++end;
    return end;
}

// The stems are checked while the plug-in is compiled, so a slip in the table above cannot ship:
// every stem of a group has the group's count, an index part exactly when it exists more than
// once, and the expansion gives ALARM_SIGNAL_COUNT rows whose offsets rise strictly.
constexpr bool stemsAreConsistent() {
    if (alarmStems[0].withPrevious) return false;
    for (std::size_t s = 0; s < stemCount; ++s) {
        const AlarmStem& stem = alarmStems[s];
        if (stem.count == 0) return false;
        if ((stem.count == 1) != (stem.indexPart == IndexPart::None)) return false;
        if (stem.withPrevious && stem.count != alarmStems[s - 1].count) return false;
    }
    return true;
}
static_assert(stemsAreConsistent(), "alarm stems: group counts and index parts");

constexpr bool expansionIsOrdered() {
    std::size_t rows = 0;
    int previous = -1;
    for (std::size_t first = 0; first < stemCount; first = groupEnd(first)) {
        for (int i = 0; i < alarmStems[first].count; ++i) {
            for (std::size_t s = first; s < groupEnd(first); ++s) {
                const int offset = alarmStems[s].firstOffset + alarmStems[s].stride * i;
                if (offset <= previous) return false;
                previous = offset;
                ++rows;
            }
        }
    }
    return rows == ALARM_SIGNAL_COUNT && previous <= UINT16_MAX;
}
static_assert(expansionIsOrdered(), "alarm stems: 1150 rows with strictly rising offsets");

std::string nameOf(const AlarmStem& stem, unsigned index) {
    std::string name(stem.text);
    switch (stem.indexPart) {
        case IndexPart::None:
            break;
        case IndexPart::Bracketed:
            name += '[';
            name += std::to_string(index);
            name += ']';
            break;
        case IndexPart::DryContact:
            name += '-';
            name += std::to_string(index);
            name += '#';
            break;
    }
    return name;
}

std::vector<AlarmSignal> expandStems() {
    std::vector<AlarmSignal> rows;
    rows.reserve(ALARM_SIGNAL_COUNT);
    for (std::size_t first = 0; first < stemCount; first = groupEnd(first)) {
        const std::size_t end = groupEnd(first);
        for (unsigned i = 1; i <= alarmStems[first].count; ++i) {
            for (std::size_t s = first; s < end; ++s) {
                const AlarmStem& stem = alarmStems[s];
                const auto offset =
                    static_cast<std::uint16_t>(stem.firstOffset + stem.stride * (i - 1));
                rows.push_back(AlarmSignal{nameOf(stem, i), offset});
            }
        }
    }
    return rows;
}

}  // namespace

const std::vector<AlarmSignal> alarmSignalTable = expandStems();
