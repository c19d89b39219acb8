/*
 * Drives one device through scenario steps and reports how each step ended. play() hands a step to
 * the run() overload for its type and turns an exception into fields of the step's end entry.
 * While the device works, its host calls come back through observe(), which reports them and
 * queues the requests among them. The cycle step takes requests from that queue, looks each up
 * with findBlock() and answers through deliver() and process_payload(). The queue is emptied after
 * each step, while the reply buffer and the device's state carry over to the next.
 */
#include "standin/runner/player.h"

#include <yaml-cpp/exceptions.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "standin/runner/power_system.h"

namespace standin::runner {

namespace {

// Ends a cycle whose device keeps returning nonzero; a polling cycle asks for 24 blocks, so 100
// leaves room for repeats.
constexpr int MAX_CYCLE_REPLIES = 100;
// With result 0 the answer to this code is the raw bytes of a Json::Value pointer, not the
// document itself.
constexpr int CODE_JSON_OBJECT = 803;

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

void setException(StepEnd& end, const char* type, const char* what) {
    end.set("exception", type);
    end.set("what", what);
}

}  // namespace

Player::Player(PMBusProtocol& device, Report& report)
    : device_(device), report_(report), reply_(std::make_unique<PMBusReply>()) {
    standin::HostCallLog& log = standin::callLog(device_);
    // Each call is reported as it is made and then dropped: a long scenario keeps nothing of it.
    log.setKeeping(false);
    // The observer captures this, so the device must outlive the player and the destructor has to
    // remove the observer.
    log.setObserver([this](const standin::HostCall& call) { observe(call); });
}

Player::~Player() {
    standin::HostCallLog& log = standin::callLog(device_);
    log.setObserver(nullptr);
    log.setKeeping(true);
}

void Player::observe(const standin::HostCall& call) {
    report_.call(call);
    if (call.name != "write_pmbus_cmd") return;
    const Json::Value& args = call.args;
    Request request;
    request.group = args[0].asUInt();
    request.command = args[1].asUInt();
    request.text = hexByte(request.group) + " " + hexByte(request.command);
    // Four arguments carry data and its length; with another count, info stays -1. For example
    // (0x40, 0x41, "01", 1) gives info 1, which findBlock() matches to ac_analog.
    if (args.size() == 4) {
        const Json::Value& data = args[2];
        const int length = args[3].asInt();
        if (data.isString() && data.asString().size() == 2 && length == 1) {
            request.info = std::stoi(data.asString(), nullptr, 16);
            request.text += " with the info byte " + hexByte(static_cast<unsigned>(request.info));
        } else {
            // Still queued, so that a cycle reports this request as unknown instead of finding no
            // request at all.
            request.wellFormed = false;
            request.text +=
                " with the data " + traceJson(data) + " of length " + std::to_string(length);
        }
    }
    pending_.push_back(request);
}

void Player::play(const Step& step) {
    report_.stepBegin(step);
    StepEnd end;
    // Exceptions leave the device as the host sees them: by type, most specific first.
    try {
        // Overload resolution picks run() by the step's type, so a new step type does not compile
        // until it has an overload.
        std::visit([&](const auto& action) { run(action, end); }, step.action);
    } catch (const std::out_of_range& error) {
        setException(end, "std::out_of_range", error.what());
    } catch (const Json::Exception& error) {
        setException(end, "Json::Exception", error.what());
    } catch (const boost::property_tree::ptree_error& error) {
        // ptree_error and YAML::Exception derive from std::runtime_error, so their handlers must
        // stay above that one or it would take them.
        setException(end, "boost::property_tree::ptree_error", error.what());
    } catch (const YAML::Exception& error) {
        setException(end, "YAML::Exception", error.what());
    } catch (const std::runtime_error& error) {
        setException(end, "std::runtime_error", error.what());
    } catch (const std::exception& error) {
        setException(end, "std::exception", error.what());
    } catch (...) {
        setException(end, "unknown", "");
    }
    // Fields set before an exception are kept: a cycle that throws while handling its third reply
    // ends with "replies" 3 beside the exception.
    report_.stepEnd(step, end);
    // Only a cycle answers requests; what other steps made the device send is not kept.
    pending_.clear();
}

void Player::deliver(const Bytes& info, unsigned length) {
    // The one buffer is reused, so zeroing it removes the previous reply and leaves zeros after a
    // short info. The info must fit reply_->info; the scenario reader checks this for replies
    // given there.
    std::memset(reply_.get(), 0, sizeof(PMBusReply));
    reply_->length = static_cast<std::uint16_t>(length);
    // An empty reply has no buffer to copy from (its data() may be null).
    if (!info.empty()) std::memcpy(reply_->info, info.data(), info.size());
    device_.reply_ = reply_.get();
}

void Player::run(const InitSettingStep& step, StepEnd& end) {
    end.set("result", device_.InitSetting(step.document));
}

// Answers one queued request per pass until process_payload() returns 0, which ends the cycle.
void Player::run(const CycleStep& step, StepEnd& end) {
    pending_.clear();
    // Set before the device is called, so the field is there even if RefreshStatus() throws; later
    // calls replace the value in place.
    end.set("replies", 0);
    device_.RefreshStatus();
    int replies = 0;
    bool haveResult = false;
    int result = 0;
    std::string error;
    // haveResult forces the first pass, as result starts at 0, the value that ends the loop.
    while (!haveResult || result != 0) {
        // Tested before answering: 100 replies are delivered, and an error comes only if the last
        // of them still returned nonzero.
        if (replies == MAX_CYCLE_REPLIES) {
            error =
                "the cycle did not end within " + std::to_string(MAX_CYCLE_REPLIES) + " replies";
            break;
        }
        if (pending_.empty()) {
            error = "the device sent no request to answer";
            break;
        }
        const Request request = pending_.front();
        pending_.pop_front();
        const PowerSystemBlock* block =
            request.wellFormed
                ? findBlock(static_cast<unsigned char>(request.group),
                            static_cast<unsigned char>(request.command), request.info)
                : nullptr;
        if (block == nullptr) {
            error = "the power system does not know the request " + request.text;
            break;
        }
        const auto reply = step.replies.find(block->name);
        if (reply != step.replies.end()) {
            deliver(reply->second.info, reply->second.length);
        } else {
            // A block without a reply in the step gets its full capacity in fill bytes. The length
            // counts two hex digits per byte, so ac_status with 6 bytes has length 12.
            deliver(Bytes(block->capacity, step.fill), static_cast<unsigned>(2 * block->capacity));
        }
        // Counted before process_payload(), so a reply that makes the device throw is included.
        end.set("replies", ++replies);
        result = device_.process_payload();
        haveResult = true;
    }
    // Both fields can appear: a nonzero result followed by an empty queue gives the last result
    // and an error.
    if (haveResult) end.set("result", result);
    if (!error.empty()) end.set("error", error);
}

void Player::run(const RefreshStep&, StepEnd& end) {
    end.set("result", device_.RefreshStatus());
}

// Delivers the reply whether or not the device asked for one; pending_ is not consulted.
void Player::run(const ReplyStep& step, StepEnd& end) {
    deliver(step.reply.info, step.reply.length);
    end.set("result", device_.process_payload());
}

void Player::run(const IoctlStep& step, StepEnd& end) {
    end.set("code", step.code);
    // A body buffer holds at least inLen bytes, so a device that reads all of them stays inside;
    // a null body is only a null pointer, whatever inLen says.
    Bytes body;
    if (!step.bodyNull) {
        body = step.body;
        if (step.inLen > 0 && static_cast<std::size_t>(step.inLen) > body.size())
            body.resize(static_cast<std::size_t>(step.inLen));
        // data() of an empty vector may be null, so one byte keeps an empty body distinct from a
        // null one.
        if (body.empty()) body.push_back(0);
    }
    std::vector<unsigned char> out(step.outCap > 0 ? step.outCap : 0, 0);
    unsigned char none = 0;
    // With a capacity of 0 or less the device still gets a non-null pointer, and outCap is passed
    // on unchanged.
    unsigned char* outData = out.empty() ? &none : out.data();
    int outLen = 0;
    const int result = device_.DeviceIoControl(step.code, step.bodyNull ? nullptr : body.data(),
                                               step.inLen, outData, step.outCap, outLen);
    end.set("result", result);
    end.set("outLen", outLen);
    // outLen is the device's own claim, so it is clamped to the buffer: with outCap 16, an outLen
    // of 20 shows 16 bytes and -1 shows none.
    const long shown = std::max(0L, std::min<long>(outLen, static_cast<long>(out.size())));
    end.set("out", standin::hex(outData, static_cast<std::size_t>(shown)));
    if (step.code == CODE_JSON_OBJECT && result == 0) {
        const Json::Value* document = nullptr;
        if (out.size() < sizeof document) {
            end.set("error", "the answer has no room for an address");
            return;
        }
        std::memcpy(&document, out.data(), sizeof document);
        if (document == nullptr) {
            end.set("error", "the answer holds a null address");
            return;
        }
        // Stores a copy, so later changes to the device's document do not alter this entry.
        end.set("document", *document);
    }
}

// Edits the device's own document through the pointer it hands out. Members named in the step are
// replaced whole, not merged, and others stay.
void Player::run(const SetJsonStep& step, StepEnd& end) {
    unsigned char out[sizeof(Json::Value*)] = {};
    int outLen = 0;
    const int result =
        device_.DeviceIoControl(CODE_JSON_OBJECT, nullptr, 0, out, sizeof out, outLen);
    Json::Value* document = nullptr;
    std::memcpy(&document, out, sizeof document);
    if (result != 0 || document == nullptr) {
        end.set("error",
                "control code 803 gave no document (result " + std::to_string(result) + ")");
        return;
    }
    for (const std::string& name : step.values.getMemberNames()) {
        (*document)[name] = step.values[name];
    }
}

void Player::run(const LoadFromCacheStep& step, StepEnd& end) {
    VDeviceInterface& device = device_;
    Bytes filled;
    // A negative length gives an empty buffer, yet the pointer overload below still receives the
    // negative number.
    if (step.filled)
        filled.assign(step.length > 0 ? static_cast<std::size_t>(step.length) : 0, step.fill);
    const Bytes& image = step.filled ? filled : step.image;
    bool result;
    if (step.asString) {
        result = device.LoadFromCache(std::string(image.begin(), image.end()));
    } else {
        static const unsigned char empty = 0;
        result = device.LoadFromCache(image.empty() ? &empty : image.data(), step.length);
    }
    end.set("result", result);
}

void Player::run(const GetValueStep& step, StepEnd&) {
    if (step.age) {
        // Sets the update time back by age seconds: 1.5 becomes 1500000 microseconds, and a
        // negative age puts it in the future.
        const auto age = boost::posix_time::microseconds(std::llround(*step.age * 1e6));
        device_.updateTime_ = boost::posix_time::second_clock::local_time() - age;
    }
    const VDeviceInterface& device = device_;
    device.Get_Value(step.id, step.name);
}

void Player::run(const BaoStep& step, StepEnd&) {
    device_.baoSettings_[step.id] = step.setting;
}

void Player::run(const HostMapsStep& step, StepEnd&) {
    for (const auto& level : step.level) device_.thresholdLevelMap_[level.first] = level.second;
    for (const auto& value : step.value) device_.thresholdValueMap_[value.first] = value.second;
}

void Player::run(const RulesStep& step, StepEnd&) {
    // Adds to the rules already there: two steps with count 3 add six.
    device_.ruleValues_.resize(device_.ruleValues_.size() + static_cast<std::size_t>(step.count));
}

void Player::run(const FailStep& step, StepEnd&) {
    // Only arms the failure; no device method is called in this step.
    standin::callLog(device_).failAt(step.call, step.at);
}

}  // namespace standin::runner
