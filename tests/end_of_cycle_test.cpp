// The end of a cycle (RoundDone) and the restore of the record from a cache image.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/kolvu.h"
#include "standin/host_call_log.h"
#include "support/cout_capture.h"

namespace {

using Names = std::vector<std::string>;

// The log index matters as well as the order: the tests read texts()[1] as SendSP and texts()[3]
// as DoBatchCheckThreshold. The threshold evaluation leaves no entry of its own here, so its place
// between Reset and DoBatchCheckThreshold is proved through ProbeDevice instead.
const Names kEndOfCycleCalls = {"get_ttime", "SendSP", "Reset", "DoBatchCheckThreshold",
                                "SaveDeviceHistory"};

// A kolvu whose hooks note when they ran and what state they saw.
class ProbeDevice : public kolvu {
  public:
    // The snapshots come first, before the optional throw and before the base class runs, so they
    // show the state RoundDone handed over even when the evaluation fails.
    void RunCheckThreshold() override {
        ++evaluations;
        callsAtEvaluation = standin::callLog(*this).names();
        seqAtEvaluation = checkSeq_;
        flagAtEvaluation = reportFlag_;
        if (throwInEvaluation) throw std::runtime_error("evaluation");
        kolvu::RunCheckThreshold();
        // RoundDone hands over 1, so a cycle ends at 6. A number carried into the next cycle would
        // then show up in seqAtEvaluation.
        checkSeq_ += 5;  // as reports would number themselves on
        if (raiseFlagInEvaluation) reportFlag_ = true;
    }
    // Does not call the base version. It keeps the evaluation count seen on entry, so 1 after a
    // single cycle means the evaluation had already started.
    void GenJsonData() override {
        ++genCalls;
        evaluationsAtGen = evaluations;
    }

    int evaluations = 0;
    Names callsAtEvaluation;
    // The starting values of the snapshots differ from what the tests expect (1, false and 1), so
    // a hook that never ran can't pass for one that saw the right state.
    int seqAtEvaluation = -1;
    bool flagAtEvaluation = true;
    bool throwInEvaluation = false;
    bool raiseFlagInEvaluation = false;
    int genCalls = 0;
    int evaluationsAtGen = -1;
};

// A probe device with get_ttime recorded into its log.
struct Bench {
    // Must stay declared before current, which is initialised from it and is destroyed first.
    ProbeDevice device;
    standin::CurrentDevice current{device};

    standin::HostCallLog& log() { return standin::callLog(device); }
    // A live view of the bytes of data_, so writes through it change the device. Use recordCopy
    // for a snapshot that later steps can't alter.
    unsigned char* record() { return reinterpret_cast<unsigned char*>(&device.data_); }
    std::vector<unsigned char> recordCopy() {
        return std::vector<unsigned char>(record(), record() + sizeof(kolvu_Data_t));
    }
    std::string recordHex() { return standin::hex(record(), sizeof(kolvu_Data_t)); }
    // Appends to what is already queued. Numbering restarts at sig0 on each call, so a second call
    // repeats names.
    void addRules(int n) {
        for (int i = 0; i < n; ++i)
            device.ruleValues_.push_back(rule_value{"sig" + std::to_string(i), "r", "1", "t"});
    }
};

// Gives 5, 18, 31 and so on, wrapping at 256: index 20 gives 265, stored as 9. Neighbouring bytes
// differ and the sequence repeats only after 256 bytes, so a copy shifted by a few bytes is
// noticed.
std::vector<unsigned char> pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    return bytes;
}

// The time in the record's update_time.
boost::posix_time::ptime stampedTime(const unsigned char* record) {
    // The last seven bytes of the 6533-byte record: year with its low byte first, then month, day,
    // hour, minute, second. 0xCF, 0x07 reads as 207 + 7 * 256 = 1999. The bytes must hold a real
    // date, because the boost date constructor throws on an invalid one.
    const unsigned char* t = record + 6526;
    const int year = t[0] | (t[1] << 8);
    return boost::posix_time::ptime(boost::gregorian::date(year, t[2], t[3]),
                                    boost::posix_time::hours(t[4]) +
                                        boost::posix_time::minutes(t[5]) +
                                        boost::posix_time::seconds(t[6]));
}

TEST(EndOfCycle, CallsComeInOrderInEveryMode) {
    const struct {
        int mode;
        bool checksRun;  // GenJsonData runs, after the alarm evaluation
    } cases[] = {{0, false}, {1, true}, {3, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Bench bench;
        bench.device.b_mode_ = c.mode;
        // Both start with leftover values, so the later checks for false and 1 show that RoundDone
        // sets them itself before the evaluation.
        bench.device.reportFlag_ = true;
        bench.device.checkSeq_ = 77;
        const std::vector<unsigned char> bytes = pattern(sizeof(kolvu_Data_t));
        std::memcpy(bench.record(), bytes.data(), bytes.size());
        CoutCapture out;
        Names linesAtBatch;
        // Copies the output at the moment of the batch call, which shows that the count line is
        // printed before the batch is handed over and not merely at some point in the cycle.
        bench.log().setObserver([&](const standin::HostCall& call) {
            if (call.name == "DoBatchCheckThreshold") linesAtBatch = out.lines();
        });
        // Whole seconds, like the stamp. A finer clock could put before later than a stamp taken
        // within the same second.
        const auto before = boost::posix_time::second_clock::local_time();

        bench.device.RoundDone();

        const auto after = boost::posix_time::second_clock::local_time();
        // An ASSERT because the indexing below needs all five entries.
        ASSERT_EQ(bench.log().names(), kEndOfCycleCalls);
        // Published and stored as stamped: update_time is written before SendSP.
        const Names texts = bench.log().texts();
        // The hex is taken after the cycle, so equality also shows that nothing changed the record
        // once it was published.
        EXPECT_EQ(texts[1], "SendSP [5156,\"" + bench.recordHex() + "\",6533,false]");
        EXPECT_EQ(texts[2], "Reset []");
        EXPECT_EQ(texts[3], "DoBatchCheckThreshold [0]");
        EXPECT_EQ(texts[4], "SaveDeviceHistory [\"" + bench.recordHex() + "\",6533]");
        EXPECT_EQ(0, std::memcmp(bench.record(), bytes.data(), 6526));  // only update_time moves
        const auto stamped = stampedTime(bench.record());
        EXPECT_EQ(stamped, bench.device.updateTime_);
        EXPECT_LE(before, stamped);
        EXPECT_LE(stamped, after);
        EXPECT_TRUE(bench.device.dataReady_);

        EXPECT_EQ(bench.device.evaluations, 1);
        EXPECT_EQ(bench.device.callsAtEvaluation, (Names{"get_ttime", "SendSP", "Reset"}));
        EXPECT_EQ(bench.device.seqAtEvaluation, 1);
        EXPECT_FALSE(bench.device.flagAtEvaluation);
        EXPECT_EQ(bench.device.genCalls, c.checksRun ? 1 : 0);
        if (c.checksRun) {
            EXPECT_EQ(bench.device.evaluationsAtGen, 1);
        }

        // An empty batch is still counted and handed over.
        EXPECT_EQ(out.lines(), Names{"rvSize is 0"});
        EXPECT_EQ(linesAtBatch, Names{"rvSize is 0"});
        EXPECT_FALSE(bench.device.reportFlag_);
    }
}

TEST(EndOfCycle, BatchIsCountedHandedOverAndEmptiedKeepingItsCapacity) {
    Bench bench;
    // Room for more than the three rules, so a vector swapped for a fresh one would show as a
    // changed capacity.
    bench.device.ruleValues_.reserve(8);
    bench.addRules(3);
    const std::size_t capacity = bench.device.ruleValues_.capacity();
    CoutCapture out;

    bench.device.RoundDone();

    EXPECT_EQ(out.lines(), Names{"rvSize is 3"});
    EXPECT_EQ(bench.log().texts()[3], "DoBatchCheckThreshold [3]");
    EXPECT_TRUE(bench.device.ruleValues_.empty());
    EXPECT_EQ(bench.device.ruleValues_.capacity(), capacity);
    EXPECT_TRUE(bench.device.reportFlag_);  // the stand-in reports a non-empty batch
}

TEST(EndOfCycle, EachCycleStartsItsOwnNumberingAndReportFlag) {
    const struct {
        bool flagFromEvaluation;
        // The expected flag is true when the evaluation raises it or the batch has rules. Each
        // true cycle is followed by an idle one that must fall back to false.
        int rules;
        bool reportFlag;
    } cycles[] = {{false, 2, true}, {false, 0, false}, {true, 0, true}, {false, 0, false}};
    // One device for all cycles, so anything a cycle fails to reset reaches the next.
    Bench bench;
    CoutCapture out;
    int n = 0;
    for (const auto& cycle : cycles) {
        SCOPED_TRACE("cycle " + std::to_string(++n));
        bench.device.raiseFlagInEvaluation = cycle.flagFromEvaluation;
        bench.addRules(cycle.rules);

        bench.device.RoundDone();

        EXPECT_EQ(bench.device.seqAtEvaluation, 1);
        EXPECT_FALSE(bench.device.flagAtEvaluation);
        EXPECT_EQ(bench.device.checkSeq_, 6);
        EXPECT_EQ(bench.device.reportFlag_, cycle.reportFlag);
    }
    EXPECT_EQ(out.lines(), (Names{"rvSize is 2", "rvSize is 0", "rvSize is 0", "rvSize is 0"}));
}

TEST(EndOfCycle, FailingStepEndsTheCycleThere) {
    const struct {
        const char* failing;
        // The failing call is itself logged, so it ends each list. RunCheckThreshold is not
        // logged, so its list stops at Reset.
        Names calls;
        bool line;
    } cases[] = {
        {"get_ttime", {"get_ttime"}, false},
        {"SendSP", {"get_ttime", "SendSP"}, false},
        {"Reset", {"get_ttime", "SendSP", "Reset"}, false},
        {"RunCheckThreshold", {"get_ttime", "SendSP", "Reset"}, false},
        {"DoBatchCheckThreshold", {"get_ttime", "SendSP", "Reset", "DoBatchCheckThreshold"}, true},
        {"SaveDeviceHistory", kEndOfCycleCalls, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Bench bench;
        std::memset(bench.record(), 0xEE, sizeof(kolvu_Data_t));
        const std::vector<unsigned char> before = bench.recordCopy();
        bench.addRules(2);
        // The evaluation is a hook on the device and not a logged call, so it needs its own switch
        // to throw.
        if (std::string(c.failing) == "RunCheckThreshold") {
            bench.device.throwInEvaluation = true;
        } else {
            bench.log().failAt(c.failing, 1);
        }
        CoutCapture out;

        EXPECT_THROW(bench.device.RoundDone(), std::runtime_error);

        EXPECT_EQ(bench.log().names(), c.calls);
        // Holds even when SaveDeviceHistory fails: the batch is emptied only after the last step
        // succeeds.
        EXPECT_EQ(bench.device.ruleValues_.size(), 2u);
        EXPECT_EQ(out.lines(), c.line ? Names{"rvSize is 2"} : Names{});
        // True even when get_ttime throws, so the flag is set before the time is fetched.
        EXPECT_TRUE(bench.device.dataReady_);
        // Without a time the record stays unstamped; the blocks are never touched.
        const std::size_t kept = c.calls.size() == 1 ? sizeof(kolvu_Data_t) : 6526;
        EXPECT_EQ(0, std::memcmp(bench.record(), before.data(), kept));
    }
}

// The two ways the host hands over a cache image, both through the host interface.
using CacheLoad = std::function<bool(VDeviceInterface&, const unsigned char*, int)>;
const struct {
    const char* name;
    CacheLoad load;
} kCacheForms[] = {
    {"pointer", [](VDeviceInterface& device, const unsigned char* image,
                   int length) { return device.LoadFromCache(image, length); }},
    {"string",
     [](VDeviceInterface& device, const unsigned char* image, int length) {
         // The explicit length keeps zero bytes inside the image. It must not be negative, since
         // the cast would turn -1 into a huge size.
         return device.LoadFromCache(
             std::string(reinterpret_cast<const char*>(image), static_cast<std::size_t>(length)));
     }},
};

TEST(CacheRestore, ImageOfAnyOtherLengthChangesNothing) {
    const std::vector<unsigned char> image = pattern(2 * sizeof(kolvu_Data_t));
    for (const auto& form : kCacheForms) {
        // One byte short, one byte long, empty, two whole records and negative. The image buffer
        // holds 13066 bytes, so even the longest length stays inside it.
        for (int length : {6532, 6534, 0, 13066, -1}) {
            if (length < 0 && std::string(form.name) == "string") continue;
            // Run with both values because a refused image must neither set nor clear the flag.
            for (bool ready : {false, true}) {
                SCOPED_TRACE(std::string(form.name) + " length " + std::to_string(length) +
                             (ready ? " ready" : " not ready"));
                Bench bench;
                bench.device.dataReady_ = ready;
                std::memset(bench.record(), 0x77, sizeof(kolvu_Data_t));
                const std::vector<unsigned char> before = bench.recordCopy();
                CoutCapture out;

                EXPECT_FALSE(form.load(bench.device, image.data(), length));

                EXPECT_EQ(bench.recordCopy(), before);
                EXPECT_EQ(bench.device.dataReady_, ready);
                EXPECT_TRUE(bench.log().calls().empty());
                EXPECT_EQ(bench.device.evaluations, 0);
                EXPECT_TRUE(out.lines().empty());
            }
        }
    }
}

TEST(CacheRestore, MissingImageIsRefusedLikeAWrongLength) {
    Bench bench;
    std::memset(bench.record(), 0x77, sizeof(kolvu_Data_t));
    const std::vector<unsigned char> before = bench.recordCopy();
    CoutCapture out;

    // The length is the right one, so only the null pointer can cause the refusal.
    EXPECT_FALSE(bench.device.LoadFromCache(nullptr, static_cast<int>(sizeof(kolvu_Data_t))));

    EXPECT_EQ(bench.recordCopy(), before);
    EXPECT_FALSE(bench.device.dataReady_);
    EXPECT_TRUE(bench.log().calls().empty());
    EXPECT_TRUE(out.lines().empty());
}

TEST(CacheRestore, WholeImageReplacesTheRecordAndEndsACycle) {
    std::vector<unsigned char> image = pattern(sizeof(kolvu_Data_t));
    // Low byte first: 2 + 1 * 256.
    const unsigned char dataId[4] = {2, 1, 0, 0};                       // 258
    const unsigned char oldTime[7] = {0xCF, 0x07, 12, 31, 23, 59, 58};  // 1999-12-31 23:59:58
    std::memcpy(image.data(), dataId, 4);
    // A time long past, so the check against before fails if the image's own time survives the
    // restore.
    std::memcpy(image.data() + 6526, oldTime, 7);
    for (const auto& form : kCacheForms) {
        SCOPED_TRACE(form.name);
        Bench bench;
        bench.device.dataId_ = 9;  // the image's data_id wins over the device's
        CoutCapture out;
        const auto before = boost::posix_time::second_clock::local_time();

        EXPECT_TRUE(form.load(bench.device, image.data(), static_cast<int>(image.size())));

        const auto after = boost::posix_time::second_clock::local_time();
        EXPECT_EQ(0, std::memcmp(bench.record(), image.data(), 6526));
        const std::uint32_t storedId = bench.device.data_.data_id;  // packed: read by value
        EXPECT_EQ(storedId, 258u);
        const auto stamped = stampedTime(bench.record());
        EXPECT_LE(before, stamped);
        EXPECT_LE(stamped, after);
        EXPECT_TRUE(bench.device.dataReady_);
        // A restore runs the same full cycle as RoundDone, including publishing and saving the
        // restored record.
        ASSERT_EQ(bench.log().names(), kEndOfCycleCalls);
        EXPECT_EQ(bench.log().texts()[1], "SendSP [5156,\"" + bench.recordHex() + "\",6533,false]");
        EXPECT_EQ(bench.device.evaluations, 1);
        EXPECT_EQ(out.lines(), Names{"rvSize is 0"});
    }
}

}  // namespace
