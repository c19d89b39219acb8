#pragma once
// A scenario: the device settings the host makes right after create(), then the steps it plays.
// Reading a scenario checks all of it before anything runs, so a bad file is refused whole.
#include <json/value.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host/hvk_vdevice.h"

namespace standin::runner {

using Bytes = std::vector<unsigned char>;

// One decoded reply: its info bytes and the length field the device reads (two per info byte
// unless the scenario says otherwise).
struct Reply {
    Bytes info;
    unsigned length = 0;
};

struct InitSettingStep {
    Json::Value document;
};
struct CycleStep {
    std::map<std::string, Reply> replies;  // by block name
    unsigned char fill = 0;
};
struct RefreshStep {};
struct ReplyStep {
    Reply reply;
};
struct IoctlStep {
    int code = 0;
    bool bodyNull = false;  // a null body pointer; otherwise `body` (maybe empty) is passed
    Bytes body;
    int inLen = 0;
    int outCap = 4096;
};
struct SetJsonStep {
    Json::Value values;  // object
};
struct LoadFromCacheStep {
    // The image as the scenario gives it in hex; when `filled`, it is max(length, 0) bytes of
    // `fill` instead, made only when the step runs.
    Bytes image;
    bool filled = false;
    unsigned char fill = 0;
    int length = 0;  // the length passed with the image
    bool asString = false;
};
struct GetValueStep {
    unsigned id = 0;
    std::string name;
    std::optional<double> age;  // seconds
};
struct BaoStep {
    std::string id;
    HVKVDevice::BAOSetting setting{};
};
struct HostMapsStep {
    std::map<std::string, int> level;
    std::map<std::string, float> value;
};
struct RulesStep {
    int count = 0;
};
struct FailStep {
    std::string call;
    int at = 1;
};

using StepAction =
    std::variant<InitSettingStep, CycleStep, RefreshStep, ReplyStep, IoctlStep, SetJsonStep,
                 LoadFromCacheStep, GetValueStep, BaoStep, HostMapsStep, RulesStep, FailStep>;

struct Step {
    std::size_t number;  // 1 for the first step
    std::string kind;    // the step's "do"
    StepAction action;
};

struct Scenario {
    unsigned dataId = 0;
    bool useControllerDb = false;
    std::vector<Step> steps;
};

// A scenario that cannot be played; the text names the step and what is wrong with it.
class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Scenario parseScenario(const std::string& text);
Scenario readScenarioFile(const std::string& path);

}  // namespace standin::runner
