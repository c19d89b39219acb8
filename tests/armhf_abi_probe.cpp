// Prints what 803 answers with a 4-byte buffer and where the data record's fields lie, on the
// target it was built for; exits 0 when 803 wrote the 4-byte address of jsonData_ and nothing past
// it, the record is 6533 bytes and data_id is stored little-endian. scripts/cross-armhf.sh runs it
// under qemu-arm on the armhf build.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "device/kolvu.h"
#include "device/kolvu_control.h"
#include "device/kolvu_provider.h"

int main() {
    std::ostringstream discard;
    std::streambuf* saved = std::cout.rdbuf(discard.rdbuf());
    std::unique_ptr<kolvu> device(static_cast<kolvu*>(get_providers().at(0)->create()));
    unsigned char out[8];
    std::memset(out, 0xAA, sizeof out);
    int outLen = -1;
    const int result = device->DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, out, 4, outLen);
    device->dataId_ = 258;
    device->InitSetting(Json::Value());
    std::cout.rdbuf(saved);
    Json::Value* address = nullptr;
    std::memcpy(&address, out, sizeof address);
    std::printf("sizeof(void*) %zu, sizeof(int) %zu, sizeof(long) %zu\n", sizeof(void*),
                sizeof(int), sizeof(long));
    std::printf(
        "803 with outCap 4: result %d, outLen %d, bytes %02x %02x %02x %02x | %02x, "
        "address %s &jsonData_\n",
        result, outLen, out[0], out[1], out[2], out[3], out[4],
        address == &device->jsonData_ ? "==" : "!=");
    std::printf(
        "record: size %zu, align %zu, data_id %zu, ac_analog %zu, unit_ext_a3 %zu, "
        "unit_alarm %zu, solar_alarm %zu, update_time %zu\n",
        sizeof(kolvu_Data_t), alignof(kolvu_Data_t), offsetof(kolvu_Data_t, data_id),
        offsetof(kolvu_Data_t, ac_analog), offsetof(kolvu_Data_t, unit_ext_a3),
        offsetof(kolvu_Data_t, unit_alarm), offsetof(kolvu_Data_t, solar_alarm),
        offsetof(kolvu_Data_t, update_time));
    const unsigned char* record = reinterpret_cast<const unsigned char*>(&device->data_);
    std::printf("data_id 258 stored as %u %u %u %u\n", record[0], record[1], record[2], record[3]);
    return result == 0 && outLen == 4 && address == &device->jsonData_ && out[4] == 0xAA &&
                   sizeof(kolvu_Data_t) == 6533 && record[0] == 2 && record[1] == 1
               ? 0
               : 1;
}
