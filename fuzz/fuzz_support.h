#pragma once
// Shared pieces of the fuzz targets: the plug-in's diagnostic lines discarded, a reader for the
// fuzzer's bytes, and the verdict on whatever a call throws. Devices come from makeDevice() of the
// test support, mostly with the stand-in's call recording off (it would cost more than the
// plug-in itself).
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "alarms/alarm_signal_table.h"
#include "device/kolvu.h"
#include "device/kolvu_control.h"
#include "standin/host_call_log.h"
#include "support/device_factory.h"
#include "support/null_stream.h"
#include "support/temp_dir.h"
#include "yaml-cpp/exceptions.h"

namespace kolvu_fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::kolvu_fuzz::fail(#cond, __FILE__, __LINE__))

inline void silenceDiagnostics() {
    static NullBuffer buffer;
    std::cout.rdbuf(&buffer);
}

inline const unsigned char* recordOf(const kolvu& device) {
    return reinterpret_cast<const unsigned char*>(&device.data_);
}

constexpr std::size_t RECORD_SIZE = 6533;
constexpr std::size_t UPDATE_TIME_OFFSET = 6526;

// Takes the fuzzer's bytes from the front; past the end every read gives zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::size_t remaining() const { return size_ - pos_; }
    bool empty() const { return pos_ >= size_; }
    // Up to n bytes, fewer when the input runs out.
    std::vector<unsigned char> take(std::size_t n) {
        const std::size_t count = n < remaining() ? n : remaining();
        std::vector<unsigned char> out(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return out;
    }
    std::vector<unsigned char> rest() { return take(remaining()); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Ends the run with the exception's type and text: the operation was meant to throw nothing.
[[noreturn]] inline void unexpected(const char* operation) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s threw %s: %s\n", operation, typeid(e).name(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s threw a non-standard exception\n", operation);
    }
    std::fflush(stderr);
    std::abort();
}

// Runs f, which may throw nothing.
template <typename F>
void noThrow(const char* operation, F&& f) {
    try {
        f();
    } catch (...) {
        unexpected(operation);
    }
}

// The errors a settings load may pass to the host: the settings parsers' and jsoncpp's.
enum class SettingsError { none, json, ptree_bad_path, ini_parser, ptree_other, yaml };

template <typename F>
SettingsError settingsLoad(F&& f) {
    try {
        f();
        return SettingsError::none;
    } catch (const Json::Exception&) {
        return SettingsError::json;
    } catch (const boost::property_tree::ptree_bad_path&) {
        return SettingsError::ptree_bad_path;
    } catch (const boost::property_tree::file_parser_error&) {
        return SettingsError::ini_parser;
    } catch (const boost::property_tree::ptree_error&) {
        return SettingsError::ptree_other;
    } catch (const YAML::Exception&) {
        return SettingsError::yaml;
    } catch (...) {
        unexpected("InitSetting");
    }
}

// A private working directory under $TMPDIR (or /tmp), made the current one for the settings-file
// search and removed when the run ends normally (a static object: it ends at exit). libFuzzer opens
// its corpus directories, input files and artifact paths after this, so relative ones among the
// arguments are made absolute first.
inline void enterWorkingDirectory(int* argc, char*** argv, const char* name) {
    static const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                            "-features_dir=", "-merge_control_file="};
    static std::vector<std::string> rewritten;
    rewritten.reserve(static_cast<std::size_t>(*argc));
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        std::string prefix;
        std::string path = arg;
        if (!arg.empty() && arg[0] == '-') {
            path.clear();
            for (const char* flag : pathFlags) {
                if (arg.rfind(flag, 0) == 0) {
                    prefix = flag;
                    path = arg.substr(prefix.size());
                }
            }
        }
        if (path.empty() || path[0] == '/') continue;
        rewritten.push_back(prefix + (std::filesystem::current_path() / path).string());
        (*argv)[i] = rewritten.back().data();
    }

    static const TempDir made(name, TempDir::Enter::yes);
    std::filesystem::create_directories(std::filesystem::path(made.path()) / "ini" / "tersan");
}

// Every alarm name of the table whose index is a multiple of `every`, each with an alarm id, lent
// to a device for one input: building 1150 map entries per input would cost more than the run.
// The map goes back when the lender ends (before the device does); the plug-in only reads it.
class LentAlarmMap {
  public:
    LentAlarmMap(kolvu& device, std::size_t every) : device_(device), map_(mapFor(every)) {
        size_ = map_.size();
        device_.alarmSignalIdMap_.swap(map_);
    }
    ~LentAlarmMap() {
        device_.alarmSignalIdMap_.swap(map_);
        FUZZ_CHECK(map_.size() == size_);
    }
    LentAlarmMap(const LentAlarmMap&) = delete;
    LentAlarmMap& operator=(const LentAlarmMap&) = delete;

  private:
    static std::map<std::string, std::string>& mapFor(std::size_t every) {
        static std::map<std::size_t, std::map<std::string, std::string>> maps;
        std::map<std::string, std::string>& map = maps[every];
        if (map.empty()) {
            for (std::size_t i = 0; i < alarmSignalTable.size(); i += every)
                map[alarmSignalTable[i].alarm_name] = "A" + std::to_string(i);
        }
        return map;
    }

    kolvu& device_;
    std::map<std::string, std::string>& map_;
    std::size_t size_;
};

}  // namespace kolvu_fuzz
