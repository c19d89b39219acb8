// The control channel: the control requests 310 and 320 and their JSON body test, the document
// answers 801 (text) and 803 (address), the pre-filled answer of every other code, and the lock
// that guards the document.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/kolvu_control.h"
#include "device/poll_step_table.h"
#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

// Buffers are filled with this byte before a call, so any byte that still holds it counts as never
// written. Expected answers therefore must not rely on containing 0xAA.
constexpr unsigned char kUntouched = 0xAA;
// No test expects this as a real length, which separates an outLen left alone from one set to 0.
constexpr int kOutLenUntouched = 12345;
constexpr std::size_t kAddressSize = sizeof(void*);
// "更新时间" as the document's text writer escapes it.
const std::string kTimeKeyText = "\"\\u66f4\\u65b0\\u65f6\\u95f4\"";

// What one call answered: its result, outLen and the whole output buffer afterwards.
struct Answer {
    int result;
    int outLen;
    std::vector<unsigned char> out;
};

// Calls DeviceIoControl with a buffer of `bufferSize` bytes (or a null one) declared as `outCap`.
Answer control(kolvu& device, int code, const void* in, int inLen, int outCap,
               std::size_t bufferSize, bool nullOut = false) {
    // The real buffer size and the declared capacity are separate. A call can declare 3 of 8
    // bytes, or a negative capacity, and the bytes past the declared end can still be checked.
    // With nullOut the vector exists but is not passed.
    Answer answer{0, kOutLenUntouched, std::vector<unsigned char>(bufferSize, kUntouched)};
    answer.result = device.DeviceIoControl(code, in, inLen, nullOut ? nullptr : answer.out.data(),
                                           outCap, answer.outLen);
    return answer;
}

// Sends the whole string as the body. The buffer is exactly as large as the declared capacity, and
// a capacity of zero or less gives an empty one, because a negative number converted to size_t
// would be huge.
Answer control(kolvu& device, int code, const std::string& body, int outCap = 16) {
    return control(device, code, body.data(), static_cast<int>(body.size()), outCap,
                   outCap > 0 ? static_cast<std::size_t>(outCap) : 0);
}

// The length must not exceed the buffer size, since the iterator arithmetic is unchecked. Callers
// that pass answer.outLen need an answer that was accepted.
std::string textOf(const Answer& answer, std::size_t length) {
    return std::string(answer.out.begin(), answer.out.begin() + length);
}

// Also true when `from` is at or past the end, as no byte is left to compare.
bool untouchedFrom(const Answer& answer, std::size_t from) {
    for (std::size_t i = from; i < answer.out.size(); ++i)
        if (answer.out[i] != kUntouched) return false;
    return true;
}

// The logged arguments of a forwarded call: code, body bytes (null for a null body), inLen, outCap.
Json::Value forwardedArgs(int code, const char* in, int inLen, int outCap) {
    Json::Value args(Json::arrayValue);
    args.append(code);
    // A null body is logged as JSON null, which keeps it apart from an empty body. A negative
    // inLen counts as 0 for the hex text only; the length appended below keeps its sign.
    args.append(in == nullptr ? Json::Value()
                              : Json::Value(standin::hex(reinterpret_cast<const unsigned char*>(in),
                                                         inLen > 0 ? inLen : 0)));
    args.append(inLen);
    args.append(outCap);
    return args;
}

// Writes the seven time bytes straight into the record, year low byte first: 2024 is 0x07E8,
// stored as E8 07. updateTime_ stays as it was, so the record can change without the device seeing
// a new cycle.
void setUpdateTime(kolvu& device, int year, int month, int day, int hour, int minute, int second) {
    const std::uint8_t fields[7] = {
        static_cast<std::uint8_t>(year & 0xff), static_cast<std::uint8_t>(year >> 8),
        static_cast<std::uint8_t>(month),       static_cast<std::uint8_t>(day),
        static_cast<std::uint8_t>(hour),        static_cast<std::uint8_t>(minute),
        static_cast<std::uint8_t>(second)};
    std::memcpy(device.data_.update_time, fields, sizeof fields);
}

// Repeats `open` and `close` depth times around `inner`: nested("[", "", "]", 3) gives "[[[]]]".
std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

class ControlTest : public DeviceTest {
  protected:
    CoutCapture cout_;
};

TEST_F(ControlTest, EveryCallFirstWritesItsCodeAsOneLine) {
    for (int code : {310, 320, 801, 803, 802, 0, -7, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(code);
        // Without this the lines of earlier codes would still be there and the comparison with a
        // single line would fail.
        cout_.clear();
        control(device(), code, "{}");
        EXPECT_EQ(cout_.lines(),
                  std::vector<std::string>{"kolvu::DeviceIoControl " + std::to_string(code)});
    }
}

// The body test of 310 and 320, and the lengths that are refused before any parse.
enum class Body { Accepted, NotAnObject, BadLength };

struct BodyCase {
    const char* what;
    std::string bytes;
    bool nullBody;
    // -1 and 0 are lengths under test, so the marker has to be another value.
    int inLen;  // -2: the length of bytes
    Body kind;
};

const std::vector<BodyCase>& bodyCases() {
    // Built on the first call and kept until the program ends, so the reference and the body
    // pointers taken from it stay valid.
    static const std::vector<BodyCase> cases = {
        {"empty object", "{}", false, -2, Body::Accepted},
        {"object with members", " {\"a\":[1,{\"b\":null}],\"c\":\"x\"} ", false, -2,
         Body::Accepted},
        {"null root", "null", false, -2, Body::Accepted},
        {"comments around an object", "/* c */ {} // c", false, -2, Body::Accepted},
        {"nested objects well inside the reader's limit", nested("{\"a\":", "{}", "}", 900), false,
         -2, Body::Accepted},
        {"unclosed object", "{", false, -2, Body::NotAnObject},
        {"only the first inLen bytes count", "{}", false, 1, Body::NotAnObject},
        {"empty text", "", false, -2, Body::NotAnObject},
        {"null body with length 0 is empty text", "", true, 0, Body::NotAnObject},
        {"array root", "[1]", false, -2, Body::NotAnObject},
        {"number root", "5", false, -2, Body::NotAnObject},
        {"string root", "\"x\"", false, -2, Body::NotAnObject},
        {"boolean root", "true", false, -2, Body::NotAnObject},
        {"2000 nested arrays", nested("[", "", "]", 2000), false, -2, Body::NotAnObject},
        {"2000 nested objects", nested("{\"a\":", "{}", "}", 2000), false, -2, Body::NotAnObject},
        {"null body with a length", "", true, 3, Body::BadLength},
        {"negative length", "{}", false, -1, Body::BadLength},
    };
    return cases;
}

// Whether the device tests a control request's body before the host gets it.
enum class BodyTest { tested, passedAsItComes };

// Runs every body case on a fresh device for `code` in settings mode `mode`.
void checkBodies(int code, int mode, BodyTest bodyTest) {
    for (const BodyCase& c : bodyCases()) {
        SCOPED_TRACE(std::string(c.what) + ", code " + std::to_string(code) + ", mode " +
                     std::to_string(mode));
        // A new device for each case starts with an empty call log, which the exact name lists
        // below depend on.
        std::unique_ptr<kolvu> device = makeDevice();
        device->b_mode_ = mode;
        // Neither 15 nor the 7 below is an expected result, so the later checks prove that the
        // call itself wrote both fields.
        device->step_ = 15;
        device->controlResult_ = 7;
        const int inLen = c.inLen == -2 ? static_cast<int>(c.bytes.size()) : c.inLen;
        const char* in = c.nullBody ? nullptr : c.bytes.data();
        const Answer answer = control(*device, code, in, inLen, 16, 16);

        // A bad length is refused whichever way the body is treated. Text that is not an object
        // gets through only when the body is passed as it comes.
        const bool accepted = c.kind == Body::Accepted || (c.kind == Body::NotAnObject &&
                                                           bodyTest == BodyTest::passedAsItComes);
        // Checked before the split into accepted and refused: a refused request also moves step_
        // to its code and resets controlResult_ to -1.
        EXPECT_EQ(device->step_, code);
        EXPECT_EQ(device->controlResult_, -1);
        // The device writes no answer of its own for these codes.
        EXPECT_EQ(answer.outLen, kOutLenUntouched);
        EXPECT_TRUE(untouchedFrom(answer, 0));
        const auto& calls = standin::callLog(*device).calls();
        if (accepted) {
            EXPECT_EQ(answer.result, 0);
            // This has to stop the function on a mismatch, because calls[1] below would read past
            // the log if nothing had been forwarded.
            ASSERT_EQ(standin::callLog(*device).names(),
                      (std::vector<std::string>{"OpenPort", "DeviceIoControl"}));
            // The request reaches the base with its length and capacity unchanged. For "{}"
            // declared with inLen 1, only the first byte belongs to the logged body.
            EXPECT_EQ(calls[1].args, forwardedArgs(code, in, inLen, 16));
        } else {
            EXPECT_EQ(answer.result, -1);
            // The port is opened before the body is judged, so a refused request still leaves
            // OpenPort in the log, but nothing is forwarded.
            EXPECT_EQ(standin::callLog(*device).names(), std::vector<std::string>{"OpenPort"});
        }
    }
}

TEST(ControlBodies, Code310TestsItsBodyInEveryMode) {
    // Each call prints a line; the capture takes those lines for as long as this object lives.
    CoutCapture quiet;
    for (int mode : {1, 3, 5, 0}) checkBodies(IOCTL_SIGNAL_A, mode, BodyTest::tested);
}

TEST(ControlBodies, Code320TestsItsBodyOutsideSettingsFileMode) {
    CoutCapture quiet;
    for (int mode : {3, 5, 0}) checkBodies(IOCTL_SIGNAL_B, mode, BodyTest::tested);
}

// In mode 1 even "{" and "[1]" reach the base. The two bad lengths, a null body with length 3 and
// a length of -1, are still answered with -1.
TEST(ControlBodies, Code320InSettingsFileModeForwardsAnyBodyOfSoundLength) {
    CoutCapture quiet;
    checkBodies(IOCTL_SIGNAL_B, 1, BodyTest::passedAsItComes);
}

TEST_F(ControlTest, AFailingOpenPortPassesOnAfterTheCycleIsStopped) {
    // A step other than 310, so the check after the exception shows that step_ was written before
    // the port was opened.
    device().step_ = 20;
    log().failAt("OpenPort", 1);
    EXPECT_THROW(control(device(), IOCTL_SIGNAL_A, "{}"), std::runtime_error);
    EXPECT_EQ(device().step_, IOCTL_SIGNAL_A);
    EXPECT_EQ(device().controlResult_, -1);
    // The failed OpenPort is logged too. The request itself is never forwarded, because the
    // exception leaves the device first.
    EXPECT_EQ(log().names(), std::vector<std::string>{"OpenPort"});
    EXPECT_EQ(cout_.lines(), std::vector<std::string>{"kolvu::DeviceIoControl 310"});
}

TEST_F(ControlTest, RepliesAreIgnoredAfter310Or320UntilTheNextRefresh) {
    struct Request {
        int code;
        std::string body;
        int mode;
    };
    // 320's body is refused here, which stops the cycle all the same.
    for (const Request& request :
         {Request{IOCTL_SIGNAL_A, "{}", 1}, Request{IOCTL_SIGNAL_B, "{", 5}}) {
        SCOPED_TRACE(request.code);
        device().b_mode_ = request.mode;
        device().RefreshStatus();
        // Two full replies bring the device into the middle of a cycle, so there is something for
        // the request to stop. Their sizes come from the first two rows of the poll table.
        reply(std::vector<unsigned char>(kolvu_poll::pollStepTable[0].capacity, 0x11));
        reply(std::vector<unsigned char>(kolvu_poll::pollStepTable[1].capacity, 0x22));
        control(device(), request.code, request.body);
        log().clear();
        // Taken after the request, so the comparison below covers just what the later replies do
        // to the record.
        const std::vector<unsigned char> before(record(), record() + sizeof(kolvu_Data_t));

        // 0x77 differs from the bytes of the earlier replies, so a copy into either of their areas
        // would show. A result of 1 is the answer to each ignored reply, while a finished cycle
        // gives 0.
        for (int i = 0; i < 30; ++i) EXPECT_EQ(reply(std::vector<unsigned char>(400, 0x77)), 1);
        EXPECT_EQ(std::vector<unsigned char>(record(), record() + sizeof(kolvu_Data_t)), before);
        EXPECT_TRUE(log().calls().empty());
        EXPECT_EQ(device().step_, request.code);

        // The next refresh starts a whole cycle again, which ends as usual.
        EXPECT_EQ(runCycle(0x5A), 0);
        // The third table row got no reply before the request, so 0x5A here shows that the new
        // cycle went on past the point where the old one stopped.
        EXPECT_EQ(record()[kolvu_poll::pollStepTable[2].offset], 0x5A);
        const std::vector<std::string> names = log().names();
        // The ignored replies logged nothing, so this one SendSP belongs to the new cycle.
        EXPECT_EQ(std::count(names.begin(), names.end(), "SendSP"), 1);
        log().clear();
    }
}

struct PrefillCase {
    int outCap;
    std::size_t bufferSize;
    bool nullOut;
    int outLen;
    bool prefilled;
};

TEST_F(ControlTest, OtherCodesPrefillTheAnswerThenGoToTheBase) {
    // The pre-fill is one four-byte int, so a capacity of 4 is the smallest that takes it. With 3,
    // a negative capacity or a null buffer, outLen becomes 0 and no byte is written, yet the
    // request is still forwarded.
    const PrefillCase cases[] = {
        {8, 8, false, 4, true},        {4, 4, false, 4, true},  {3, 8, false, 0, false},
        {2, 8, false, 0, false},       {0, 8, false, 0, false}, {-1, 8, false, 0, false},
        {INT_MIN, 8, false, 0, false}, {8, 0, true, 0, false},
    };
    // Codes next to the device's own are no different from any other.
    for (int code : {802, 800, 804, 311, 319, 0, -310}) {
        for (const PrefillCase& c : cases) {
            SCOPED_TRACE("code " + std::to_string(code) + ", outCap " + std::to_string(c.outCap));
            log().clear();
            device().step_ = 15;
            // An unclosed array would be refused for 310. Here it has to arrive at the base as it
            // is, since these codes have no body test.
            const std::string body = "[";
            const Answer answer =
                control(device(), code, body.data(), 1, c.outCap, c.bufferSize, c.nullOut);
            EXPECT_EQ(answer.result, 0);
            EXPECT_EQ(answer.outLen, c.outLen);
            if (c.prefilled) {
                int written = 0;
                // The buffer is plain bytes, so the int is copied out rather than read through a
                // cast pointer.
                std::memcpy(&written, answer.out.data(), sizeof written);
                EXPECT_EQ(written, -1);
            }
            EXPECT_TRUE(untouchedFrom(answer, c.prefilled ? 4 : 0));
            // Unlike 310 and 320, these codes leave the running cycle alone, and the log below
            // shows that they open no port either.
            EXPECT_EQ(device().step_, 15);
            ASSERT_EQ(log().names(), std::vector<std::string>{"DeviceIoControl"});
            EXPECT_EQ(log().calls()[0].args, forwardedArgs(code, body.data(), 1, c.outCap));
        }
    }
    // The pre-fill is whatever controlResult_ holds.
    device().controlResult_ = 0x11223344;
    const Answer answer = control(device(), 802, "", 4);
    int written = 0;
    std::memcpy(&written, answer.out.data(), sizeof written);
    // The four bytes of this value all differ, so a partial or reordered copy could not pass.
    EXPECT_EQ(written, 0x11223344);
}

TEST(UpdateTimeText, FieldsWithoutLeadingZeros) {
    struct Case {
        std::uint8_t fields[7];
        const char* text;
    };
    // The first two bytes are the year, low byte first: E8 07 is 2024 and 00 01 is 256. Values
    // outside the calendar, such as month 0 or 255, are printed as they stand.
    const Case cases[] = {
        {{0xE8, 0x07, 3, 5, 7, 8, 9}, "2024-3-5 7:8:9"},
        {{0xCF, 0x07, 12, 31, 23, 59, 59}, "1999-12-31 23:59:59"},
        {{0x00, 0x01, 1, 1, 0, 0, 0}, "256-1-1 0:0:0"},
        {{0, 0, 0, 0, 0, 0, 0}, "0-0-0 0:0:0"},
        {{0xFF, 0xFF, 255, 255, 255, 255, 255}, "65535-255-255 255:255:255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kolvu_device::updateTimeText(c.fields), c.text);
    }
}

TEST_F(ControlTest, Code801OnAnUntouchedDocumentGivesNull) {
    const Answer answer = control(device(), IOCTL_JSON_TEXT, "", 16);
    EXPECT_EQ(answer.result, 0);
    // The four letters of null and the newline that the writer adds make 5; no terminating NUL is
    // counted or written.
    EXPECT_EQ(answer.outLen, 5);
    EXPECT_EQ(textOf(answer, 5), "null\n");
    EXPECT_TRUE(untouchedFrom(answer, 5));
    EXPECT_TRUE(log().calls().empty());
}

TEST_F(ControlTest, Code801CopiesTheTextOnlyWhenItFits) {
    setUpdateTime(device(), 2024, 3, 5, 7, 8, 9);
    // The new updateTime_ makes the device write the time member; its text comes from the record
    // bytes set above. With the bytes alone the answer would remain "null\n".
    device().updateTime_ = boost::posix_time::time_from_string("2024-03-05 07:08:09");
    const std::string text = "{" + kTimeKeyText + ":\"2024-3-5 7:8:9\"}\n";
    const int length = static_cast<int>(text.size());

    // The capacity is exactly the text length, here 46 bytes, which must be enough. The buffer has
    // 4 bytes more to show a write past the end.
    Answer answer = control(device(), IOCTL_JSON_TEXT, nullptr, 0, length, length + 4);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.outLen, length);
    EXPECT_EQ(textOf(answer, text.size()), text);
    EXPECT_TRUE(untouchedFrom(answer, text.size()));  // no terminating NUL

    struct Small {
        int outCap;
        bool nullOut;
    };
    // 45 is one byte short of the text and must be refused, as must zero, negative capacities and
    // a null buffer with a large capacity.
    for (const Small& c : {Small{length - 1, false}, Small{0, false}, Small{-1, false},
                           Small{INT_MIN, false}, Small{1000, true}}) {
        SCOPED_TRACE(c.outCap);
        answer = control(device(), IOCTL_JSON_TEXT, nullptr, 0, c.outCap, c.nullOut ? 0 : 1000,
                         c.nullOut);
        EXPECT_EQ(answer.result, -1);
        // A refused call still reports the full length, so a caller can learn the size it needs
        // from a first call with no room.
        EXPECT_EQ(answer.outLen, length);
        EXPECT_TRUE(untouchedFrom(answer, 0));
    }
    EXPECT_TRUE(log().calls().empty());
}

// The "更新时间" member that 801 shows, read back from the answer.
std::string shownTime(kolvu& device) {
    // The document has to fit in these 4096 bytes, because outLen is used below to cut the text
    // out of the buffer.
    const Answer answer = control(device, IOCTL_JSON_TEXT, nullptr, 0, 4096, 4096);
    EXPECT_EQ(answer.result, 0);
    Json::Value document;
    EXPECT_TRUE(Json::Reader().parse(textOf(answer, answer.outLen), document));
    return document["更新时间"].asString();
}

TEST_F(ControlTest, TheTimeMemberIsRewrittenOnlyAfterANewCycle) {
    runCycle();
    // Moves this cycle an hour back, so that the next one surely has another time.
    device().updateTime_ -= boost::posix_time::hours(1);
    setUpdateTime(device(), 2001, 2, 3, 4, 5, 6);
    // The document has no text for this cycle yet, so the first request takes it from the record
    // bytes patched above.
    EXPECT_EQ(shownTime(device()), "2001-2-3 4:5:6");

    setUpdateTime(device(), 2002, 2, 3, 4, 5, 6);
    // Only the record bytes changed. updateTime_ is the one the member was written for, so the old
    // text stays.
    EXPECT_EQ(shownTime(device()), "2001-2-3 4:5:6");

    runCycle();
    EXPECT_EQ(shownTime(device()), kolvu_device::updateTimeText(device().data_.update_time));
    EXPECT_NE(shownTime(device()), "2001-2-3 4:5:6");
}

TEST_F(ControlTest, Code803HandsOutTheDocumentsAddress) {
    for (int extra : {0, 4}) {
        SCOPED_TRACE(extra);
        // The exact size must be enough, and a larger capacity must not change the reported length
        // or touch the extra bytes.
        const int outCap = static_cast<int>(kAddressSize) + extra;
        const Answer answer = control(device(), IOCTL_JSON_OBJECT, nullptr, 0, outCap, outCap);
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.outLen, static_cast<int>(kAddressSize));
        Json::Value* document = nullptr;
        std::memcpy(&document, answer.out.data(), sizeof document);
        // The answer is the address of the device's own document, not of a copy, so it is valid
        // only while the device exists.
        EXPECT_EQ(document, &device().jsonData_);
        EXPECT_TRUE(untouchedFrom(answer, kAddressSize));
    }
    EXPECT_TRUE(log().calls().empty());
}

TEST_F(ControlTest, Code803RefusesAnAnswerWithoutRoomForTheWholeAddress) {
    // The cycle gives the time member something to be brought up to date with, which the last
    // check needs.
    runCycle();
    struct Small {
        int outCap;
        bool nullOut;
    };
    for (const Small& c : {Small{static_cast<int>(kAddressSize) - 1, false}, Small{3, false},
                           Small{0, false}, Small{-1, false}, Small{64, true}}) {
        SCOPED_TRACE(c.outCap);
        const Answer answer = control(device(), IOCTL_JSON_OBJECT, nullptr, 0, c.outCap,
                                      c.nullOut ? 0 : 64, c.nullOut);
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.outLen, static_cast<int>(kAddressSize));
        EXPECT_TRUE(untouchedFrom(answer, 0));
    }
    // Even a refused 803 has brought the time member up to date.
    EXPECT_EQ(device().jsonData_["更新时间"].asString(),
              kolvu_device::updateTimeText(device().data_.update_time));
}

TEST_F(ControlTest, WritesThroughThe803AddressShowIn801) {
    runCycle();
    unsigned char out[sizeof(void*)];
    int outLen = 0;
    ASSERT_EQ(device().DeviceIoControl(IOCTL_JSON_OBJECT, nullptr, 0, out, sizeof out, outLen), 0);
    Json::Value* document = nullptr;
    std::memcpy(&document, out, sizeof document);
    const std::string time = kolvu_device::updateTimeText(device().data_.update_time);
    EXPECT_EQ((*document)["更新时间"].asString(), time);

    (*document)["a"] = 1;
    // 803 has already written the member for this cycle: 801 leaves it as it is.
    setUpdateTime(device(), 2002, 2, 3, 4, 5, 6);
    // JsonCpp orders members by the bytes of their keys, so "a" comes before the time key, whose
    // UTF-8 bytes are all above 0x7F.
    const Answer answer = control(device(), IOCTL_JSON_TEXT, nullptr, 0, 4096, 4096);
    EXPECT_EQ(textOf(answer, answer.outLen), "{\"a\":1," + kTimeKeyText + ":\"" + time + "\"}\n");
}

// Runs `call` on another thread while this one holds jsonMutex_; whether it finished meanwhile.
bool finishesWhileLocked(kolvu& device, std::function<void()> call,
                         std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(device.jsonMutex_);
    // The async policy forces a second thread. A deferred call would not start until get(), on
    // this thread, and wait_for would never report it as ready.
    std::future<void> done = std::async(std::launch::async, std::move(call));
    const bool finished = done.wait_for(wait) == std::future_status::ready;
    // Must come before get(): a call that waits for the mutex could not finish while this thread
    // holds it, and both would hang.
    lock.unlock();
    // Waits for the call to end and passes on any exception it threw, so nothing still uses the
    // device after the return.
    done.get();
    return finished;
}

TEST_F(ControlTest, OnlyTheDocumentAnswersTakeTheLockAndTheyReleaseIt) {
    runCycle();
    auto call = [this](int code, int outCap) {
        // The inner lambda copies code and outCap, because it runs after this outer call has
        // returned and its parameters are gone.
        return [this, code, outCap] { control(device(), code, nullptr, 0, outCap, 4096); };
    };
    using std::chrono::milliseconds;
    for (int code : {IOCTL_JSON_TEXT, IOCTL_JSON_OBJECT}) {
        // 4096 takes the accepted path and 1 the refused one; both must wait for the lock and give
        // it back.
        for (int outCap : {4096, 1}) {
            SCOPED_TRACE(std::to_string(code) + ", outCap " + std::to_string(outCap));
            EXPECT_FALSE(finishesWhileLocked(device(), call(code, outCap), milliseconds(100)));
            // The call has ended by now, so the mutex must be free. The test stops here if it is
            // not, since unlocking a mutex this thread does not own is undefined.
            ASSERT_TRUE(device().jsonMutex_.try_lock());
            device().jsonMutex_.unlock();
        }
    }
    for (int code : {IOCTL_SIGNAL_A, IOCTL_SIGNAL_B, 802}) {
        SCOPED_TRACE(code);
        // The five seconds are only an upper limit for a slow machine; the wait ends as soon as
        // the call returns.
        EXPECT_TRUE(finishesWhileLocked(
            device(), [this, code] { control(device(), code, "{}"); }, milliseconds(5000)));
    }
}

}  // namespace
