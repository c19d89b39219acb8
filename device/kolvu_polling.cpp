// The polling cycle: one bounded copy of the reply into its block and one request per reply.
#include <algorithm>
#include <cstring>

#include "device/kolvu.h"
#include "device/poll_step_table.h"

namespace {

void sendRequest(PMBusProtocol& device, const kolvu_poll::PollRequest& request) {
    device.HVKVDevice::SendDelayData(500);
    if (request.hasInfo) {
        device.write_pmbus_cmd(request.group, request.command, &request.info, 1);
    } else {
        device.write_pmbus_cmd(request.group, request.command);
    }
}

}  // namespace

int kolvu::RefreshStatus() {
    HVKSPDevice::RefreshStatus();
    step_ = kolvu_poll::FIRST_STEP;
    sendRequest(*this, kolvu_poll::firstPollRequest);
    return 1;
}

int kolvu::process_payload() {
    // Outside the cycle (before the first RefreshStatus, or after control codes 310 and 320)
    // replies are ignored.
    if (step_ < kolvu_poll::FIRST_STEP || step_ > kolvu_poll::LAST_STEP) return 1;
    const kolvu_poll::PollStep& step = kolvu_poll::pollStepTable[step_ - kolvu_poll::FIRST_STEP];
    const std::size_t count = std::min<std::size_t>(reply_->length / 2u, step.capacity);
    std::memcpy(reinterpret_cast<unsigned char*>(&data_) + step.offset, reply_->info, count);
    if (!step.hasNext) {
        // step_ stays at the last step until the next RefreshStatus.
        RoundDone();
        return 0;
    }
    step_ = step.step + 1;
    sendRequest(*this, step.next);
    return 1;
}
