#pragma once
// The control codes the device knows, and the text form of the record's update time that the
// current-value document carries as its "更新时间" member.
#include <cstdint>
#include <string>

// Control requests: the body must be JSON; the host base carries them out.
constexpr int IOCTL_SIGNAL_A = 310;
constexpr int IOCTL_SIGNAL_B = 320;  // its body is not checked in settings-file mode
// Answered by the device: the current-value document as text, and the document's address.
constexpr int IOCTL_JSON_TEXT = 801;
constexpr int IOCTL_JSON_OBJECT = 803;

namespace kolvu_device {

// "year-month-day hour:minute:second" from the 7-byte update time (uint16 little-endian year,
// then one byte each), every field a plain decimal number without leading zeros: 2024-3-5 7:8:9.
inline std::string updateTimeText(const std::uint8_t (&updateTime)[7]) {
    const unsigned year = updateTime[0] | (static_cast<unsigned>(updateTime[1]) << 8);
    return std::to_string(year) + "-" + std::to_string(unsigned{updateTime[2]}) + "-" +
           std::to_string(unsigned{updateTime[3]}) + " " + std::to_string(unsigned{updateTime[4]}) +
           ":" + std::to_string(unsigned{updateTime[5]}) + ":" +
           std::to_string(unsigned{updateTime[6]});
}

}  // namespace kolvu_device
