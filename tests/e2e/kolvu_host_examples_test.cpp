// The shipped examples: every scenario under examples/ plays to its end through kolvu-host, and the
// scenario reference (standin/runner/README.md) shows exactly those files, so the reference cannot
// drift from the runner.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_run.h"
#include "support/read_file.h"

namespace {

namespace fs = std::filesystem;

const std::string sourceDir = KOLVU_SOURCE_DIR;
const std::string referencePath = "standin/runner/README.md";

std::string readText(const std::string& path) {
    const std::string text = readFile(path);
    EXPECT_FALSE(text.empty()) << "cannot read " << path;
    return text;
}

bool parseJson(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// Every scenario file under examples/, as a path relative to the source tree.
std::vector<std::string> exampleScenarios() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir + "/examples")) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            out.push_back(fs::relative(entry.path(), sourceDir).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The ```json blocks of a Markdown text.
std::vector<std::string> jsonBlocks(const std::string& markdown) {
    std::vector<std::string> out;
    const std::string open = "```json\n";
    for (std::size_t at = markdown.find(open); at != std::string::npos;
         at = markdown.find(open, at)) {
        const std::size_t begin = at + open.size();
        const std::size_t end = markdown.find("```", begin);
        if (end == std::string::npos) break;
        out.push_back(markdown.substr(begin, end - begin));
        at = end + 3;
    }
    return out;
}

e2e::HostRun playExample(const std::string& relative) {
    return e2e::runHost(
        {"--plugin", KOLVU_PLUGIN_PATH, "--trace", "-", sourceDir + "/" + relative});
}

// The states of the CheckThresholdBool calls that report `name` (the alarm name of the alarm
// evaluation, the signal name of the hysteresis check), in trace order.
std::vector<bool> reportedStates(const std::vector<Json::Value>& lines, const std::string& name,
                                 int nameArg) {
    std::vector<bool> out;
    for (const Json::Value& line : lines) {
        if (line["call"] == "CheckThresholdBool" && line["args"][nameArg] == name)
            out.push_back(line["args"][5].asBool());
    }
    return out;
}

TEST(Examples, EveryScenarioPlaysToItsEndWithoutARunnerError) {
    const auto scenarios = exampleScenarios();
    ASSERT_FALSE(scenarios.empty());
    for (const std::string& scenario : scenarios) {
        SCOPED_TRACE(scenario);
        const auto run = playExample(scenario);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const Json::Value& end : e2e::stepEnds(run.lines()))
            EXPECT_FALSE(end.isMember("error")) << e2e::compact(end);
    }
}

TEST(Examples, TheReferenceShowsEveryExampleFileAsItIs) {
    const auto scenarios = exampleScenarios();
    std::vector<Json::Value> files;
    for (const std::string& scenario : scenarios) {
        Json::Value value;
        EXPECT_TRUE(parseJson(readText(sourceDir + "/" + scenario), value)) << scenario;
        files.push_back(value);
    }
    const std::string reference = readText(sourceDir + "/" + referencePath);
    for (const std::string& scenario : scenarios)
        EXPECT_NE(reference.find(scenario), std::string::npos)
            << referencePath << " never names " << scenario;

    // A block that is a scenario (an object with steps) is one of the files, in the reference
    // and in the README that leads to it.
    for (const std::string& document : {referencePath, std::string("README.md")}) {
        for (const std::string& block : jsonBlocks(readText(sourceDir + "/" + document))) {
            Json::Value value;
            if (!parseJson(block, value) || !value.isObject() || !value.isMember("steps")) continue;
            EXPECT_NE(std::find(files.begin(), files.end(), value), files.end())
                << "a scenario in " << document << " is no file under examples/:\n"
                << block;
        }
    }
}

TEST(Examples, AnAlarmRaisedByHandIsReportedByItsName) {
    const auto run = playExample("examples/scenarios/named-alarm.json");
    ASSERT_EQ(run.status, 0) << run.err;
    // Raised by the rect_alarm reply of the first cycle, cleared by the zeros of the second.
    EXPECT_EQ(reportedStates(run.lines(), "整流告警_模块通讯故障告警[2]", 3),
              (std::vector<bool>{true, false}));
}

TEST(Examples, AThresholdTableEntryStaysRaisedUntilItsRecoveryValue) {
    const auto run = playExample("examples/scenarios/threshold-table.json");
    ASSERT_EQ(run.status, 0) << run.err;
    // 56.2 raises the upper entry, 55.8 is below the threshold but above the recovery value,
    // 55.4 clears it; the lower entry is reported cleared every cycle.
    EXPECT_EQ(reportedStates(run.lines(), "电池电压", 1),
              (std::vector<bool>{true, false, true, false, false, false}));
}

}  // namespace
