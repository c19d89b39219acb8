// Embedded hosts give each device thread a stack of 64 to 128 KiB. A settings load from a file and
// a complete cycle must fit in the smallest of these: no large buffer on the stack on the way.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/kolvu.h"
#include "device/poll_step_table.h"
#include "standin/host_call_log.h"
#include "support/cout_capture.h"
#include "support/device_factory.h"
#include "support/device_fixture.h"
#include "support/read_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define KOLVU_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVU_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KOLVU_TEST_ADDRESS_SANITIZER
// The sanitizer build is unoptimised and puts red zones around locals, and its allocator and
// interceptors run on the thread's stack: the same calls come close to 64 KiB there while they
// stay well below it in a normal build. The normal build is the one that shows a large buffer.
constexpr std::size_t DEVICE_STACK_SIZE = 256 * 1024;
#else
constexpr std::size_t DEVICE_STACK_SIZE = 64 * 1024;
#endif

const fs::path examplesDir = fs::path(__FILE__).parent_path().parent_path() / "examples/settings";

// Runs `work` on a thread of its own with a stack of `stackSize` bytes, and waits for it; what
// it threw, as text ("" when nothing).
std::string runOnThread(std::size_t stackSize, const std::function<void()>& work) {
    struct Job {
        const std::function<void()>& work;
        std::string error;
    } job{work, ""};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    EXPECT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            Job& job = *static_cast<Job*>(argument);
            try {
                job.work();
            } catch (const std::exception& error) {
                job.error = error.what();
            } catch (...) {
                job.error = "a non-standard exception";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) return "pthread_create failed";
    pthread_join(thread, nullptr);
    return job.error;
}

// What the host sees of one device (data id 12) that loads its settings file and then runs a
// cycle whose replies fill every block with ones: its host calls and its output lines.
struct Seen {
    int initResult = -1;
    std::size_t aiSignals = 0, alarms = 0;
    std::vector<std::string> calls;
    std::vector<std::string> output;
};

void loadAndCycle(Seen& seen) {
    CoutCapture capture;
    auto device = makeDevice();
    device->dataId_ = 12;
    seen.initResult = device->InitSetting(Json::Value());
    seen.aiSignals = device->aiSignalMap_.size();
    seen.alarms = device->alarmSignalIdMap_.size();
    device->RefreshStatus();
    PMBusReply reply;
    for (const kolvu_poll::PollStep& step : kolvu_poll::pollStepTable) {
        setReply(*device, reply, std::vector<unsigned char>(step.capacity, 1));
        device->process_payload();
    }
    seen.calls = standin::callLog(*device).texts();
    seen.output = capture.lines();
}

TEST(DeviceThreadStack, SettingsFileLoadAndCycleFitInADeviceThreadStack) {
    for (const char* name : {"12.ini", "12.yaml", "kolvu.ini", "kolvu.yaml"}) {
        SCOPED_TRACE(name);
        const TempDir dir("kolvu-stack-test", TempDir::Enter::yes);
        dir.write(std::string("ini/") + name, readFile((examplesDir / name).string()));

        Seen onMain;
        loadAndCycle(onMain);
        ASSERT_EQ(onMain.initResult, 0);
        ASSERT_GT(onMain.aiSignals, 0u);
        ASSERT_GT(onMain.alarms, 0u);

        Seen onDeviceThread;
        EXPECT_EQ(runOnThread(DEVICE_STACK_SIZE, [&] { loadAndCycle(onDeviceThread); }), "");
        EXPECT_EQ(onDeviceThread.initResult, 0);
        EXPECT_EQ(onDeviceThread.aiSignals, onMain.aiSignals);
        EXPECT_EQ(onDeviceThread.alarms, onMain.alarms);
        EXPECT_EQ(onDeviceThread.calls, onMain.calls);
        EXPECT_EQ(onDeviceThread.output, onMain.output);
    }
}

}  // namespace
