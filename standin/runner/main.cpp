// kolvu-host: the stand-in host as a program. Loads the plug-in, creates one device, plays a
// scenario against it and tells what the device did, as a JSON Lines trace or a short summary.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/pmbus_protocol.h"
#include "standin/host_call_log.h"
#include "standin/runner/line_capture.h"
#include "standin/runner/player.h"
#include "standin/runner/plugin.h"
#include "standin/runner/report.h"
#include "standin/runner/scenario.h"

namespace {

constexpr int EXIT_PLUGIN = 1;
constexpr int EXIT_SCENARIO = 2;
constexpr int EXIT_OUTPUT = 3;

const char* const USAGE =
    "usage: kolvu-host [--plugin PATH] [--dir DIR] [--trace FILE] [SCENARIO.json]\n"
    "  --plugin PATH  the plug-in to load (default: kolvu.so beside kolvu-host)\n"
    "  --dir DIR      the directory the device works in (default: the scenario's directory)\n"
    "  --trace FILE   write the JSON Lines trace to FILE, - for standard output\n"
    "                 (default: a short summary on standard output)\n"
    "  without SCENARIO.json the demo scenario is played\n";

struct Options {
    std::string plugin;
    std::string dir;
    std::optional<std::string> trace;
    std::string scenario;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ownDirectory() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return directoryOf(std::string(path, static_cast<std::size_t>(length)));
}

// A standard descriptor that was closed would be handed to the next file opened (the trace), so
// that what goes to standard output or error would land in it: a closed one is taken by
// /dev/null. False when it was closed.
bool keepStandardDescriptorTaken(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
    return false;
}

// False after printing what is wrong with the command line.
bool parseOptions(int argc, char** argv, Options& options, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
            return true;
        }
        if (arg == "--plugin" || arg == "--dir" || arg == "--trace") {
            if (i + 1 >= argc) {
                std::cerr << "kolvu-host: " << arg << " needs a value\n" << USAGE;
                return false;
            }
            const std::string value = argv[++i];
            if (arg == "--plugin") options.plugin = value;
            if (arg == "--dir") options.dir = value;
            if (arg == "--trace") options.trace = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "kolvu-host: unknown option " << arg << "\n" << USAGE;
            return false;
        } else if (!options.scenario.empty()) {
            std::cerr << "kolvu-host: one scenario at a time\n" << USAGE;
            return false;
        } else {
            options.scenario = arg;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that closes the pipe early (`kolvu-host | head`) must not end the run without a
    // word: with SIGPIPE ignored the write fails with EPIPE, and the run ends with status 3 and
    // says what was lost, as for any output that cannot be written.
    std::signal(SIGPIPE, SIG_IGN);
    const bool stdoutClosed = !keepStandardDescriptorTaken(STDOUT_FILENO);
    keepStandardDescriptorTaken(STDIN_FILENO);
    keepStandardDescriptorTaken(STDERR_FILENO);

    Options options;
    bool help = false;
    if (!parseOptions(argc, argv, options, help)) return EXIT_SCENARIO;
    if (help) {
        std::cout << USAGE;
        return 0;
    }
    if (options.scenario.empty()) options.scenario = KOLVU_DEMO_SCENARIO;
    if (options.plugin.empty()) options.plugin = ownDirectory() + "/kolvu.so";
    if (options.dir.empty()) options.dir = directoryOf(options.scenario);

    standin::runner::Scenario scenario;
    try {
        scenario = standin::runner::readScenarioFile(options.scenario);
    } catch (const standin::runner::ScenarioError& error) {
        std::cerr << "kolvu-host: " << options.scenario << ": " << error.what() << std::endl;
        return EXIT_SCENARIO;
    }

    const bool onStdout = !options.trace || *options.trace == "-";
    const std::string what = options.trace ? "the trace" : "the summary";
    const std::string where = onStdout ? "standard output" : *options.trace;
    if (onStdout && stdoutClosed) {
        std::cerr << "kolvu-host: standard output is closed: " << what << " cannot be written"
                  << std::endl;
        return EXIT_OUTPUT;
    }

    // The report outlives the capture, which outlives the plug-in: lines the plug-in writes up
    // to its unloading still reach the report. A report on standard output takes the plug-in's
    // lines through the capture, so the two never mix and every byte written there is checked.
    std::ofstream traceFile;
    std::ostream reportStdout(std::cout.rdbuf());
    std::unique_ptr<standin::runner::Report> report;
    std::optional<standin::runner::CoutLines> capture;
    const auto captureLines = [&capture, &report] {
        capture.emplace([&report](const std::string& line) { report->stdoutLine(line); });
    };
    if (options.trace && onStdout) {
        report = standin::runner::makeTrace(reportStdout);
        captureLines();
    } else if (options.trace) {
        traceFile.open(*options.trace, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            std::cerr << "kolvu-host: cannot write the trace to " << *options.trace << ": "
                      << std::strerror(errno) << std::endl;
            return EXIT_OUTPUT;
        }
        report = standin::runner::makeTrace(traceFile);
    }

    std::size_t played = 0;
    {
        standin::runner::Plugin plugin;
        std::string error;
        if (!plugin.load(options.plugin, error)) {
            std::cerr << "kolvu-host: cannot load " << options.plugin << ": " << error << std::endl;
            return EXIT_PLUGIN;
        }
        // Settings files are found relative to the working directory, as on the controller.
        if (chdir(options.dir.c_str()) != 0) {
            std::cerr << "kolvu-host: cannot work in " << options.dir << ": "
                      << std::strerror(errno) << std::endl;
            return EXIT_SCENARIO;
        }
        std::unique_ptr<VDeviceInterface> device(plugin.createDevice(error));
        if (!device) {
            std::cerr << "kolvu-host: " << options.plugin << ": " << error << std::endl;
            return EXIT_PLUGIN;
        }
        auto* protocol = dynamic_cast<PMBusProtocol*>(device.get());
        if (protocol == nullptr) {
            std::cerr << "kolvu-host: " << options.plugin
                      << ": the device does not speak the power system's protocol" << std::endl;
            return EXIT_PLUGIN;
        }
        if (!report) {
            report = standin::runner::makeSummary(
                reportStdout, "kolvu-host: " + options.scenario + " (" +
                                  std::to_string(scenario.steps.size()) + " steps, data id " +
                                  std::to_string(scenario.dataId) + ") on " + options.plugin);
            captureLines();
        }
        standin::runner::Player player(*protocol, *report);
        device->dataId_ = scenario.dataId;
        device->useControllerDb_ = scenario.useControllerDb;
        {
            standin::CurrentDevice current(*protocol);
            // Once the report has lost a line there is nothing left to tell the run by.
            for (const standin::runner::Step& step : scenario.steps) {
                if (report->failed()) break;
                player.play(step);
                ++played;
            }
        }
    }
    capture.reset();
    report->finish();
    if (report->failed()) {
        std::cerr << "kolvu-host: " << what << " could not be written in full to " << where
                  << " (stopped after step " << played << " of " << scenario.steps.size() << ")";
        if (report->writeError() != 0) std::cerr << ": " << std::strerror(report->writeError());
        std::cerr << std::endl;
        return EXIT_OUTPUT;
    }
    return 0;
}
