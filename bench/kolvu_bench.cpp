// Benchmarks of the polling path, the end of cycle and the settings load, each beside the floor it
// is judged against (where it has one), measured in the same run. The stand-in host records nothing
// here, so the times are the plug-in's own; heap allocations are counted by the replaced operator
// new of this program.
//
// After the usual console output the program prints a table of every benchmark with its floor,
// the ratio between them, the target and the allocation counts.
#include <benchmark/benchmark.h>
#include <json/value.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_signal_table.h"
#include "device/kolvu.h"
#include "device/poll_step_table.h"
#include "settings/settings_load.h"
#include "settings/threshold_entry.h"
#include "standin/host_call_log.h"
#include "support/counting/allocation_counter.h"
#include "support/device_factory.h"
#include "support/null_stream.h"
#include "support/read_file.h"
#include "support/settings_file_samples.h"
#include "support/temp_dir.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Shared set-up

unsigned char* recordOf(kolvu& device) {
    return reinterpret_cast<unsigned char*>(&device.data_);
}

const kolvu_poll::PollStep& pollStep(int step) {
    return kolvu_poll::pollStepTable[step - kolvu_poll::FIRST_STEP];
}

// Alarm ids longer than the small-string buffer of std::string, so that a copy of an id per row
// shows up as an allocation.
std::string alarmIdFor(std::size_t row) {
    char text[48];
    std::snprintf(text, sizeof text, "kolvu.alarm.%06zu", row + 1);
    return text;
}

// Every alarm name of the table mapped to an id; every fourth alarm active in the record.
void mapAllAlarms(kolvu& device) {
    for (std::size_t row = 0; row < alarmSignalTable.size(); ++row) {
        device.alarmSignalIdMap_[alarmSignalTable[row].alarm_name] = alarmIdFor(row);
        if (row % 4 == 0) recordOf(device)[alarmSignalTable[row].record_offset] = 1;
    }
}

constexpr int THRESHOLD_SIGNALS_PER_MAP = 50;  // four maps: 200 threshold entries in all

// Fills the four threshold maps with 50 distinct signals each and gives every signal a numeric
// member in jsonData_; half the signals stand beyond their threshold, so half the entries are
// raised and carry a description.
void fillThresholdTable(kolvu& device) {
    struct MapFill {
        ThresholdMap* map;
        const char* tag;
        bool upper;
    };
    const MapFill fills[] = {{&device.upThresholdMap_, "上限", true},
                             {&device.up2ThresholdMap_, "上上限", true},
                             {&device.lowThresholdMap_, "下限", false},
                             {&device.low2ThresholdMap_, "下下限", false}};
    device.jsonData_ = Json::Value(Json::objectValue);
    int entry = 0;
    for (const MapFill& fill : fills) {
        for (int i = 0; i < THRESHOLD_SIGNALS_PER_MAP; ++i, ++entry) {
            char name[64];
            std::snprintf(name, sizeof name, "模拟量_%s_%03d", fill.tag, i + 1);
            char id[32];
            std::snprintf(id, sizeof id, "kolvu.threshold.%04d", entry + 1);
            const float threshold = fill.upper ? 50.0f : 10.0f;
            const float recover = fill.upper ? 45.0f : 15.0f;
            (*fill.map)[name] = ThresholdEntry(id, threshold, recover, false, 2);
            const bool beyond = i % 2 == 0;
            const double value = fill.upper ? (beyond ? 55.5 : 40.25) : (beyond ? 5.5 : 20.25);
            device.jsonData_[name] = value;
        }
    }
}

// The number of CheckThresholdBool reports one RoundDone makes, counted with recording on before
// the timed loop: it shows that the benchmark exercises the path it is named after.
double reportsPerRoundDone(kolvu& device) {
    standin::HostCallLog& log = standin::callLog(device);
    log.clear();
    log.setRecording(true);
    {
        CoutToNull silence;
        device.RoundDone();
    }
    log.setRecording(false);
    double reports = 0;
    for (const std::string& name : log.names()) reports += name == "CheckThresholdBool" ? 1 : 0;
    log.clear();
    return reports;
}

// Allocations made by the timed loop, per iteration, as a counter.
class AllocationScope {
  public:
    AllocationScope() : start_(allocation_counter::allocations()) {}
    double total() const { return static_cast<double>(allocation_counter::allocations() - start_); }

  private:
    std::uint64_t start_;
};

// The fastest repetition: on a shared machine other work only ever adds time, so the table is
// built from this statistic (the console shows the median beside it).
double fastestRun(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

benchmark::Counter perIteration(double value) {
    return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
}

// ---------------------------------------------------------------------------------------------
// The polling path

// One reply of `step`, of exactly twice the block's size in length, through process_payload.
void BM_ProcessPayload(benchmark::State& state, int step) {
    auto device = makeDevice(CallRecording::off);
    const kolvu_poll::PollStep& poll = pollStep(step);
    auto reply = std::make_unique<PMBusReply>();
    std::memset(reply->info, 0x5A, poll.capacity);
    reply->length = static_cast<std::uint16_t>(2 * poll.capacity);
    device->reply_ = reply.get();

    AllocationScope allocations;
    for (auto _ : state) {
        device->step_ = step;
        benchmark::DoNotOptimize(device->process_payload());
        benchmark::ClobberMemory();
    }
    state.counters["allocs/call"] = perIteration(allocations.total());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * poll.capacity);
}
BENCHMARK_CAPTURE(BM_ProcessPayload, step30_2012B, 30)->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_ProcessPayload, step12_6B, 12)->ComputeStatistics("min", fastestRun);

// Floor of process_payload: the copy of the same bytes between the same buffers, with a length
// the compiler cannot see, as the plug-in's copy has.
void BM_MemcpyFloor(benchmark::State& state, int step) {
    auto device = makeDevice(CallRecording::off);
    const kolvu_poll::PollStep& poll = pollStep(step);
    auto reply = std::make_unique<PMBusReply>();
    std::memset(reply->info, 0x5A, poll.capacity);
    unsigned char* destination = recordOf(*device) + poll.offset;
    std::size_t count = poll.capacity;

    AllocationScope allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count);
        std::memcpy(destination, reply->info, count);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/call"] = perIteration(allocations.total());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * poll.capacity);
}
BENCHMARK_CAPTURE(BM_MemcpyFloor, 2012B, 30)->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_MemcpyFloor, 6B, 12)->ComputeStatistics("min", fastestRun);

// What the host interface forces on every reply besides the copy: SendDelayData and the request.
void BM_HostRequestFloor(benchmark::State& state) {
    auto device = makeDevice(CallRecording::off);
    const kolvu_poll::PollRequest& request = pollStep(12).next;
    for (auto _ : state) {
        device->HVKVDevice::SendDelayData(500);
        device->write_pmbus_cmd(request.group, request.command, &request.info, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostRequestFloor)->ComputeStatistics("min", fastestRun);

// The whole floor of a small reply: the copy and the request that the host interface forces.
void BM_CopyAndRequestFloor(benchmark::State& state, int step) {
    auto device = makeDevice(CallRecording::off);
    const kolvu_poll::PollStep& poll = pollStep(step);
    auto reply = std::make_unique<PMBusReply>();
    std::memset(reply->info, 0x5A, poll.capacity);
    unsigned char* destination = recordOf(*device) + poll.offset;
    std::size_t count = poll.capacity;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count);
        std::memcpy(destination, reply->info, count);
        device->HVKVDevice::SendDelayData(500);
        device->write_pmbus_cmd(poll.next.group, poll.next.command, &poll.next.info, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_CopyAndRequestFloor, 6B, 12)->ComputeStatistics("min", fastestRun);

// ---------------------------------------------------------------------------------------------
// The end of cycle

enum class RoundSetup { AllMapped, NoneMapped, ThresholdTable, NoChecks };

std::unique_ptr<kolvu> makeRoundDevice(RoundSetup setup) {
    auto device = makeDevice(CallRecording::off);
    switch (setup) {
        case RoundSetup::AllMapped:
            device->b_mode_ = kolvu_settings::MODE_SETTINGS_FILE;
            mapAllAlarms(*device);
            break;
        case RoundSetup::NoneMapped:
            device->b_mode_ = kolvu_settings::MODE_SETTINGS_FILE;
            break;
        case RoundSetup::ThresholdTable:
            device->b_mode_ = kolvu_settings::MODE_THRESHOLD_TABLE;
            fillThresholdTable(*device);
            break;
        case RoundSetup::NoChecks:
            device->b_mode_ = 0;
            break;
    }
    return device;
}

// One device per set-up for the whole program: the end of cycle, the evaluation alone and the
// look-up floor then walk the very same map nodes in memory, whatever order the repetitions run
// in, so their ratio does not depend on where the heap happened to put a fresh map.
kolvu& roundDevice(RoundSetup setup) {
    static std::map<RoundSetup, std::unique_ptr<kolvu>> devices;
    std::unique_ptr<kolvu>& device = devices[setup];
    if (!device) device = makeRoundDevice(setup);
    return *device;
}

void BM_RoundDone(benchmark::State& state, RoundSetup setup) {
    kolvu* device = &roundDevice(setup);
    const double reports = reportsPerRoundDone(*device);
    const double rows = static_cast<double>(alarmSignalTable.size());

    CoutToNull silence;
    AllocationScope allocations;
    for (auto _ : state) {
        device->RoundDone();
        benchmark::ClobberMemory();
    }
    const double total = allocations.total();
    state.counters["allocs/RoundDone"] = perIteration(total);
    if (setup == RoundSetup::AllMapped && rows > 0) {
        state.counters["allocs/row"] = perIteration(total / rows);
    }
    if (setup == RoundSetup::ThresholdTable) {
        state.counters["allocs/entry"] = perIteration(total / (4 * THRESHOLD_SIGNALS_PER_MAP));
    }
    state.counters["reports"] = reports;
    state.counters["rows"] = rows;
}
BENCHMARK_CAPTURE(BM_RoundDone, settings_file_1150_mapped, RoundSetup::AllMapped)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_RoundDone, settings_file_none_mapped, RoundSetup::NoneMapped)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_RoundDone, threshold_table_200, RoundSetup::ThresholdTable)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_RoundDone, no_checks, RoundSetup::NoChecks)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);

// The alarm evaluation alone, as RoundDone calls it, to split the end of cycle into its parts.
void BM_AlarmEvaluation(benchmark::State& state) {
    kolvu* device = &roundDevice(RoundSetup::AllMapped);
    const double rows = static_cast<double>(alarmSignalTable.size());
    AllocationScope allocations;
    for (auto _ : state) {
        device->checkSeq_ = 1;
        device->RunCheckThreshold();
        benchmark::ClobberMemory();
    }
    if (rows > 0) state.counters["allocs/row"] = perIteration(allocations.total() / rows);
}
BENCHMARK(BM_AlarmEvaluation)
    ->Name("BM_AlarmEvaluation/1150_mapped")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);

// Floor of the alarm evaluation: one find per alarm name of the table, on the same map, in a bare
// loop.
void BM_LookupFloor(benchmark::State& state) {
    kolvu* device = &roundDevice(RoundSetup::AllMapped);
    const std::map<std::string, std::string>& map = device->alarmSignalIdMap_;
    AllocationScope allocations;
    for (auto _ : state) {
        for (const AlarmSignal& row : alarmSignalTable) {
            auto found = map.find(row.alarm_name);
            benchmark::DoNotOptimize(found);
        }
    }
    state.counters["allocs/call"] = perIteration(allocations.total());
}
BENCHMARK(BM_LookupFloor)
    ->Name("BM_LookupFloor/1150_finds")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);

// ---------------------------------------------------------------------------------------------
// The settings load

enum class SettingsSample { Demo, LargestYaml, LargestIni };

// A settings file and the name under which the settings-file search of data id 12 finds it.
struct SettingsSampleFile {
    const char* name;
    std::string text;
};

// Made once per program: the largest samples take longer to build than to write.
const SettingsSampleFile& settingsSample(SettingsSample sample) {
    static const SettingsSampleFile demo{
        "ini/12.ini", readFile((std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "examples/demo/ini/12.ini")
                                   .string())};
    static const SettingsSampleFile yaml{"ini/12.yaml", settings_file_samples::yamlOfNodes(65536)};
    static const SettingsSampleFile ini{"ini/12.ini", settings_file_samples::iniOfKeys(65536, 64)};
    switch (sample) {
        case SettingsSample::LargestYaml:
            return yaml;
        case SettingsSample::LargestIni:
            return ini;
        case SettingsSample::Demo:
            break;
    }
    return demo;
}

// One InitSetting in settings-file mode through the device, reading a file written once into a
// temporary working directory. Before each call both maps are emptied with the timer stopped
// (freeing allocates nothing), so every call is a device's first load of the file: the read, the
// bounds pass, the parse, the stored entries and the freeing of the parsed document, but not the
// freeing of the previous call's entries.
void BM_InitSetting(benchmark::State& state, SettingsSample sample) {
    const SettingsSampleFile& file = settingsSample(sample);
    const TempDir dir("kolvu-bench", TempDir::Enter::yes);
    dir.write(file.name, file.text);
    auto device = makeDevice(CallRecording::off);
    device->dataId_ = 12;
    const Json::Value document;  // names no mode: settings-file mode

    CoutToNull silence;
    AllocationScope allocations;
    const std::uint64_t bytesStart = allocation_counter::bytes();
    for (auto _ : state) {
        state.PauseTiming();
        device->aiSignalMap_.clear();
        device->alarmSignalIdMap_.clear();
        state.ResumeTiming();
        try {
            benchmark::DoNotOptimize(device->InitSetting(document));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    state.counters["bytes/call"] =
        perIteration(static_cast<double>(allocation_counter::bytes() - bytesStart));
    state.counters["allocs/call"] = perIteration(allocations.total());
    state.counters["ai"] = static_cast<double>(device->aiSignalMap_.size());
    state.counters["alarms"] = static_cast<double>(device->alarmSignalIdMap_.size());
}
BENCHMARK_CAPTURE(BM_InitSetting, demo_12_ini, SettingsSample::Demo)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_InitSetting, yaml_65536_nodes, SettingsSample::LargestYaml)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastestRun);
BENCHMARK_CAPTURE(BM_InitSetting, ini_65536_keys, SettingsSample::LargestIni)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastestRun);

// ---------------------------------------------------------------------------------------------
// The table of ratios

struct TableRow {
    const char* label;
    const char* benchmark;
    const char* floorLabel;  // nullptr: a row without a floor
    const char* floor;
    double ratioTarget;        // 0: no target, the ratio is shown for orientation
    const char* allocCounter;  // the allocation counter shown for this row
    double allocTarget;        // < 0: no target
};

const TableRow tableRows[] = {
    {"process_payload, step 30 (2012 B)", "BM_ProcessPayload/step30_2012B", "memcpy 2012 B",
     "BM_MemcpyFloor/2012B", 2.0, "allocs/call", 0},
    // A 6-byte copy is far cheaper than the two host calls every reply must make, so the small
    // block is judged against the copy with those calls; the bare copy is shown for orientation.
    {"process_payload, step 12 (6 B)", "BM_ProcessPayload/step12_6B",
     "memcpy 6 B + SendDelayData + write_pmbus_cmd", "BM_CopyAndRequestFloor/6B", 2.0,
     "allocs/call", 0},
    {"process_payload, step 12 (6 B)", "BM_ProcessPayload/step12_6B", "memcpy 6 B",
     "BM_MemcpyFloor/6B", 0, nullptr, -1},
    {"SendDelayData + write_pmbus_cmd alone", "BM_HostRequestFloor", "memcpy 6 B",
     "BM_MemcpyFloor/6B", 0, nullptr, -1},
    {"RoundDone, settings file, 1150 mapped", "BM_RoundDone/settings_file_1150_mapped",
     "1150 map finds", "BM_LookupFloor/1150_finds", 1.3, "allocs/row", 0},
    {"RoundDone, settings file, none mapped", "BM_RoundDone/settings_file_none_mapped", nullptr,
     nullptr, 0, "allocs/RoundDone", -1},
    {"RoundDone, threshold table, 200 entries", "BM_RoundDone/threshold_table_200", nullptr,
     nullptr, 0, "allocs/entry", -1},
    {"RoundDone, no checks (mode 0)", "BM_RoundDone/no_checks", nullptr, nullptr, 0,
     "allocs/RoundDone", 0},
    {"alarm evaluation alone, 1150 mapped", "BM_AlarmEvaluation/1150_mapped", "1150 map finds",
     "BM_LookupFloor/1150_finds", 0, "allocs/row", -1},
    // The bytes one load of any accepted settings file may allocate in all: 128 MiB.
    {"InitSetting, demo settings file (12.ini)", "BM_InitSetting/demo_12_ini", nullptr, nullptr, 0,
     "bytes/call", -1},
    {"InitSetting, YAML of 65,536 nodes (4 MiB)", "BM_InitSetting/yaml_65536_nodes", nullptr,
     nullptr, 0, "bytes/call", 134217728},
    {"InitSetting, INI of 65,536 keys (4 MiB)", "BM_InitSetting/ini_65536_keys", nullptr, nullptr,
     0, "bytes/call", 134217728},
};

struct Measured {
    double cpuNs = 0;
    std::map<std::string, double> counters;
    bool fastest = false;
};

std::string formatTime(double ns) {
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    }
    return text;
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value == static_cast<long long>(value) ? "%.0f" : "%.3g",
                  value);
    return text;
}

// The console reporter, plus the table of ratios at the end. With repetitions, the fastest
// repetition of each benchmark is used.
class FloorTableReporter : public benchmark::ConsoleReporter {
  public:
    explicit FloorTableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type == Run::RT_Aggregate && !fastest) continue;
            Measured& measured = measured_[run.run_name.function_name];
            if (measured.fastest && !fastest) continue;
            measured.fastest = fastest;
            measured.cpuNs =
                run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            measured.counters.clear();
            for (const auto& counter : run.counters) {
                measured.counters[counter.first] = counter.second.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nalarm rows in the table: " << alarmSignalTable.size()
            << "; reports per RoundDone with "
            << "1150 mapped: " << counterOf("BM_RoundDone/settings_file_1150_mapped", "reports")
            << "; threshold reports per RoundDone: "
            << counterOf("BM_RoundDone/threshold_table_200", "reports") << "\n\n";
        out << "| benchmark | CPU time | floor | floor time | ratio | target | allocations | "
               "result |\n";
        out << "|---|---|---|---|---|---|---|---|\n";
        for (const TableRow& row : tableRows) printRow(out, row);
        out << std::flush;
    }

  private:
    std::string counterOf(const std::string& benchmark, const std::string& counter) const {
        auto found = measured_.find(benchmark);
        if (found == measured_.end()) return "-";
        auto value = found->second.counters.find(counter);
        return value == found->second.counters.end() ? "-" : formatNumber(value->second);
    }

    void printRow(std::ostream& out, const TableRow& row) const {
        auto bench = measured_.find(row.benchmark);
        if (bench == measured_.end()) return;  // filtered out
        std::string floorLabel = "-";
        std::string floorTime = "-";
        double floorNs = 0;
        if (row.floor != nullptr) {
            auto floor = measured_.find(row.floor);
            if (floor == measured_.end()) return;  // filtered out
            floorLabel = row.floorLabel;
            floorNs = floor->second.cpuNs;
            floorTime = formatTime(floorNs);
        }
        // A floor that took no time (an empty alarm table) gives no ratio.
        const bool hasRatio = floorNs >= 1.0;
        const double ratio = hasRatio ? bench->second.cpuNs / floorNs : 0;
        bool met = true;
        std::string target;
        char ratioText[32];
        std::snprintf(ratioText, sizeof ratioText,
                      hasRatio    ? "%.2f×"
                      : row.floor ? "n/a"
                                  : "-",
                      ratio);
        if (row.ratioTarget > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "≤ %.1f×", row.ratioTarget);
            target = text;
            met = met && hasRatio && ratio <= row.ratioTarget;
        }
        std::string allocations = "-";
        if (row.allocCounter != nullptr) {
            const std::string value = counterOf(row.benchmark, row.allocCounter);
            allocations = value + " " + row.allocCounter;
            if (row.allocTarget >= 0) {
                target += (target.empty() ? "" : ", ") + formatNumber(row.allocTarget) + " " +
                          row.allocCounter;
                auto counted = bench->second.counters.find(row.allocCounter);
                met = met && counted != bench->second.counters.end() &&
                      counted->second <= row.allocTarget;
            }
        }
        const bool hasTarget = row.ratioTarget > 0 || row.allocTarget >= 0;
        out << "| " << row.label << " | " << formatTime(bench->second.cpuNs) << " | " << floorLabel
            << " | " << floorTime << " | " << ratioText << " | " << (target.empty() ? "-" : target)
            << " | " << allocations << " | " << (hasTarget ? (met ? "met" : "missed") : "-")
            << " |\n";
    }

    std::map<std::string, Measured> measured_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal: the table is meant to be copied from a log as well.
    FloorTableReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                      : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
