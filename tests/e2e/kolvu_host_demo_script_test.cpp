// The run command scripts/run-demo.sh, run from a directory of the user's own. The script is
// played as it is, from a copy of the repository's layout in which the two slow tools it calls
// stand in: the package installer and cmake only say something on both of their outputs, and
// build/kolvu-host is the kolvu-host built here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_run.h"
#include "support/read_file.h"

namespace {

std::string writeProgram(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.write(name, text);
    chmod(path.c_str(), 0755);
    return path;
}

class DemoScript : public ::testing::Test {
  protected:
    DemoScript() {
        script = writeProgram(repository, "scripts/run-demo.sh", readFile(KOLVU_RUN_DEMO_SCRIPT));
        writeProgram(repository, "scripts/install-deps.sh",
                     "#!/bin/sh\necho 'installing: nothing'\n");
        writeProgram(tools, "cmake",
                     "#!/bin/sh\necho \"$*\" >> '" + tools.path() +
                         "/calls'\necho 'cmake on its standard output'\necho \"cmake $1\" >&2\n");
        mkdir((repository.path() + "/build").c_str(), 0755);
        symlink(KOLVU_HOST_PATH, (repository.path() + "/build/kolvu-host").c_str());
        user.write("ini/12.ini", "[AI]\nM=S,N\n[ALARM]\n交流告警_交流停电告警=A1\n");
    }

    e2e::HostRun run(const std::vector<std::string>& args) const {
        e2e::RunOptions options;
        options.workDir = user.path();
        const char* path = std::getenv("PATH");
        options.environment = {"PATH=" + tools.path() + ":" + (path ? path : "/usr/bin:/bin")};
        return e2e::runProgram(script, args, options);
    }

    TempDir repository;
    TempDir tools;
    TempDir user;
    std::string script;
};

const char* const scenario = R"({"dataId": 12, "steps": [
    {"do": "initSetting", "document": {"appSetting": {"b_mode": 1}}}, {"do": "cycle"}]})";

// `scripts/run-demo.sh --trace - > t.jsonl` is JSON Lines: what the script and its tools say
// goes to standard error, and the build is the repository's, wherever the script is run from.
TEST_F(DemoScript, WithTheTraceOnStandardOutputItHoldsOnlyTheTrace) {
    user.write("scenario.json", scenario);
    const auto result = run({"--trace", "-", "scenario.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "installing: nothing\nbuilding kolvu.so and kolvu-host in build/ ...\ncmake -S\n"
              "cmake --build\n\n");
    const auto lines = result.lines();
    EXPECT_EQ(e2e::stepEnds(lines).size(), 2u);
    const auto printed = e2e::stdoutLines(lines);
    EXPECT_NE(
        std::find(printed.begin(), printed.end(), "alarmSignalIdMap_ 交流告警_交流停电告警 : A1"),
        printed.end())
        << result.out;
    const std::string build = repository.path() + "/build";
    const std::string calls = readFile(tools.path() + "/calls");
    EXPECT_EQ(calls.rfind("-S " + repository.path() + " -B " + build +
                              " -DCMAKE_BUILD_TYPE=RelWithDebInfo\n--build " + build + " -j ",
                          0),
              0u)
        << calls;
    EXPECT_NE(calls.find(" --target kolvu-host\n"), std::string::npos) << calls;
}

// Relative paths name files where the user is, not where the script lives.
TEST_F(DemoScript, RelativePathsAreTheUsersOwn) {
    user.write("scenarios/s.json", scenario);
    user.write("work/ini/12.ini", "[AI]\nM=S,N\n[ALARM]\n直流告警_直流电压告警=A2\n");
    user.write("out/.keep", "");
    user.write("plugins/.keep", "");
    symlink(KOLVU_PLUGIN_PATH, (user.path() + "/plugins/kolvu.so").c_str());
    const auto result = run({"--plugin", "plugins/kolvu.so", "--dir", "work", "--trace",
                             "out/trace.jsonl", "scenarios/s.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With the trace in a file, the plug-in's lines stay on standard output: they show the
    // settings file of the working directory given.
    EXPECT_NE(result.out.find("alarmSignalIdMap_ 直流告警_直流电压告警 : A2\n"), std::string::npos)
        << result.out;
    e2e::HostRun fromFile;
    fromFile.out = readFile(user.path() + "/out/trace.jsonl");
    EXPECT_EQ(e2e::stepEnds(fromFile.lines()).size(), 2u);
}

}  // namespace
