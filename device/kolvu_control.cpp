// The control channel: the device answers 801 and 803 itself, checks the JSON body of the control
// requests 310 and 320, and hands those and every other code to the host base.
#include "device/kolvu_control.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "device/kolvu.h"
#include "settings/settings_mode.h"

namespace {

// Whether the inLen bytes at in are a JSON text whose root is an object or null. A body nested
// deeper than the JSON reader allows makes it throw rather than fail; that is just another body
// that does not parse.
bool isObjectBody(const void* in, int inLen) {
    static const char empty = '\0';
    const char* begin = in != nullptr ? static_cast<const char*>(in) : &empty;
    Json::Reader reader;
    Json::Value root;
    bool parsed = false;
    try {
        parsed = reader.parse(begin, begin + inLen, root, true);
    } catch (const Json::RuntimeError&) {
        return false;
    }
    return parsed && (root.isObject() || root.isNull());
}

// A null buffer has no room, whatever its stated capacity.
bool hasRoom(const void* out, int outCap, std::size_t needed) {
    return out != nullptr && outCap >= 0 && static_cast<std::size_t>(outCap) >= needed;
}

}  // namespace

int kolvu::DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                           int& outLen) {
    std::cout << "kolvu::DeviceIoControl " << code << std::endl;
    switch (code) {
        case IOCTL_SIGNAL_A:
        case IOCTL_SIGNAL_B: {
            // The cycle in progress stops here, whether or not the body is then accepted.
            step_ = code;
            controlResult_ = -1;
            HVKSPDevice::OpenPort();
            if ((in == nullptr && inLen != 0) || inLen < 0) return -1;
            const bool bodyChecked =
                code == IOCTL_SIGNAL_A || kolvu_settings::checksSignalBBody(b_mode_);
            if (bodyChecked && !isObjectBody(in, inLen)) return -1;
            return HVKVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
        }
        case IOCTL_JSON_TEXT:
        case IOCTL_JSON_OBJECT: {
            std::unique_lock<std::mutex> lock(jsonMutex_);
            if (updateTime_ != jsonTime_) {
                jsonTime_ = updateTime_;
                jsonData_["更新时间"] = kolvu_device::updateTimeText(data_.update_time);
            }
            if (code == IOCTL_JSON_TEXT) {
                const std::string text = Json::FastWriter().write(jsonData_);
                lock.unlock();
                outLen = static_cast<int>(text.size());
                if (!hasRoom(out, outCap, text.size())) return -1;
                std::memcpy(out, text.data(), text.size());
                return 0;
            }
            // What the host does through the address is its own matter: the lock ends here.
            lock.unlock();
            Json::Value* const document = &jsonData_;
            outLen = static_cast<int>(sizeof document);
            if (!hasRoom(out, outCap, sizeof document)) return -1;
            std::memcpy(out, &document, sizeof document);
            return 0;
        }
        default:
            static_assert(sizeof controlResult_ == 4, "the pre-fill is a 4-byte int");
            if (hasRoom(out, outCap, sizeof controlResult_)) {
                std::memcpy(out, &controlResult_, sizeof controlResult_);
                outLen = static_cast<int>(sizeof controlResult_);
            } else {
                outLen = 0;
            }
            return HVKVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
    }
}
