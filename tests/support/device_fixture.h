#pragma once
// A kolvu device made through the provider as the host makes it, with its call log at hand and
// get_ttime recorded into it, plus helpers to deliver replies and run cycles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/kolvu.h"
#include "standin/host_call_log.h"
#include "support/device_factory.h"

// Points the device's reply_ at `reply` holding `bytes` with the length field `length`
// (twice the byte count unless given).
void setReply(kolvu& device, PMBusReply& reply, const std::vector<unsigned char>& bytes,
              long length = -1);

class DeviceTest : public ::testing::Test {
  protected:
    DeviceTest() : device_(makeDevice()), current_(*device_) {}

    kolvu& device() { return *device_; }
    standin::HostCallLog& log() { return standin::callLog(*device_); }
    // Delivers one reply and calls process_payload.
    int reply(const std::vector<unsigned char>& bytes, long length = -1);
    // RefreshStatus then 24 replies, each filling its whole block with `fill`; the last result.
    int runCycle(unsigned char fill = 0);
    const unsigned char* record() const {
        return reinterpret_cast<const unsigned char*>(&device_->data_);
    }
    unsigned char* record() { return reinterpret_cast<unsigned char*>(&device_->data_); }

    std::unique_ptr<kolvu> device_;
    standin::CurrentDevice current_;
    std::unique_ptr<PMBusReply> reply_ = std::make_unique<PMBusReply>();
};
