// The JSON Lines trace.
#include <json/writer.h>

#include <sstream>

#include "standin/runner/report.h"
#include "standin/runner/utf8_repair.h"

namespace standin::runner {

// Holds a step's result fields and writes each event as one JSON object per line. Setting a name
// again replaces its value in place, so fields keep the order in which they were first set, and
// the step line repeats that order after "step". Calls and device output are written at once, so
// they stand before the line of the step that made them.
void StepEnd::set(const std::string& name, Json::Value value) {
    for (auto& field : fields_) {
        if (field.first == name) {
            field.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(name, std::move(value));
}

// A null pointer means the field was never set, which differs from a field set to JSON null.
const Json::Value* StepEnd::find(const std::string& name) const {
    for (const auto& field : fields_) {
        if (field.first == name) return &field.second;
    }
    return nullptr;
}

std::string traceJson(const Json::Value& value) {
    static const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        // The host's floats: 9 significant digits tell every float apart.
        builder["precision"] = 9;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    // The writer passes the bytes of texts through and writes everything else in ASCII, so
    // repairing what it wrote repairs exactly the texts (names of members too).
    return repairUtf8(out.str());
}

namespace {

// jsoncpp writes members in name order; a trace line keeps its own order ("call" before "args",
// "step" first), so lines are put together member by member.
std::string line(const std::vector<std::pair<std::string, const Json::Value*>>& members) {
    std::string out = "{";
    for (const auto& member : members) {
        // A length above 1 means a member already follows the brace.
        if (out.size() > 1) out += ',';
        out += traceJson(Json::Value(member.first));
        out += ':';
        out += traceJson(*member.second);
    }
    out += '}';
    return out;
}

class Trace : public Report {
  public:
    explicit Trace(std::ostream& out) : Report(out) {}

    void call(const standin::HostCall& call) override {
        // Named because line() takes pointers, which must stay valid until it returns.
        const Json::Value name(call.name);
        writeLine(line({{"call", &name}, {"args", &call.args}}));
    }

    void stdoutLine(const std::string& text) override {
        const Json::Value value(text);
        writeLine(line({{"stdout", &value}}));
    }

    void stepEnd(const Step& step, const StepEnd& end) override {
        const Json::Value kind(step.kind);
        std::vector<std::pair<std::string, const Json::Value*>> members{{"step", &kind}};
        for (const auto& field : end.fields()) members.emplace_back(field.first, &field.second);
        writeLine(line(members));
    }
};

}  // namespace

std::unique_ptr<Report> makeTrace(std::ostream& out) {
    return std::make_unique<Trace>(out);
}

}  // namespace standin::runner
