#pragma once
// Runs kolvu-host as its own process in a temporary directory and reads what it wrote.
#include <json/value.h>
#include <json/writer.h>  // operator<< for test messages

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

struct HostRun {
    int status = -1;  // exit status; -1 when the runner did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
    long peakKb = 0;  // the runner's peak resident memory, in KiB
    // Standard output read as JSON Lines (only meaningful with "--trace -"); every line must be
    // well-formed UTF-8 and a JSON object.
    std::vector<Json::Value> lines() const;
};

// Where the runner's standard streams come from and go to; by default its output is captured.
struct RunOptions {
    std::string stdoutPath;    // standard output goes to this file instead of being captured
    bool closeStdout = false;  // standard output is closed
    std::string stdinPath;     // standard input comes from this file (a FIFO, say)
    // >= 0: standard output is a pipe whose reader closes it after this many bytes (`| head -c`);
    // what was read is `out`.
    long readerClosesAfter = -1;
    std::string workDir;  // the program starts in this directory (default: the test's own)
    // "NAME=value" entries that replace or add to the test's own environment.
    std::vector<std::string> environment;
};

// kolvu-host with the given arguments, started with the signal dispositions a shell gives it
// (SIGPIPE at its default, whatever the test program does with it).
HostRun runHost(const std::vector<std::string>& args, const RunOptions& options = {});
// The same for any program (a script that runs kolvu-host, say), given by its full path.
HostRun runProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// Plays `scenario` from `dir`/scenario.json with the trace on standard output.
HostRun play(const TempDir& dir, const std::string& scenario);

// The trace's host calls as "name [args]" in compact JSON, and its step-end lines.
std::vector<std::string> callTexts(const std::vector<Json::Value>& lines);
std::vector<Json::Value> stepEnds(const std::vector<Json::Value>& lines);
std::vector<std::string> stdoutLines(const std::vector<Json::Value>& lines);

std::string compact(const Json::Value& value);
std::string hex(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> unhex(const std::string& text);

}  // namespace e2e
