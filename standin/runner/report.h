#pragma once
// Where a run is told: the JSON Lines trace, or the readable summary for a person at a terminal.
// Both see the same events: every host call as the device makes it, every diagnostic line the
// plug-in writes (when those are captured), and the end of every step with what the host saw.
#include <json/value.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "standin/host_call_log.h"
#include "standin/runner/scenario.h"

namespace standin::runner {

// The fields of a step's end line, in the order they are written.
class StepEnd {
  public:
    // Replaces a field already there, keeping its place; appends a new one.
    void set(const std::string& name, Json::Value value);
    const Json::Value* find(const std::string& name) const;
    const std::vector<std::pair<std::string, Json::Value>>& fields() const { return fields_; }

  private:
    std::vector<std::pair<std::string, Json::Value>> fields_;
};

class Report {
  public:
    virtual ~Report() = default;
    virtual void stepBegin(const Step& step) { (void)step; }
    virtual void call(const standin::HostCall& call) = 0;
    virtual void stdoutLine(const std::string& line) = 0;
    virtual void stepEnd(const Step& step, const StepEnd& end) = 0;
    virtual void finish() {}

    // True once something could not be written in full (a full disk, a closed output): what the
    // report tells is then incomplete, and the run must not pass for a success.
    bool failed() const { return failed_; }
    // The errno of the first write that failed (0 when the stream gave none).
    int writeError() const { return writeError_; }

  protected:
    explicit Report(std::ostream& out) : out_(out) {}
    // Writes one line and flushes it, so a report read while the run goes on (or after a crash)
    // is whole, and notes the first line that could not be written.
    void writeLine(const std::string& text) {
        out_ << text << '\n' << std::flush;
        if (failed_ || !out_.fail()) return;
        failed_ = true;
        writeError_ = errno;
    }

  private:
    std::ostream& out_;
    bool failed_ = false;
    int writeError_ = 0;
};

// One JSON object per line: {"call":...,"args":[...]}, {"stdout":...}, {"step":...,...}.
std::unique_ptr<Report> makeTrace(std::ostream& out);

// A few readable lines per step. `header` is printed first.
std::unique_ptr<Report> makeSummary(std::ostream& out, const std::string& header);

// Compact JSON as the trace writes it: UTF-8 texts unescaped (each byte outside a well-formed
// sequence as U+FFFD), reals with 9 significant digits.
std::string traceJson(const Json::Value& value);

}  // namespace standin::runner
