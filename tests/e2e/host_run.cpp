/*
 * Starts a program as a child process, collects its output, exit status and peak memory, and turns
 * its JSON-lines output into values a test can query. A scenario goes from play through runHost to
 * runProgram, which does the spawning and waiting. HostRun::lines then parses the captured stdout,
 * and callTexts, stepEnds and stdoutLines each pick one kind of record out of the result, in
 * order. Problems are recorded as non-fatal test failures, so callers still get a value back and
 * carry on.
 */
#include "host_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/read_file.h"

extern char** environ;

namespace e2e {

namespace {

// Strict UTF-8, decoded code point by code point: jsoncpp's reader takes any bytes in a text,
// and a strict reader of the trace does not.
bool wellFormedUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        unsigned point = lead;
        unsigned smallest = 0;
        // smallest is the lowest code point that needs this many bytes; a shorter form exists for
        // anything below it.
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4, point = lead & 0x07, smallest = 0x10000;
        } else if (lead >= 0xE0) {
            length = 3, point = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xC0) {
            length = 2, point = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0x80) {
            return false;  // a continuation byte with no lead
        }
        // Leads from 0xF8 up land in the three-byte branch above and are turned away here, as is a
        // sequence cut off by the end of the text.
        if (lead >= 0xF8 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
            point = point << 6 | (next & 0x3F);
        }
        // Rejects overlong forms (C0 AF decodes to 0x2F, below 0x80), surrogates (ED A0 80 is
        // 0xD800) and points past the Unicode range (F4 90 80 80 is 0x110000).
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::vector<Json::Value> HostRun::lines() const {
    std::vector<Json::Value> out;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::istringstream in(this->out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(wellFormedUtf8(line)) << "not UTF-8: " << line;
        Json::Value value;
        std::string errors;
        EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &value, &errors))
            << "not a JSON line: " << line;
        EXPECT_TRUE(value.isObject()) << line;
        // Pushed even when a check above failed, so an index in the result still matches the
        // line's position in the output.
        out.push_back(value);
    }
    return out;
}

namespace {

// Keeps the '=' in the name: "A=1" gives "A=". Without any '=', npos + 1 wraps to 0 and the name
// is empty.
std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('=') + 1);
}

// The environment for the runner: the test's own with `extra` in it, and the address sanitizer
// (when the runner is built with it) keeping no quarantine of freed memory, so its peak memory is
// what it holds.
std::vector<std::string> runnerEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&text](const auto& added) {
            return nameOf(added) == nameOf(text);
        });
        // Inherited sanitizer options are held back and extended at the end, so "ASAN_OPTIONS=a=1"
        // becomes "ASAN_OPTIONS=a=1:quarantine_size_mb=0".
        if (text.rfind("ASAN_OPTIONS=", 0) == 0)
            sanitizer = text + ":";
        else if (!replaced)
            out.push_back(text);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    out.push_back(sanitizer + "quarantine_size_mb=0");
    return out;
}

}  // namespace

HostRun runHost(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(KOLVU_HOST_PATH, args, options);
}

HostRun runProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
    TempDir outputs;
    const std::string outPath = outputs.path() + "/stdout";
    const std::string errPath = outputs.path() + "/stderr";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers borrow the strings in argv, which must stay unchanged until the spawn; the
    // list ends with a null pointer as exec requires.
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the read end out of the child. If the child held a copy, closing ours
    // would not break the pipe. The dup2 copy on its stdout does not carry the flag.
    if (options.readerClosesAfter >= 0 && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return HostRun{};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe takes precedence over closeStdout, and that over stdoutPath.
    if (pipeEnds[1] >= 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    } else if (options.closeStdout) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        const std::string& to = options.stdoutPath.empty() ? outPath : options.stdoutPath;
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, to.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!options.stdinPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinPath.c_str(),
                                         O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so relative stdin and stdout paths resolve
    // against the test's directory, while a relative program path resolves against workDir.
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    std::vector<std::string> environment = runnerEnvironment(options.environment);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    // The test program may ignore SIGPIPE, and an ignored signal stays ignored across exec.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(),
                                    environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent holds a write end, the read loop below would never see end of file after
    // the child exits.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    HostRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        if (pipeEnds[0] >= 0) close(pipeEnds[0]);
        return run;
    }
    if (pipeEnds[0] >= 0) {
        run.out.assign(static_cast<std::size_t>(options.readerClosesAfter), '\0');
        std::size_t have = 0;
        // A read may return less than asked for, so it repeats until the count is reached or the
        // stream ends. With readerClosesAfter 100 and a child that writes 30 bytes, out ends up 30
        // long.
        while (have < run.out.size()) {
            const ssize_t now = read(pipeEnds[0], &run.out[have], run.out.size() - have);
            if (now <= 0) break;
            have += static_cast<std::size_t>(now);
        }
        // Closed before the wait: a child still writing then gets SIGPIPE or an error, where a
        // full pipe would block it and wait4 with it.
        close(pipeEnds[0]);
        run.out.resize(have);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, not a maximum over all children so far.
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    if (pipeEnds[0] < 0) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

HostRun play(const TempDir& dir, const std::string& scenario) {
    const std::string path = dir.write("scenario.json", scenario);
    return runHost({"--plugin", KOLVU_PLUGIN_PATH, "--trace", "-", path});
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // No indentation puts the value on one line without spaces, and nine significant digits hide
    // rounding noise: 0.1 + 0.2 prints as 0.3.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    builder["precision"] = 9;
    return Json::writeString(builder, value);
}

std::vector<std::string> callTexts(const std::vector<Json::Value>& lines) {
    std::vector<std::string> out;
    for (const Json::Value& line : lines) {
        // A record with call "f" and args [1,2] gives "f [1,2]"; without args the text ends in
        // "null".
        if (line.isMember("call"))
            out.push_back(line["call"].asString() + " " + compact(line["args"]));
    }
    return out;
}

std::vector<Json::Value> stepEnds(const std::vector<Json::Value>& lines) {
    std::vector<Json::Value> out;
    for (const Json::Value& line : lines) {
        if (line.isMember("step")) out.push_back(line);
    }
    return out;
}

std::vector<std::string> stdoutLines(const std::vector<Json::Value>& lines) {
    std::vector<std::string> out;
    for (const Json::Value& line : lines) {
        if (line.isMember("stdout")) out.push_back(line["stdout"].asString());
    }
    return out;
}

// Two digits per byte, high half first, so 10 gives "0a" and unhex can split the text by position.
std::string hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

// Reverses hex: "0aff" gives 10 and 255. A single digit left at the end is ignored, and a pair
// that does not start with a hex digit makes stoi throw.
std::vector<unsigned char> unhex(const std::string& text) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace e2e
