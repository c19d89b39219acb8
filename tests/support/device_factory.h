#pragma once
// A kolvu device made as the host makes one: by the provider that get_providers() hands out.
#include <memory>

#include "device/kolvu.h"
#include "device/kolvu_provider.h"
#include "standin/host_call_log.h"

enum class CallRecording { on, off };

// With recording off the stand-in keeps no account of the device's host calls, which costs more
// than the plug-in's own work in programs that run many cycles.
inline std::unique_ptr<kolvu> makeDevice(CallRecording recording = CallRecording::on) {
    std::unique_ptr<kolvu> device(static_cast<kolvu*>(get_providers().at(0)->create()));
    if (recording == CallRecording::off) standin::callLog(*device).setRecording(false);
    return device;
}
