/*
 * Turns the JSON text of a scenario into typed steps, refusing anything it does not fully
 * understand. `readScenarioFile` loads the bytes, `parseScenario` parses them and reads the
 * top-level fields, and `readStep` picks a reader from `stepReaders` by the step's "do" member.
 * Each reader pulls its members through a `Fields` object, which notes the names asked for;
 * `finish` then rejects the leftovers, so it has to run after the last read. The checks here
 * report problems as `ScenarioError`, with a prefix that tells where in the scenario the problem
 * lies.
 */
#include "standin/runner/scenario.h"

#include <json/reader.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <set>

#include "host/pmbus_protocol.h"
#include "standin/host_call_log.h"
#include "standin/runner/power_system.h"

namespace standin::runner {

namespace {

// Buffers the host allocates for a step stay within this, so a typo cannot exhaust memory.
constexpr long long MAX_BUFFER = 16 * 1024 * 1024;
constexpr long long MAX_RULES = 1000000;
constexpr std::size_t MAX_SCENARIO_BYTES = 16 * 1024 * 1024;

// Reads the members of one JSON object, each at most once, and refuses members nobody asked for.
class Fields {
  public:
    // Keeps a reference, not a copy: the JSON value must outlive this object.
    Fields(const Json::Value& object, std::string where)
        : object_(object), where_(std::move(where)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ScenarioError(where_ + ": " + what);
    }

    // The name counts as used even when the member is absent, which does no harm because `finish`
    // looks only at members that exist.
    const Json::Value* find(const char* name) {
        used_.insert(name);
        return object_.find(name, name + std::char_traits<char>::length(name));
    }
    // Does not mark the name as used. A reader that tests a member with this must still fetch it
    // through `find` or one of the typed getters, or `finish` will call it unknown.
    bool has(const char* name) const { return object_.isMember(name); }

    // The members of an object inside this one, with messages that say where it is.
    Fields nested(const Json::Value& object, const std::string& what) const {
        // The nested object has its own set of used names, so it needs its own `finish`; the outer
        // one sees only the member that holds it.
        return Fields(object, where_ + ": " + what);
    }

    const Json::Value& required(const char* name) {
        const Json::Value* value = find(name);
        if (value == nullptr) fail(quoted(name) + " is missing");
        return *value;
    }

    // The fallback is returned as it is, without the range check, so a caller may pass one outside
    // `min` to `max`.
    long long integer(const char* name, long long fallback, long long min, long long max) {
        const Json::Value* value = find(name);
        if (value == nullptr) return fallback;
        return integerValue(*value, quoted(name), min, max);
    }

    long long integerValue(const Json::Value& value, const std::string& what, long long min,
                           long long max) const {
        // `isInt64` comes first because `asInt64` throws jsoncpp's own exception for a text or an
        // oversized number. A real with a whole value, such as 4.0, passes as an integer.
        if (!value.isInt64() || value.asInt64() < min || value.asInt64() > max) {
            fail(what + " must be an integer from " + std::to_string(min) + " to " +
                 std::to_string(max));
        }
        return value.asInt64();
    }

    double number(const char* name, double fallback) {
        const Json::Value* value = find(name);
        if (value == nullptr) return fallback;
        if (!value->isNumeric()) fail(quoted(name) + " must be a number");
        return value->asDouble();
    }

    bool boolean(const char* name, bool fallback) {
        const Json::Value* value = find(name);
        if (value == nullptr) return fallback;
        if (!value->isBool()) fail(quoted(name) + " must be true or false");
        return value->asBool();
    }

    std::string text(const char* name, const std::string& fallback) {
        const Json::Value* value = find(name);
        if (value == nullptr) return fallback;
        if (!value->isString()) fail(quoted(name) + " must be a text");
        return value->asString();
    }

    // The reference points into the parsed document, so it is valid only as long as that document
    // is.
    const Json::Value& object(const char* name) {
        const Json::Value& value = required(name);
        if (!value.isObject()) fail(quoted(name) + " must be an object");
        return value;
    }

    Bytes hex(const Json::Value& value, const std::string& what) const {
        if (!value.isString()) fail(what + " must be a hex text");
        const std::string text = value.asString();
        // Checked before the loop, which reads digits in pairs and relies on `text[i + 1]` being
        // there.
        if (text.size() % 2 != 0) fail(what + " has an odd number of hex digits");
        Bytes out;
        out.reserve(text.size() / 2);
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int high = digit(text[i]);
            const int low = digit(text[i + 1]);
            if (high < 0 || low < 0) fail(what + " holds a character that is no hex digit");
            // "1aF0" gives the two bytes 0x1a and 0xf0; an empty text gives no bytes and is
            // accepted.
            out.push_back(static_cast<unsigned char>(high * 16 + low));
        }
        return out;
    }

    // Duplicates need no check here: the parser has already refused them.
    void finish() const {
        for (const std::string& name : object_.getMemberNames()) {
            if (used_.count(name) == 0) fail("unknown field " + quoted(name));
        }
    }

    static std::string quoted(const std::string& name) { return "\"" + name + "\""; }

  private:
    static int digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const Json::Value& object_;
    std::string where_;
    std::set<std::string> used_;
};

// Taken from the reply structure itself, so the limit follows if the size of its buffer changes.
constexpr long long REPLY_CAPACITY = sizeof(PMBusReply::info);

// A reply as a hex text, or as an object with "hex" and an optional "length".
Reply readReply(Fields& fields, const Json::Value& value, const std::string& what) {
    Reply reply;
    if (value.isObject()) {
        Fields inner = fields.nested(value, what);
        reply.info = inner.hex(inner.required("hex"), "\"hex\"");
        // The length field counts hex digits, not bytes: three bytes give 6 by default. An
        // explicit "length" may disagree with the data, which lets a scenario play a reply whose
        // length field is wrong.
        reply.length = static_cast<unsigned>(
            inner.integer("length", static_cast<long long>(2 * reply.info.size()), 0, 0xFFFF));
        inner.finish();
    } else {
        reply.info = fields.hex(value, what);
        reply.length = static_cast<unsigned>(2 * reply.info.size());
    }
    if (static_cast<long long>(reply.info.size()) > REPLY_CAPACITY) {
        fields.fail(what + " holds more than " + std::to_string(REPLY_CAPACITY) + " bytes");
    }
    // Catches the computed lengths, which have not been through a range check; an explicit one is
    // already bounded.
    if (reply.length > 0xFFFF) fields.fail(what + " is longer than its length field can tell");
    return reply;
}

StepAction readInitSetting(Fields& fields) {
    InitSettingStep step;
    // Without a "document" member the step keeps its default, while an explicit null is copied
    // like any other value.
    if (const Json::Value* document = fields.find("document")) step.document = *document;
    return step;
}

StepAction readCycle(Fields& fields) {
    CycleStep step;
    // The range check makes the narrowing lossless.
    step.fill = static_cast<unsigned char>(fields.integer("fill", 0, 0, 255));
    if (fields.has("replies")) {
        const Json::Value& replies = fields.object("replies");
        for (const std::string& name : replies.getMemberNames()) {
            // A misspelt block name would otherwise leave its reply unused without a word.
            if (findBlock(name) == nullptr) {
                fields.fail("\"replies\" names " + Fields::quoted(name) +
                            ", which is no block of the record");
            }
            step.replies[name] = readReply(fields, replies[name], "the reply for " + name);
        }
    }
    return step;
}

// Here "hex" and "length" are members of the step itself, not of a nested reply object, but the
// default length follows the same rule of two per byte.
StepAction readReplyStep(Fields& fields) {
    ReplyStep step;
    step.reply.info = fields.hex(fields.required("hex"), "\"hex\"");
    if (static_cast<long long>(step.reply.info.size()) > REPLY_CAPACITY) {
        fields.fail("\"hex\" holds more than " + std::to_string(REPLY_CAPACITY) + " bytes");
    }
    step.reply.length = static_cast<unsigned>(
        fields.integer("length", static_cast<long long>(2 * step.reply.info.size()), 0, 0xFFFF));
    return step;
}

StepAction readIoctl(Fields& fields) {
    IoctlStep step;
    step.code = static_cast<int>(fields.integerValue(fields.required("code"), "\"code\"",
                                                     std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
    // Counts the members present, whatever they hold: "bodyNull": false beside "body" is refused
    // too.
    const int bodies = fields.has("body") + fields.has("bodyHex") + fields.has("bodyNull");
    if (bodies > 1) fields.fail("give at most one of \"body\", \"bodyHex\" and \"bodyNull\"");
    if (fields.has("body")) {
        const std::string body = fields.text("body", "");
        // Copies the UTF-8 bytes of the text, so a character outside ASCII adds more than one to
        // the default "inLen".
        step.body.assign(body.begin(), body.end());
    } else if (const Json::Value* hex = fields.find("bodyHex")) {
        step.body = fields.hex(*hex, "\"bodyHex\"");
    } else if (fields.has("bodyNull")) {
        // Leaving the member out already means a body that is not null, so false is refused rather
        // than ignored.
        if (!fields.boolean("bodyNull", false)) fields.fail("\"bodyNull\" can only be true");
        step.bodyNull = true;
    }
    if (static_cast<long long>(step.body.size()) > MAX_BUFFER) fields.fail("the body is too long");
    // May be negative or differ from the body's size, so that a scenario can pass odd lengths to
    // the device. With "bodyNull" there is no buffer to allocate, and the upper limit below does
    // not apply.
    step.inLen = static_cast<int>(fields.integer("inLen", static_cast<long long>(step.body.size()),
                                                 std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max()));
    // The host passes a buffer of at least inLen bytes (the body, then zeros).
    if (!step.bodyNull && step.inLen > MAX_BUFFER) fields.fail("\"inLen\" is too large");
    // Only the upper end is limited, since that is what costs memory; zero and negative capacities
    // are let through.
    step.outCap = static_cast<int>(
        fields.integer("outCap", 4096, std::numeric_limits<int>::min(), MAX_BUFFER));
    return step;
}

StepAction readSetJson(Fields& fields) {
    SetJsonStep step;
    step.values = fields.object("values");
    return step;
}

// The image comes in one of two forms: literal bytes in "hex", whose count becomes the length, or
// a fill byte with a length. For the second form only the two numbers are stored, and `filled`
// tells the forms apart.
StepAction readLoadFromCache(Fields& fields) {
    LoadFromCacheStep step;
    step.asString = fields.boolean("asString", false);
    if (const Json::Value* hex = fields.find("hex")) {
        if (fields.has("fill") || fields.has("length")) {
            fields.fail("give either \"hex\" or \"fill\" with \"length\"");
        }
        step.image = fields.hex(*hex, "\"hex\"");
        if (static_cast<long long>(step.image.size()) > MAX_BUFFER)
            fields.fail("the image is too long");
        // Fits an int because the size was checked against `MAX_BUFFER` just before.
        step.length = static_cast<int>(step.image.size());
    } else {
        // A negative length is accepted only when the image is not passed as a string, as a string
        // cannot have one.
        const auto fill = static_cast<unsigned char>(fields.integer("fill", 0, 0, 255));
        step.length = static_cast<int>(fields.integer(
            "length", 6533, step.asString ? 0 : std::numeric_limits<int>::min(), MAX_BUFFER));
        step.filled = true;
        step.fill = fill;
    }
    return step;
}

StepAction readGetValue(Fields& fields) {
    GetValueStep step;
    step.id = static_cast<unsigned>(
        fields.integer("id", 0, 0, std::numeric_limits<std::uint32_t>::max()));
    step.name = fields.text("name", "");
    // `age` is assigned only when the member is present, so an absent age stays distinct from an
    // age of 0.
    if (fields.has("age")) {
        const double age = fields.number("age", 0);
        // A time difference beyond a century is no clock a host would have.
        if (!(std::fabs(age) < 3.2e9)) fields.fail("\"age\" is out of range");
        step.age = age;
    }
    return step;
}

StepAction readBao(Fields& fields) {
    BaoStep step;
    // `text` would quietly fall back to an empty id, so the presence is tested first.
    if (!fields.has("id")) fields.fail("\"id\" is missing");
    step.id = fields.text("id", "");
    // Members left out of "setting" become false or 0, so a scenario names only what it needs.
    Fields setting = fields.nested(fields.object("setting"), "\"setting\"");
    HVKVDevice::BAOSetting& out = step.setting;
    out.abs_enabled = setting.boolean("abs_enabled", false);
    out.abs_delta = static_cast<float>(setting.number("abs_delta", 0));
    out.pct_enabled = setting.boolean("pct_enabled", false);
    out.pct_delta = static_cast<float>(setting.number("pct_delta", 0));
    out.period_enabled = setting.boolean("period_enabled", false);
    out.period_minutes = static_cast<float>(setting.number("period_minutes", 0));
    out.last_report_time = static_cast<std::uint32_t>(
        setting.integer("last_report_time", 0, 0, std::numeric_limits<std::uint32_t>::max()));
    out.last_value = static_cast<float>(setting.number("last_value", 0));
    // The caller's `finish` covers the step's own members only; without this line a typo inside
    // "setting" would go unnoticed.
    setting.finish();
    return step;
}

// Both maps are optional. Their keys are free names rather than known fields, so they are walked
// directly instead of through a nested `Fields`, and only the values are checked.
StepAction readHostMaps(Fields& fields) {
    HostMapsStep step;
    if (fields.has("level")) {
        const Json::Value& level = fields.object("level");
        for (const std::string& name : level.getMemberNames()) {
            step.level[name] = static_cast<int>(fields.integerValue(
                level[name], "\"level\" " + Fields::quoted(name), std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max()));
        }
    }
    if (fields.has("value")) {
        const Json::Value& value = fields.object("value");
        for (const std::string& name : value.getMemberNames()) {
            if (!value[name].isNumeric())
                fields.fail("\"value\" " + Fields::quoted(name) + " must be a number");
            // Narrows to float, so a value such as 0.1 is stored as the nearest float.
            step.value[name] = value[name].asFloat();
        }
    }
    return step;
}

StepAction readRules(Fields& fields) {
    RulesStep step;
    // Required, although the getter below has a fallback: a forgotten count is an error, not zero
    // rules.
    if (!fields.has("count")) fields.fail("\"count\" is missing");
    step.count = static_cast<int>(fields.integer("count", 0, 0, MAX_RULES));
    return step;
}

StepAction readFail(Fields& fields) {
    FailStep step;
    if (!fields.has("call")) fields.fail("\"call\" is missing");
    step.call = fields.text("call", "");
    const auto& names = standin::hostOperationNames();
    bool known = false;
    // `failAt` takes any name, so a typo would arm a failure that never comes. Checking against
    // the host's own list turns it into an error that shows the valid names.
    for (const std::string& name : names) known = known || name == step.call;
    if (!known) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        fields.fail(Fields::quoted(step.call) + " is no host operation the device calls (" + list +
                    ")");
    }
    // Counted from the moment the failure is armed, with 1 meaning the very next call. The lower
    // bound of 1 matches how `failAt` counts.
    step.at = static_cast<int>(fields.integer("at", 1, 1, std::numeric_limits<int>::max()));
    return step;
}

using StepReader = StepAction (*)(Fields&);

// A new kind of step needs an entry here to be accepted. "refresh" reads nothing, so `finish`
// refuses any member beside its "do". As the map is ordered, the error for an unknown step lists
// the known ones alphabetically.
const std::map<std::string, StepReader>& stepReaders() {
    static const std::map<std::string, StepReader> readers = {
        {"initSetting", readInitSetting},
        {"cycle", readCycle},
        {"refresh", [](Fields&) -> StepAction { return RefreshStep{}; }},
        {"reply", readReplyStep},
        {"ioctl", readIoctl},
        {"setJson", readSetJson},
        {"loadFromCache", readLoadFromCache},
        {"getValue", readGetValue},
        {"bao", readBao},
        {"hostMaps", readHostMaps},
        {"rules", readRules},
        {"fail", readFail},
    };
    return readers;
}

Step readStep(const Json::Value& value, std::size_t number) {
    const std::string where = "step " + std::to_string(number);
    // Has to come before the member lookup: jsoncpp throws its own exception when an array or a
    // text is asked for a member, and the program's main function catches only `ScenarioError`
    // here.
    if (!value.isObject()) throw ScenarioError(where + ": a step must be an object");
    if (!value.isMember("do")) throw ScenarioError(where + ": \"do\" is missing");
    const Json::Value& kind = value["do"];
    if (!kind.isString()) throw ScenarioError(where + ": \"do\" must be a text");
    const auto reader = stepReaders().find(kind.asString());
    if (reader == stepReaders().end()) {
        std::string list;
        for (const auto& known : stepReaders()) list += (list.empty() ? "" : ", ") + known.first;
        throw ScenarioError(where + ": unknown step \"" + kind.asString() + "\" (known: " + list +
                            ")");
    }
    // Later messages then begin like "step 3 (cycle): ".
    Fields fields(value, where + " (" + kind.asString() + ")");
    // Called only to mark "do" as used; otherwise `finish` would refuse it as unknown.
    fields.find("do");
    // The reader runs inside this initializer, so the names it asks for are noted before `finish`
    // compares them.
    Step step{number, kind.asString(), reader->second(fields)};
    fields.finish();
    return step;
}

}  // namespace

Scenario parseScenario(const std::string& text) {
    Json::CharReaderBuilder builder;
    // By default jsoncpp ignores text after the first value and lets the last of two equal keys
    // win. Both would hide a mistake in a scenario, so both are made errors.
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // `parse` returns false for ordinary syntax errors but throws for some others, such as nesting
    // beyond its stack limit. Both paths end in the same `ScenarioError`.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception& error) {
        errors = error.what();
    }
    if (!parsed) {
        // jsoncpp ends its messages with a line end, which is trimmed because the caller adds its
        // own.
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' '))
            errors.pop_back();
        throw ScenarioError("not valid JSON: " + errors);
    }
    if (!root.isObject()) throw ScenarioError("the scenario must be a JSON object");

    Scenario scenario;
    Fields fields(root, "the scenario");
    scenario.dataId = static_cast<unsigned>(
        fields.integer("dataId", 0, 0, std::numeric_limits<std::uint32_t>::max()));
    scenario.useControllerDb = fields.boolean("useControllerDb", false);
    const Json::Value& steps = fields.required("steps");
    if (!steps.isArray()) fields.fail("\"steps\" must be an array");
    // Done before the steps are read, so an unknown top-level field is reported ahead of errors
    // inside a step.
    fields.finish();
    scenario.steps.reserve(steps.size());
    for (Json::ArrayIndex i = 0; i < steps.size(); ++i) {
        // Steps are numbered from 1 in messages, while the array index starts at 0.
        scenario.steps.push_back(readStep(steps[i], i + 1));
    }
    return scenario;
}

Scenario readScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError("cannot be read");
    // Read in pieces up to one byte past the limit: a pipe has no size to ask for beforehand.
    std::string text;
    char piece[64 * 1024];
    // The last read usually comes up short and sets the fail bit although it delivered bytes. They
    // are therefore appended by `gcount` before the stream is tested again.
    while (in) {
        in.read(piece, sizeof piece);
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Tested after each piece, so an endless input is stopped soon after the limit instead of
        // filling memory. Exactly 16777216 bytes are still accepted.
        if (text.size() > MAX_SCENARIO_BYTES) {
            throw ScenarioError("is larger than the " + std::to_string(MAX_SCENARIO_BYTES >> 20) +
                                " MiB (" + std::to_string(MAX_SCENARIO_BYTES) +
                                " bytes) a scenario file may hold");
        }
    }
    // Reaching the end of the file sets the eof and fail bits, so only `bad` tells a real read
    // error from a normal end.
    if (in.bad()) throw ScenarioError("cannot be read");
    return parseScenario(text);
}

}  // namespace standin::runner
