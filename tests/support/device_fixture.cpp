/*
 * Builds replies from plain bytes and feeds them to a device through process_payload, singly or as
 * one full cycle with a reply per poll step.
 */
#include "support/device_fixture.h"

#include <cstring>

#include "device/poll_step_table.h"

void setReply(kolvu& device, PMBusReply& reply, const std::vector<unsigned char>& bytes,
              long length) {
    std::memset(&reply, 0, sizeof reply);
    // Bytes beyond the size of info are dropped; those not given stay zero.
    std::memcpy(reply.info, bytes.data(), std::min(bytes.size(), sizeof reply.info));
    reply.length = static_cast<std::uint16_t>(length < 0 ? bytes.size() * 2 : length);
    // The device keeps only the pointer, so reply must outlive its use.
    device.reply_ = &reply;
}

int DeviceTest::reply(const std::vector<unsigned char>& bytes, long length) {
    setReply(*device_, *reply_, bytes, length);
    return device_->process_payload();
}

int DeviceTest::runCycle(unsigned char fill) {
    device_->RefreshStatus();
    int result = -1;
    for (const kolvu_poll::PollStep& step : kolvu_poll::pollStepTable) {
        result = reply(std::vector<unsigned char>(step.capacity, fill));
    }
    return result;
}
