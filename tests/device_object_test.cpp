/*
 * Checks the device object from the outside: the order of its virtual functions, the state it
 * starts with, its independence from other devices, and how InitSetting and the default Get_Value
 * behave. The order is read from member-function pointers without calling anything. The other
 * tests build devices through makeDevice or a provider's create, and those about the host read the
 * device's call log, where a failure can also be planned in advance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

// Slot of a virtual member function in its class's table, from the Itanium C++ ABI's encoding of a
// pointer to a virtual member (the ARM variant keeps the offset in ptr and flags virtual in adj).
template <typename F>
long vtableSlot(F member) {
    struct Encoded {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    } encoded;
    // Stops the build where member-function pointers are not two words, as the decoding below
    // would then read the wrong bytes.
    static_assert(sizeof(F) == sizeof(Encoded), "Itanium member-function pointer");
    std::memcpy(&encoded, &member, sizeof encoded);
#if defined(__arm__) || defined(__aarch64__)
    return static_cast<long>(encoded.ptr / static_cast<std::ptrdiff_t>(sizeof(void*)));
#else
    // Here ptr is the byte offset plus 1, the 1 marking a virtual function. With 8-byte pointers
    // slot 5 is stored as 41, and (41 - 1) / 8 gives 5; on ARM the same slot is stored as 40.
    return static_cast<long>((encoded.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
#endif
}

// A virtual function added, removed or moved in the middle shifts the number of each one after it.
// A caller built against the old order would then call the wrong function, so changes to the class
// have to keep these numbers.
TEST(DeviceTable, VirtualOperationsAreInTheHostsOrder) {
    // Slots 8 and 9 are the two destructor entries.
    EXPECT_EQ(vtableSlot(&kolvu::Get_Value), 0);
    // LoadFromCache is overloaded, so the cast selects which of the two functions the pointer
    // means.
    EXPECT_EQ(vtableSlot(static_cast<bool (kolvu::*)(const std::string&)>(&kolvu::LoadFromCache)),
              1);
    EXPECT_EQ(
        vtableSlot(static_cast<bool (kolvu::*)(const unsigned char*, int)>(&kolvu::LoadFromCache)),
        2);
    EXPECT_EQ(vtableSlot(&kolvu::DataId), 3);
    EXPECT_EQ(vtableSlot(&kolvu::DeviceType), 4);
    EXPECT_EQ(vtableSlot(&kolvu::DeviceIoControl), 5);
    EXPECT_EQ(vtableSlot(&kolvu::RoundDone), 6);
    EXPECT_EQ(vtableSlot(&kolvu::UseControllerDb), 7);
    EXPECT_EQ(vtableSlot(&kolvu::Reset), 10);
    EXPECT_EQ(vtableSlot(&kolvu::InitV), 11);
    EXPECT_EQ(vtableSlot(&kolvu::Init), 12);
    EXPECT_EQ(vtableSlot(&kolvu::InitSetting), 13);
    EXPECT_EQ(vtableSlot(&kolvu::IsSupportDevice), 14);
    EXPECT_EQ(vtableSlot(&kolvu::GetChildVDevice), 15);
    EXPECT_EQ(vtableSlot(&kolvu::GetAllChildVDevices), 16);
    EXPECT_EQ(vtableSlot(&kolvu::SendSP), 17);
    EXPECT_EQ(vtableSlot(&kolvu::SendDelayData), 18);
    EXPECT_EQ(vtableSlot(&kolvu::SendDoData), 19);
    EXPECT_EQ(vtableSlot(&kolvu::ReadDi), 20);
    EXPECT_EQ(vtableSlot(&kolvu::ReadAi), 21);
    EXPECT_EQ(vtableSlot(&kolvu::Get_SP_Value), 22);
    EXPECT_EQ(vtableSlot(&kolvu::RefreshStatus), 23);
    EXPECT_EQ(vtableSlot(&kolvu::process), 24);
    EXPECT_EQ(vtableSlot(&kolvu::IsProcessing), 25);
    EXPECT_EQ(vtableSlot(&kolvu::IsStalled), 26);
    EXPECT_EQ(vtableSlot(&kolvu::SendData), 27);
    EXPECT_EQ(vtableSlot(&kolvu::SendParityData), 28);
    EXPECT_EQ(vtableSlot(&kolvu::OpenPort), 29);
    EXPECT_EQ(vtableSlot(&kolvu::ClosePort), 30);
    EXPECT_EQ(vtableSlot(&kolvu::process_payload), 31);
    EXPECT_EQ(vtableSlot(&kolvu::process_error), 32);
    EXPECT_EQ(vtableSlot(&kolvu::RunCheckThreshold), 33);
    EXPECT_EQ(vtableSlot(&kolvu::GenJsonData), 34);
    EXPECT_EQ(vtableSlot(&kolvuProvider::create), 2);
}

TEST(DeviceObject, ANewDeviceHoldsItsDefaults) {
    auto device = makeDevice();
    EXPECT_EQ(device->DeviceType(), "kolvu");
    EXPECT_EQ(device->b_mode_, 1);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&device->data_);
    // Looks at raw bytes, so the whole record is covered whatever its fields are. The assertion
    // stops at the first bad byte instead of reporting thousands.
    for (std::size_t i = 0; i < sizeof(kolvu_Data_t); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_TRUE(device->alarmSignalIdMap_.empty());
    EXPECT_TRUE(device->aiSignalMap_.empty());
    EXPECT_TRUE(device->jsonData_.isNull());
    EXPECT_TRUE(device->jsonTime_.is_not_a_date_time());
    EXPECT_EQ(device->controlResult_, -1);
    EXPECT_EQ(device->baudRate_, 9600);
    EXPECT_EQ(device->portFlag_, 1);
    EXPECT_EQ(device->pmbusFlag_, 0x10);
    EXPECT_EQ(device->GetChildVDevice(0), nullptr);
    EXPECT_EQ(device->GetChildVDevice(7), nullptr);
    EXPECT_TRUE(device->GetAllChildVDevices().empty());
    // Building a device opens no port and sends nothing.
    EXPECT_TRUE(standin::callLog(*device).calls().empty());
}

TEST(DeviceObject, ProvidersAndDevicesAreIndependent) {
    auto first = get_providers();
    auto second = get_providers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].get(), second[0].get());

    // create() returns a base pointer that the caller has to delete, hence the unique_ptr. The
    // static_cast is unchecked and relies on this provider making kolvu objects.
    std::unique_ptr<kolvu> a(static_cast<kolvu*>(first[0]->create()));
    std::unique_ptr<kolvu> b(static_cast<kolvu*>(first[0]->create()));
    ASSERT_NE(a.get(), b.get());
    // A plain field, a map and the record are changed in one device, so state shared through any
    // of them would show in the other.
    a->b_mode_ = 5;
    a->alarmSignalIdMap_["x"] = "y";
    a->data_.ac_alarm[0] = 9;
    EXPECT_EQ(b->b_mode_, 1);
    EXPECT_TRUE(b->alarmSignalIdMap_.empty());
    EXPECT_EQ(b->data_.ac_alarm[0], 0);
    std::unique_ptr<kolvu> c(static_cast<kolvu*>(second[0]->create()));
    EXPECT_EQ(c->DeviceType(), "kolvu");
}

TEST(DeviceObject, InitSettingWritesDataIdEvenWhenTheLoadFails) {
    auto device = makeDevice();
    device->dataId_ = 77;
    // The first InitSetting of the host will throw. The id must be in the record already by then,
    // so it has to be stored before the host is called.
    standin::callLog(*device).failAt("InitSetting", 1);
    CoutCapture capture;
    EXPECT_THROW(device->InitSetting(Json::Value()), std::runtime_error);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed field.
    const std::uint32_t dataId = device->data_.data_id;  // copied out of the packed record
    EXPECT_EQ(dataId, 77u);
}

TEST(DeviceObject, InitSettingReturnsTheHostsResult) {
    auto device = makeDevice();
    CoutCapture capture;
    EXPECT_EQ(device->InitSetting(Json::Value()), 0);
    EXPECT_EQ(standin::callLog(*device).names().back(), "InitSetting");
}

TEST(DeviceObject, DefaultValueQueryAnswersNotReady) {
    auto device = makeDevice();
    const VDeviceInterface& base = *device;
    try {
        // The qualified name bypasses virtual dispatch, so the base's own body runs although the
        // object is a kolvu. The exception is caught by hand because its message is checked as
        // well.
        base.VDeviceInterface::Get_Value(1, "x");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "数据未就绪");
    }
}

}  // namespace
