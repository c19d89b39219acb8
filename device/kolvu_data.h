#pragma once
// The device's data record: what the power system reported in the last cycle, stamped with the
// cycle time. The same 6533 bytes are published, stored in the device history and taken back from
// a cache image, so offsets, widths and byte order are a format. Reply blocks hold the reply's info
// bytes as the protocol layer delivered them.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct kolvu_Data_t {
    std::uint32_t data_id;  // little-endian, the device's data id
    std::uint8_t ac_analog[48];
    std::uint8_t ac_status[6];
    std::uint8_t ac_alarm[16];
    std::uint8_t ac_param[26];
    std::uint8_t rect_analog[406];
    std::uint8_t rect_status[242];
    std::uint8_t rect_alarm[202];
    std::uint8_t dc_analog[633];
    std::uint8_t dc_alarm[171];
    std::uint8_t dc_param[142];
    std::uint8_t dc_ext_a7[413];
    std::uint8_t dc_ext_a8[393];
    std::uint8_t dc_ext_a9[36];
    std::uint8_t dc_ext_80[6];
    std::uint8_t mon_ext_a1[37];
    std::uint8_t mon_alarm[14];
    std::uint8_t tenant_analog[102];
    std::uint8_t tenant_alarm[42];
    std::uint8_t tenant_param[181];
    std::uint8_t unit_ext_a3[2012];
    std::uint8_t unit_alarm[1208];
    std::uint8_t solar_analog[102];
    std::uint8_t solar_status[42];
    std::uint8_t solar_alarm[42];
    std::uint8_t update_time[7];  // uint16 year (little-endian), month, day, hour, minute, second
};
#pragma pack(pop)

// The record's own multi-byte fields (data_id, the year) are stored in the machine's order, which
// is the record's little-endian order on every target the plug-in is built for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is little-endian");
static_assert(sizeof(kolvu_Data_t) == 6533, "the record is 6533 bytes");
static_assert(alignof(kolvu_Data_t) == 1, "the record is packed");
static_assert(offsetof(kolvu_Data_t, data_id) == 0, "data_id");
static_assert(offsetof(kolvu_Data_t, ac_analog) == 4, "ac_analog");
static_assert(offsetof(kolvu_Data_t, ac_status) == 52, "ac_status");
static_assert(offsetof(kolvu_Data_t, ac_alarm) == 58, "ac_alarm");
static_assert(offsetof(kolvu_Data_t, ac_param) == 74, "ac_param");
static_assert(offsetof(kolvu_Data_t, rect_analog) == 100, "rect_analog");
static_assert(offsetof(kolvu_Data_t, rect_status) == 506, "rect_status");
static_assert(offsetof(kolvu_Data_t, rect_alarm) == 748, "rect_alarm");
static_assert(offsetof(kolvu_Data_t, dc_analog) == 950, "dc_analog");
static_assert(offsetof(kolvu_Data_t, dc_alarm) == 1583, "dc_alarm");
static_assert(offsetof(kolvu_Data_t, dc_param) == 1754, "dc_param");
static_assert(offsetof(kolvu_Data_t, dc_ext_a7) == 1896, "dc_ext_a7");
static_assert(offsetof(kolvu_Data_t, dc_ext_a8) == 2309, "dc_ext_a8");
static_assert(offsetof(kolvu_Data_t, dc_ext_a9) == 2702, "dc_ext_a9");
static_assert(offsetof(kolvu_Data_t, dc_ext_80) == 2738, "dc_ext_80");
static_assert(offsetof(kolvu_Data_t, mon_ext_a1) == 2744, "mon_ext_a1");
static_assert(offsetof(kolvu_Data_t, mon_alarm) == 2781, "mon_alarm");
static_assert(offsetof(kolvu_Data_t, tenant_analog) == 2795, "tenant_analog");
static_assert(offsetof(kolvu_Data_t, tenant_alarm) == 2897, "tenant_alarm");
static_assert(offsetof(kolvu_Data_t, tenant_param) == 2939, "tenant_param");
static_assert(offsetof(kolvu_Data_t, unit_ext_a3) == 3120, "unit_ext_a3");
static_assert(offsetof(kolvu_Data_t, unit_alarm) == 5132, "unit_alarm");
static_assert(offsetof(kolvu_Data_t, solar_analog) == 6340, "solar_analog");
static_assert(offsetof(kolvu_Data_t, solar_status) == 6442, "solar_status");
static_assert(offsetof(kolvu_Data_t, solar_alarm) == 6484, "solar_alarm");
static_assert(offsetof(kolvu_Data_t, update_time) == 6526, "update_time");
