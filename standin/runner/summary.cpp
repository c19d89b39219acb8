// The readable summary: a line naming each step before it runs (so the plug-in's diagnostic
// lines follow the step that caused them), then what the host saw: per cycle what was published,
// stored and reported, per control request its answer. It reads the same host calls the trace
// writes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "standin/runner/report.h"

namespace standin::runner {

namespace {

// Turns the events of a run into text for a person. Output from the device is written as it
// arrives, while host calls are only collected until the step ends; stepEnd then combines them
// with the step's result fields into indented lines and empties the collection. So whatever is
// printed under a step covers the calls made since the previous step ended. The helpers ahead of
// the class shape single values, lists and counts, and the class decides which calls matter and
// how they are grouped.
constexpr std::size_t LISTED = 6;  // items listed by name before the rest are only counted
// An ioctl step with this code and result 0 has its output shown as text instead of hex.
constexpr int CODE_JSON_TEXT = 801;

// Strings come out bare, without JSON quotes or escapes; everything else is written as compact
// JSON, as in the trace.
std::string text(const Json::Value& value) {
    return value.isString() ? value.asString() : traceJson(value);
}

// A float as a person writes it: the fewest digits that still give the same float.
std::string readable(const Json::Value& value) {
    // Integers, strings and null need no search for digits and go through text().
    if (value.type() != Json::realValue) return text(value);
    const double number = value.asDouble();
    char out[32];
    // Nine significant digits are enough for any float, so the loop ends with a faithful text even
    // without the break. 0.1f stops at 6 digits as "0.1"; 16777216 needs 8, because 6 and 7 digits
    // read back as 16777200 and 16777220.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(out, sizeof out, "%.*g", digits, number);
        if (static_cast<float>(std::strtod(out, nullptr)) == static_cast<float>(number)) break;
    }
    return out;
}

// "a, b, c and 4 more"
std::string listed(const std::vector<std::string>& items) {
    // Ten items give the first six and " and 4 more"; exactly six give no suffix, and an empty
    // list gives an empty string.
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < LISTED; ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    if (items.size() > LISTED) out += " and " + std::to_string(items.size() - LISTED) + " more";
    return out;
}

// Only a count of 1 takes the singular, so zero reads "0 replies".
std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A report of the alarm evaluation passes the alarm id twice and the alarm name twice.
bool isAlarmReport(const Json::Value& args) {
    // The size is tested first so that the indexes that follow exist. The seven arguments are
    // level, id, id, name, name, state and sequence number; a CheckThresholdBool call without both
    // equal pairs is listed as a threshold report instead.
    return args.size() == 7 && args[1] == args[2] && args[3] == args[4];
}

// Reads two hex digits per byte, so "4f4b" becomes "OK". The bound i + 1 leaves out an unpaired
// last digit, and std::stoi throws on a pair that does not start with a hex digit.
std::string bytesOfHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// What a step asks for, in a few words.
std::string describe(const Step& step) {
    // Kinds without a branch below, such as a refresh, show just their number and "do" word.
    std::ostringstream out;
    out << "step " << step.number << ": " << step.kind;
    if (const auto* ioctl = std::get_if<IoctlStep>(&step.action)) {
        out << " " << ioctl->code;
    } else if (const auto* set = std::get_if<SetJsonStep>(&step.action)) {
        out << " " << listed(set->values.getMemberNames());
    } else if (const auto* cycle = std::get_if<CycleStep>(&step.action)) {
        std::vector<std::string> names;
        for (const auto& reply : cycle->replies) names.push_back(reply.first);
        if (!names.empty()) out << ", replies for " << listed(names);
    } else if (const auto* cache = std::get_if<LoadFromCacheStep>(&step.action)) {
        out << " of " << cache->length << " bytes";
    } else if (const auto* bao = std::get_if<BaoStep>(&step.action)) {
        out << " " << bao->id;
    } else if (const auto* maps = std::get_if<HostMapsStep>(&step.action)) {
        out << " " << plural(maps->level.size(), "level", "levels") << ", "
            << plural(maps->value.size(), "value", "values");
    } else if (const auto* rules = std::get_if<RulesStep>(&step.action)) {
        out << " " << rules->count;
    } else if (const auto* fail = std::get_if<FailStep>(&step.action)) {
        out << " " << fail->call << " at its call " << fail->at << " from now";
    }
    return out.str();
}

class Summary : public Report {
  public:
    // The header goes out during construction, so it precedes every step line.
    Summary(std::ostream& out, const std::string& header) : Report(out) { writeLine(header); }

    void stepBegin(const Step& step) override {
        // Counted at the start, so a step that ends in an exception is still included in the total
        // of finish().
        ++steps_;
        writeLine(describe(step));
    }

    // Keeps a copy, because the calls are read only when the step ends.
    void call(const standin::HostCall& call) override { calls_.push_back(call); }

    void stdoutLine(const std::string& line) override { writeLine(line); }

    void stepEnd(const Step& step, const StepEnd& end) override {
        std::vector<std::string> lines;
        const Json::Value* result = end.find("result");
        if (const auto* ioctl = std::get_if<IoctlStep>(&step.action)) {
            if (result) lines.push_back(ioctlAnswer(*ioctl, end));
        } else if (std::holds_alternative<CycleStep>(step.action)) {
            const Json::Value* replies = end.find("replies");
            std::string line = plural(replies ? replies->asUInt() : 0, "reply", "replies");
            if (result) {
                line += result->isInt() && result->asInt() == 0 ? ", cycle ended"
                                                                : ", last result " + text(*result);
            }
            lines.push_back(line);
        } else if (std::holds_alternative<LoadFromCacheStep>(step.action)) {
            if (result) lines.push_back(result->asBool() ? "image taken" : "image refused");
        } else if (result) {
            lines.push_back("result " + text(*result));
        }
        // A host call that threw did nothing the summary could claim, and neither did anything
        // after it: what the step did is told up to that call, and the call is named.
        const auto threw = std::find_if(calls_.begin(), calls_.end(),
                                        [](const standin::HostCall& call) { return call.threw; });
        endOfCycle(calls_.begin(), threw, lines);
        if (threw != calls_.end()) lines.push_back("host call " + threw->name + " threw");
        if (const Json::Value* exception = end.find("exception")) {
            lines.push_back("threw " + text(*exception) + ": " + text(*end.find("what")));
        }
        if (const Json::Value* error = end.find("error")) lines.push_back("error: " + text(*error));
        for (const std::string& line : lines) writeLine("    " + line);
        calls_.clear();
    }

    void finish() override { writeLine(plural(steps_, "step", "steps") + " played"); }

  private:
    // Needs "result" to be set, which stepEnd checks before calling. A decoded document is
    // preferred, then text, and otherwise the raw length and hex, which needs "outLen".
    std::string ioctlAnswer(const IoctlStep& ioctl, const StepEnd& end) const {
        const Json::Value& result = *end.find("result");
        std::string line = "result " + text(result);
        const Json::Value* document = end.find("document");
        const std::string out = end.find("out") ? end.find("out")->asString() : std::string();
        if (document) {
            line += ", the document " + traceJson(*document);
        } else if (ioctl.code == CODE_JSON_TEXT && result.isInt() && result.asInt() == 0) {
            std::string body = bytesOfHex(out);
            // The size is taken before the final newline is dropped: "4f4b0a" reads "3 bytes of
            // text: OK".
            line += ", " + std::to_string(body.size()) + " bytes of text: ";
            if (!body.empty() && body.back() == '\n') body.pop_back();
            line += body;
        } else {
            line += ", outLen " + text(*end.find("outLen"));
            if (!out.empty()) line += ", out " + out;
        }
        for (const auto& call : calls_) {
            if (call.name == "DeviceIoControl") line += " (passed to the host)";
        }
        return line;
    }

    using Calls = std::vector<standin::HostCall>::const_iterator;

    // What the end of a cycle (or of a cache load) did, from the host calls it made up to `end`.
    // What did not happen ("no record published") is told only of a step whose calls all
    // returned: after a call that threw, the step did not go on to do it.
    void endOfCycle(Calls begin, Calls end, std::vector<std::string>& lines) const {
        const bool whole = end == calls_.end();
        std::string time;
        bool published = false;
        bool stored = false;
        std::size_t alarmReports = 0;
        std::vector<std::string> active;
        std::vector<std::string> thresholds;
        std::vector<std::string> checks;
        std::vector<std::string> analog;
        std::string batch;
        for (Calls call = begin; call != end; ++call) {
            const Json::Value& args = call->args;
            const std::string& name = call->name;
            if (name == "get_ttime") {
                time = text(args[0]);
            } else if (name == "SendSP") {
                published = true;
            } else if (name == "SaveDeviceHistory") {
                stored = true;
            } else if (name == "DoBatchCheckThreshold") {
                batch = plural(args[0].asUInt(), "rule", "rules");
            } else if (name == "CheckThresholdBool" && isAlarmReport(args)) {
                ++alarmReports;
                if (args[5].asBool()) active.push_back(text(args[3]) + " (" + text(args[1]) + ")");
            } else if (name == "CheckThresholdBool") {
                thresholds.push_back(text(args[1]) + " " + text(args[3]) +
                                     (args[5].asBool() ? " raised" : " clear"));
            } else if (name == "CheckThreshold") {
                checks.push_back(text(args[1]) + " " + readable(args[2]));
            } else if (name == "CheckAOReport") {
                analog.push_back(text(args[0]) + " " + readable(args[1]));
            }
        }
        if (!published && !stored && alarmReports == 0 && thresholds.empty() && checks.empty() &&
            analog.empty()) {
            return;
        }
        std::vector<std::string> record;
        if (published || whole) {
            record.push_back(published ? "record published" : "no record published");
            if (!time.empty()) record.back() += " at " + time;
        }
        if (stored || whole) record.push_back(stored ? "history stored" : "no history stored");
        if (!batch.empty()) record.push_back("rule batch of " + batch);
        if (!record.empty()) lines.push_back(listed(record));
        if (alarmReports > 0) {
            lines.push_back(plural(alarmReports, "alarm report", "alarm reports") + ", " +
                            (active.empty()
                                 ? std::string("none active")
                                 : std::to_string(active.size()) + " active: " + listed(active)));
        }
        if (!thresholds.empty()) {
            lines.push_back(plural(thresholds.size(), "threshold report", "threshold reports") +
                            ": " + listed(thresholds));
        }
        if (!checks.empty()) {
            lines.push_back(plural(checks.size(), "threshold check", "threshold checks") + ": " +
                            listed(checks));
        }
        if (!analog.empty()) {
            lines.push_back(plural(analog.size(), "analog report", "analog reports") + ": " +
                            listed(analog));
        }
    }

    std::vector<standin::HostCall> calls_;
    std::size_t steps_ = 0;
};

}  // namespace

// Summary is local to this file, so callers can reach it only through the Report interface.
std::unique_ptr<Report> makeSummary(std::ostream& out, const std::string& header) {
    return std::make_unique<Summary>(out, header);
}

}  // namespace standin::runner
