// kolvu-host as a command: exit statuses, refused scenarios, where the plug-in's lines go, the
// readable summary and the demo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_run.h"
#include "support/read_file.h"

namespace {

using e2e::runHost;

// The tests put this after --plugin themselves; the parameter tables below hold only what differs
// from case to case.
const std::string plugin = KOLVU_PLUGIN_PATH;

// The fields point at string literals, which outlive the run, so copies of a case are cheap and
// never dangle. `message` is matched anywhere in standard error, so it may be cut short where the
// rest of the wording is not what the case is about.
struct BadScenario {
    const char* name;
    const char* text;
    const char* message;  // part of the message on standard error
};
// Test names show the case by its name.
void PrintTo(const BadScenario& value, std::ostream* out) {
    *out << value.name;
}

class BadScenarios : public ::testing::TestWithParam<BadScenario> {};

// The whole scenario must be checked before its first step is played. The trace goes to standard
// output, where a step that ran would leave lines, so an empty output shows that even the good
// step in front of a bad one was not played.
TEST_P(BadScenarios, AreRefusedWithStatus2BeforeAnythingRuns) {
    TempDir dir;
    const std::string path = dir.write("scenario.json", GetParam().text);
    const auto run = runHost({"--plugin", plugin, "--trace", "-", path});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // The message must also name the refused file, with its path as it was given on the command
    // line.
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Every refusal of a step names it, so the first steps are good ones.
#define GOOD R"({"do": "refresh"}, )"
// GOOD is pasted between adjacent string literals, which the compiler joins: UnknownStep becomes
// {"steps": [{"do": "refresh"}, {"do": "cycles"}]}. Steps are counted from 1, so the bad one is
// step 2 in the messages. FillTooLarge uses 256, the first value past the range 0 to 255. The
// names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenarios,
    ::testing::Values(
        BadScenario{"NotJson", R"({"steps": [)", "not valid JSON"},
        BadScenario{"TrailingText", R"({"steps": []} x)", "not valid JSON"},
        BadScenario{"NotAnObject", R"([1])", "must be a JSON object"},
        BadScenario{"NoSteps", R"({"dataId": 1})", "\"steps\" is missing"},
        BadScenario{"DataIdText", R"({"dataId": "12", "steps": []})", "\"dataId\""},
        BadScenario{"UnknownStep", R"({"steps": [)" GOOD R"({"do": "cycles"}]})",
                    "step 2: unknown step \"cycles\""},
        BadScenario{"StepWithoutDo", R"({"steps": [)" GOOD R"({"fill": 1}]})",
                    "step 2: \"do\" is missing"},
        BadScenario{"FillAsText", R"({"steps": [)" GOOD R"({"do": "cycle", "fill": "3"}]})",
                    "step 2 (cycle): \"fill\" must be an integer from 0 to 255"},
        BadScenario{"FillTooLarge", R"({"steps": [)" GOOD R"({"do": "cycle", "fill": 256}]})",
                    "step 2 (cycle): \"fill\""},
        BadScenario{"OddHex", R"({"steps": [)" GOOD R"({"do": "reply", "hex": "abc"}]})",
                    "step 2 (reply): \"hex\" has an odd number of hex digits"},
        BadScenario{"NoHexDigit", R"({"steps": [)" GOOD R"({"do": "loadFromCache", "hex": "zz"}]})",
                    "step 2 (loadFromCache): \"hex\" holds a character that is no hex digit"},
        BadScenario{"OddHexInReplies",
                    R"({"steps": [)" GOOD
                    R"({"do": "cycle", "replies": {"ac_alarm": {"hex": "1"}}}]})",
                    "step 2 (cycle): the reply for ac_alarm: \"hex\" has an odd number"},
        BadScenario{"UnknownBlock",
                    R"({"steps": [)" GOOD R"({"do": "cycle", "replies": {"ac_alarms": "00"}}]})",
                    "step 2 (cycle): \"replies\" names \"ac_alarms\""},
        BadScenario{"UnknownField",
                    R"({"steps": [)" GOOD R"({"do": "ioctl", "code": 801, "outcap": 8}]})",
                    "step 2 (ioctl): unknown field \"outcap\""},
        BadScenario{"CodeMissing", R"({"steps": [)" GOOD R"({"do": "ioctl"}]})",
                    "step 2 (ioctl): \"code\" is missing"},
        BadScenario{"TwoBodies",
                    R"({"steps": [)" GOOD
                    R"({"do": "ioctl", "code": 310, "body": "{}", "bodyNull": true}]})",
                    "step 2 (ioctl): give at most one"},
        BadScenario{"ValuesNotAnObject",
                    R"({"steps": [)" GOOD R"({"do": "setJson", "values": [1]}]})",
                    "step 2 (setJson): \"values\" must be an object"},
        BadScenario{"AgeAsText", R"({"steps": [)" GOOD R"({"do": "getValue", "age": "61"}]})",
                    "step 2 (getValue): \"age\" must be a number"},
        BadScenario{"BaoFieldMisspelt",
                    R"({"steps": [)" GOOD
                    R"({"do": "bao", "id": "S1", "setting": {"abs_enable": true}}]})",
                    "step 2 (bao): \"setting\": unknown field \"abs_enable\""},
        BadScenario{"LevelNotInteger",
                    R"({"steps": [)" GOOD R"({"do": "hostMaps", "level": {"R1": 1.5}}]})",
                    "step 2 (hostMaps): \"level\" \"R1\" must be an integer"},
        BadScenario{"NegativeRules", R"({"steps": [)" GOOD R"({"do": "rules", "count": -1}]})",
                    "step 2 (rules): \"count\""},
        BadScenario{"FailUnknownCall",
                    R"({"steps": [)" GOOD R"({"do": "fail", "call": "SendSp"}]})",
                    "step 2 (fail): \"SendSp\" is no host operation"},
        BadScenario{"FailAtZero",
                    R"({"steps": [)" GOOD R"({"do": "fail", "call": "SendSP", "at": 0}]})",
                    "step 2 (fail): \"at\""}),
    [](const ::testing::TestParamInfo<BadScenario>& info) { return info.param.name; });
#undef GOOD

TEST(HostCommand, MissingScenarioFileIsRefusedWithStatus2) {
    TempDir dir;
    const auto run = runHost({"--plugin", plugin, dir.path() + "/none.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("none.json"), std::string::npos) << run.err;
}

// The scenario is valid here, so status 1 belongs to the plug-in alone; a refused scenario gives
// 2. The message must name the candidate, and nothing may reach the trace.
TEST(HostCommand, PluginThatGivesNoDeviceEndsWithStatus1) {
    TempDir dir;
    const std::string path = dir.write("scenario.json", R"({"steps": [{"do": "refresh"}]})");
    // A file that is no library, and a library without the entry point.
    const std::string notALibrary = dir.write("kolvu.so", "not a library");
    // The braced list needs one common element type, so the macro's literal is wrapped in
    // std::string; a bare literal next to the strings would not compile. The third candidate is a
    // path where no file exists.
    for (const std::string& candidate :
         {notALibrary, std::string(KOLVU_STANDIN_PATH), dir.path() + "/missing.so"}) {
        const auto run = runHost({"--plugin", candidate, "--trace", "-", path});
        EXPECT_EQ(run.status, 1) << candidate;
        EXPECT_NE(run.err.find(candidate), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << candidate;
    }
}

// The two steps here are what other tests count on: "of 2" in the lost-output messages, two
// step-end lines in a trace, and "b_mode_:0" on the plug-in's standard output. A change to the
// steps or to b_mode has to be carried over to those expectations.
const char* const cycleScenario = R"({"steps": [
    {"do": "initSetting", "document": {"appSetting": {"b_mode": 0}}}, {"do": "cycle"}]})";

// A case pairs the runner's own arguments with the state of its standard output. Empty `args`
// means no --trace, and so the readable summary is what gets lost.
struct LostOutput {
    const char* name;
    std::vector<std::string> args;  // between the plug-in and the scenario
    e2e::RunOptions options;
    const char* message;  // the whole of standard error
};
// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct. Without it a failing case would be shown as a dump of the object's
// bytes.
void PrintTo(const LostOutput& value, std::ostream* out) {
    *out << value.name;
}

class LostOutputs : public ::testing::TestWithParam<LostOutput> {};

// A trace or summary that could not be written in full is never a success.
TEST_P(LostOutputs, EndWithStatus3AndSayWhatWasLost) {
    TempDir dir;
    const std::string path = dir.write("scenario.json", cycleScenario);
    std::vector<std::string> args = {"--plugin", plugin};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // The scenario path goes last, after the options, as in the other runs.
    args.push_back(path);
    const auto run = runHost(args, GetParam().options);
    EXPECT_EQ(run.status, 3);
    // Standard error is compared as a whole, so a second message, or one from the plug-in, fails
    // the case too.
    EXPECT_EQ(run.err, GetParam().message);
}

// The runner's standard output is then not captured, and the caller can judge the run only by its
// status and standard error.
e2e::RunOptions stdoutTo(const std::string& path) {
    e2e::RunOptions options;
    options.stdoutPath = path;
    return options;
}
// This differs from a full device: the runner starts without a descriptor 1 at all, so the next
// file it opens could be given that number.
e2e::RunOptions stdoutClosed() {
    e2e::RunOptions options;
    options.closeStdout = true;
    return options;
}

// /dev/full opens normally but fails writes with ENOSPC, which is the "No space left on device" in
// the texts. Those cases name the step reached: the trace stops after step 1, the summary already
// after step 0. The missing directory and the closed output are reported without a step count.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutputs,
    ::testing::Values(
        LostOutput{"TraceFileOnAFullDisk",
                   {"--trace", "/dev/full"},
                   {},
                   "kolvu-host: the trace could not be written in full to /dev/full (stopped after "
                   "step 1 of 2): No space left on device\n"},
        LostOutput{"TraceOnAFullStandardOutput",
                   {"--trace", "-"},
                   stdoutTo("/dev/full"),
                   "kolvu-host: the trace could not be written in full to standard output (stopped "
                   "after step 1 of 2): No space left on device\n"},
        LostOutput{"SummaryOnAFullStandardOutput",
                   {},
                   stdoutTo("/dev/full"),
                   "kolvu-host: the summary could not be written in full to standard output "
                   "(stopped after step 0 of 2): No space left on device\n"},
        LostOutput{
            "TraceFileInAMissingDirectory",
            {"--trace", "/nonexistent/trace.jsonl"},
            {},
            "kolvu-host: cannot write the trace to /nonexistent/trace.jsonl: No such file or "
            "directory\n"},
        LostOutput{"TraceOnAClosedStandardOutput",
                   {"--trace", "-"},
                   stdoutClosed(),
                   "kolvu-host: standard output is closed: the trace cannot be written\n"},
        LostOutput{"SummaryOnAClosedStandardOutput",
                   {},
                   stdoutClosed(),
                   "kolvu-host: standard output is closed: the summary cannot be written\n"}),
    [](const ::testing::TestParamInfo<LostOutput>& info) { return info.param.name; });

// `kolvu-host | head -c10`: the reader takes a few bytes and closes the pipe while the run still
// has far more to write than a pipe holds. The rest is lost, and the run says so.
TEST(HostCommand, AReaderThatClosesThePipeEarlyEndsTheRunWithStatus3) {
    TempDir dir;
    std::string steps;
    // With the last step added below there are 40001, the number the message must end with. Even
    // at one line of 16 bytes a step that is about 640 KB, against the 64 KiB a Linux pipe holds
    // by default. Each piece ends in a comma, so the list needs the closing step without one to be
    // valid JSON.
    for (int i = 0; i < 40000; ++i) steps += R"({"do": "refresh"}, )";
    const std::string path =
        dir.write("scenario.json", R"({"steps": [)" + steps + R"({"do": "refresh"}]})");
    e2e::RunOptions options;
    options.readerClosesAfter = 10;
    for (const bool trace : {false, true}) {
        std::vector<std::string> args = {"--plugin", plugin};
        if (trace) args.insert(args.end(), {"--trace", "-"});
        args.push_back(path);
        const auto run = runHost(args, options);
        const std::string what = trace ? "trace" : "summary";
        // The runner starts with SIGPIPE at its default, which would kill it and show here as -1.
        // Status 3 therefore means that it met the failed write as an error and ended by itself.
        EXPECT_EQ(run.status, 3) << what << ": " << run.err;
        EXPECT_EQ(run.out.size(), 10u) << what;
        // How many steps get through depends on buffering and on when the reader closes, so the
        // step number is left open and only the text on both sides of it is compared.
        const std::string head = "kolvu-host: the " + what +
                                 " could not be written in full to standard output (stopped "
                                 "after step ";
        const std::string tail = " of 40001): Broken pipe\n";
        EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
        // The sizes are unsigned: if the message were shorter than the tail, the subtraction below
        // would wrap to a huge position and substr would throw. The test stops here instead.
        ASSERT_GE(run.err.size(), tail.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    }
}

// A new file gets the lowest free descriptor. With standard output closed that can be 1, the very
// number the plug-in prints to, and its lines would then mix with the trace.
TEST(HostCommand, ATraceFileIsWholeWhenStandardOutputIsClosed) {
    TempDir dir;
    const std::string path = dir.write("scenario.json", cycleScenario);
    const std::string trace = dir.path() + "/trace.jsonl";
    const auto run = runHost({"--plugin", plugin, "--trace", trace, path}, stdoutClosed());
    ASSERT_EQ(run.status, 0) << run.err;
    // A HostRun filled by hand lends its lines() to the trace file, so the file gets the same
    // checks for UTF-8 and JSON objects as captured output.
    e2e::HostRun fromFile;
    fromFile.out = readFile(trace);
    const auto lines = fromFile.lines();
    // Nothing the plug-in wrote to its closed standard output landed in the trace.
    EXPECT_TRUE(e2e::stdoutLines(lines).empty());
    EXPECT_EQ(e2e::stepEnds(lines).size(), 2u);
}

// The limit itself is still allowed: a file of exactly 16777216 bytes plays and ends with 0, and
// one byte more is refused. Testing both sides pins the comparison down.
TEST(HostCommand, AScenarioFileOverTheLimitIsRefusedWithStatus2) {
    TempDir dir;
    const std::string path = dir.path() + "/scenario.json";
    const std::size_t limit = 16 * 1024 * 1024;
    // A valid scenario padded with blanks to the limit, and to one byte past it.
    for (const std::size_t size : {limit, limit + 1}) {
        {
            // The inner block closes the stream, and so writes out its buffer, before the runner
            // reads the file. Truncation lets the second size reuse the same path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string head = R"({"steps": []})";
            // Blanks after the object are legal JSON, so size is the only thing that can be wrong.
            // The head has 13 characters, which leaves 16777203 blanks at the limit.
            out << head << std::string(size - head.size(), ' ');
        }
        const auto run = runHost({"--plugin", plugin, "--trace", "-", path});
        if (size == limit) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(
            run.err.find("is larger than the 16 MiB (16777216 bytes) a scenario file may hold"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(HostCommand, AScenarioIsReadFromAPipe) {
    TempDir dir;
    const std::string fifo = dir.path() + "/scenario.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // If the runner closes its end early, write then returns an error that the thread can handle;
    // by default the signal would kill the whole test program. The setting stays in force for
    // later tests in this process, but runHost gives the runner the default again.
    std::signal(SIGPIPE, SIG_IGN);
    // The thread must run beside runHost, because a FIFO's two ends wait for each other. It
    // borrows `fifo` by reference, which holds because it is joined before the test returns.
    std::thread writer([&fifo] {
        // Opening blocks until the runner opens the other end (or the test unblocks it below).
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = cycleScenario;
        ssize_t written = 0;
        while (written >= 0 && static_cast<std::size_t>(written) < text.size()) {
            // write may take only part of the text, so the loop goes on from `written` until all
            // of it is sent or a call fails.
            const ssize_t now = write(fd, text.data() + written, text.size() - written);
            if (now < 0) break;
            written += now;
        }
        close(fd);
    });
    const auto run = runHost({"--plugin", plugin, "--trace", "-", fifo});
    // A runner that never opened the pipe leaves the writer waiting for a reader: be one.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reading end stays open until the thread is done. The scenario is far smaller than a
    // pipe's capacity, so a late writer can finish although nobody reads. Closing first could
    // leave it waiting in open, and the join would hang.
    writer.join();
    if (unblock >= 0) close(unblock);
    // A failed ASSERT leaves the function at once, so it comes only after the join: destroying a
    // thread that is still joinable ends the program.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e2e::stepEnds(run.lines()).size(), 2u);
}

TEST(HostCommand, WithATraceFileTheDiagnosticLinesStayOnStandardOutput) {
    TempDir dir;
    const std::string path = dir.write("scenario.json", cycleScenario);
    const std::string trace = dir.path() + "/trace.jsonl";
    const auto run = runHost({"--plugin", plugin, "--trace", trace, path});
    ASSERT_EQ(run.status, 0) << run.err;
    // The comparison is exact, so it also shows that no summary is printed once a trace is asked
    // for.
    EXPECT_EQ(run.out, "InitSetting 0 b_mode_:0\nrvSize is 0\n");
    e2e::HostRun fromFile;
    fromFile.out = readFile(trace);
    const auto lines = fromFile.lines();
    EXPECT_TRUE(e2e::stdoutLines(lines).empty());
    EXPECT_EQ(e2e::stepEnds(lines).size(), 2u);
    // The last host call of a cycle stores the history. The 18 characters are the 17 of the name
    // and the blank after it, so the arguments are left out and a longer name would not match.
    EXPECT_EQ(e2e::callTexts(lines).back().substr(0, 18), "SaveDeviceHistory ");
}

TEST(HostCommand, WithoutATraceASummaryTellsWhatEachStepDid) {
    TempDir dir;
    // The scenario has no dataId, and the settings file is named kolvu.ini; where a dataId is
    // given, the file is named after it, as in 12.ini. A1 in the expected summary comes from this
    // file, found beside the scenario without --dir.
    dir.write("ini/kolvu.ini", "[AI]\nM=S,N\n[ALARM]\n交流告警_交流停电告警=A1\n");
    // The reply is 12 bytes with only the last one not zero, and it must give exactly one active
    // alarm. The last step asks for a value that was never set, so it throws.
    const std::string path = dir.write("scenario.json", R"({"steps": [
        {"do": "initSetting"},
        {"do": "cycle", "replies": {"ac_alarm": "000000000000000000000001"}},
        {"do": "getValue"}]})");
    const auto run = runHost({"--plugin", plugin, path});
    // An exception out of a step is something to report, not a failed run: getValue throws
    // std::out_of_range, yet all 3 steps count as played and the status is 0.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* expected :
         {"step 1: initSetting\n", "    result 0\n", "step 2: cycle, replies for ac_alarm\n",
          "rvSize is 0\n", "    24 replies, cycle ended\n", "history stored",
          "    1 alarm report, 1 active: 交流告警_交流停电告警 (A1)\n",
          "    threw std::out_of_range: 不支持变量\n", "3 steps played\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

// `told` is in the order of the summary, without the four blanks of indentation. It is compared as
// a whole, so a line too many fails as surely as a missing one.
struct FailedHostCall {
    const char* call;               // the host operation armed to throw; "" for none
    std::vector<std::string> told;  // the summary's lines for the cycle, the time taken out
};
void PrintTo(const FailedHostCall& value, std::ostream* out) {
    *out << (*value.call ? value.call : "none");
}

class FailedHostCalls : public ::testing::TestWithParam<FailedHostCall> {};

// A cycle that makes every end-of-cycle host call (a record, alarm reports, threshold checks, an
// analog report, the rule batch, the history), with one of them armed to throw: the summary
// tells what the cycle did before that call, names the call, and claims nothing after it.
TEST_P(FailedHostCalls, TheSummaryTellsTheCycleUpToTheCallThatThrew) {
    TempDir dir;
    dir.write("ini/12.ini",
              "[AI]\n电池电压=1001001001,电池电压\n负载电流=1001002001,负载电流\n"
              "[ALARM]\n交流告警_交流停电告警=A0101\n直流告警_直流电压告警=A0301\n");
    const std::string call = GetParam().call;
    // The step brings its own trailing comma, so an empty `call` drops it and leaves the list
    // valid. It must stand before the cycle, because it arms the call that the cycle then makes.
    const std::string fail = call.empty() ? "" : R"({"do": "fail", "call": ")" + call + R"("},)";
    // Two values are set, but only 1001001001, the id of 电池电压 in the settings file, gets a
    // reporting rule. That is why a full cycle has two threshold checks and a single analog
    // report.
    const std::string path = dir.write("scenario.json", R"({"dataId": 12, "steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 1}}},
        {"do": "bao", "id": "1001001001", "setting": {"abs_enabled": true, "abs_delta": 0.5}},
        {"do": "setJson", "values": {"电池电压": 53.5, "负载电流": 42.0}},)" +
                                                            fail + R"(
        {"do": "cycle", "replies": {"ac_alarm": "000000000000000000000001"}}]})");
    const auto run = runHost({"--plugin", plugin, path});
    ASSERT_EQ(run.status, 0) << run.err;
    // The indented lines after the cycle's own line.
    std::vector<std::string> told;
    // The cycle is the last step, so no later step's lines can follow. If its line were missing,
    // find would give npos and substr would throw, which fails the test.
    std::istringstream lines(run.out.substr(run.out.find(": cycle, replies for ac_alarm\n")));
    // The clock differs from run to run. Cutting out " at " with the date and time turns such a
    // line into the plain "record published, history stored" form of the table.
    const std::regex time(" at [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 tests only the start of the line. The plug-in's own output, such
        // as "rvSize is 0", is not indented and drops out here.
        if (line.rfind("    ", 0) == 0)
            told.push_back(std::regex_replace(line.substr(4), time, ""));
    }
    EXPECT_EQ(told, GetParam().told) << run.out;
}

#define ALARMS "2 alarm reports, 1 active: 交流告警_交流停电告警 (A0101)"
#define INJECTED "threw std::runtime_error: injected"
// The rows follow the order of the calls in a cycle, and each keeps what the earlier calls
// achieved. Checks and analog reports alternate by value: when CheckAOReport throws for 电池电压, 负载电流
// has not been checked yet, so the row has one threshold check, not two. The rule batch runs
// before the history, although the full summary names the history first. "cycle ended" appears
// only where nothing throws.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedHostCalls,
    ::testing::Values(FailedHostCall{"",
                                     {"24 replies, cycle ended",
                                      "record published, history stored, rule batch of 0 rules",
                                      ALARMS, "2 threshold checks: 电池电压 53.5, 负载电流 42",
                                      "1 analog report: 1001001001 53.5"}},
                      FailedHostCall{"SendSP", {"24 replies", "host call SendSP threw", INJECTED}},
                      FailedHostCall{"CheckThresholdBool",
                                     {"24 replies", "record published",
                                      "host call CheckThresholdBool threw", INJECTED}},
                      FailedHostCall{"CheckThreshold",
                                     {"24 replies", "record published", ALARMS,
                                      "host call CheckThreshold threw", INJECTED}},
                      FailedHostCall{"CheckAOReport",
                                     {"24 replies", "record published", ALARMS,
                                      "1 threshold check: 电池电压 53.5",
                                      "host call CheckAOReport threw", INJECTED}},
                      FailedHostCall{"DoBatchCheckThreshold",
                                     {"24 replies", "record published", ALARMS,
                                      "2 threshold checks: 电池电压 53.5, 负载电流 42",
                                      "1 analog report: 1001001001 53.5",
                                      "host call DoBatchCheckThreshold threw", INJECTED}},
                      FailedHostCall{"SaveDeviceHistory",
                                     {"24 replies", "record published, rule batch of 0 rules",
                                      ALARMS, "2 threshold checks: 电池电压 53.5, 负载电流 42",
                                      "1 analog report: 1001001001 53.5",
                                      "host call SaveDeviceHistory threw", INJECTED}}),
    [](const ::testing::TestParamInfo<FailedHostCall>& info) {
        // GoogleTest does not accept an empty parameter name, so the case without an armed call
        // needs one of its own.
        return std::string(*info.param.call ? info.param.call : "None");
    });
#undef ALARMS
#undef INJECTED

// The settings file exists only in the second directory, so its being found shows that --dir is
// used and not the scenario's own directory. The dataId 9 selects ini/9.ini.
TEST(HostCommand, SettingsFilesAreFoundInTheWorkingDirectoryGiven) {
    TempDir scenarioDir;
    TempDir workDir;
    workDir.write("ini/9.ini", "[AI]\nM=S,N\n[ALARM]\nA=1\n");
    const std::string path = scenarioDir.write("scenario.json", R"({"dataId": 9, "steps": [
        {"do": "initSetting"}]})");
    const auto run = runHost({"--plugin", plugin, "--dir", workDir.path(), "--trace", "-", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = e2e::stdoutLines(run.lines());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "parse ini/yaml filename:./ini/9.ini"),
              lines.end())
        << run.out;
}

// Without arguments the runner plays a built-in scenario of 12 steps. The checks follow an alarm
// through it: it is active in one cycle, and another cycle makes 5 reports with none active. The
// texts are looked for anywhere in the output, so their order is not tested.
TEST(HostCommand, TheDemoPlaysToItsEnd) {
    const auto run = runHost({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("parse ini/yaml filename:./ini/12.ini"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("active: 交流告警_交流停电告警 (A0101)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("    5 alarm reports, none active"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("12 steps played"), std::string::npos) << run.out;
}

}  // namespace
