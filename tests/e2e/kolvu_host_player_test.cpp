// The host runner's answers to a device that gets the protocol wrong: the power system's error
// lines, the reply limit of a cycle, and what the power system sends for each block. A correct
// plug-in never takes these paths, so they are played here against a device made to misbehave.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/pmbus_protocol.h"
#include "standin/host_call_log.h"
#include "standin/runner/player.h"
#include "standin/runner/report.h"
#include "standin/runner/scenario.h"

namespace {

// Plays scenarios inside the test process against a device whose behaviour each test sets through
// two callbacks. A cycle step calls RefreshStatus, whose callback sends the first request; the
// player answers through process_payload, whose callback may send the next one and returns 1 to go
// on or 0 to end the cycle. Each reply is recorded before its callback runs. The play function
// parses the steps, runs them and returns just the step-end lines, so a test can compare what the
// player reported with what the device received.
class ScriptedDevice : public PMBusProtocol {
  public:
    // The default sends nothing, which in a cycle is reported as an error; a test that plays one
    // has to replace it.
    std::function<void(ScriptedDevice&)> onRefresh = [](ScriptedDevice&) {};
    // The result of process_payload; the device may send requests from here.
    std::function<int(ScriptedDevice&)> onReply = [](ScriptedDevice&) { return 0; };
    std::vector<std::string> replies;  // "length:hex of the info bytes the length covers"

    int RefreshStatus() override {
        onRefresh(*this);
        return 1;
    }
    int process_payload() override {
        // The length field counts hex digits, two to a byte, and the division drops an odd one:
        // length 3 covers one byte. Recording comes first so that a callback can count the current
        // reply in replies.size().
        replies.push_back(std::to_string(reply_->length) + ":" +
                          standin::hex(reply_->info, reply_->length / 2));
        return onReply(*this);
    }
    bool LoadFromCache(const unsigned char*, int) override { return false; }
    void RoundDone() override {}
};

// The step-end lines of playing `steps` (a JSON array) against `device`.
std::vector<std::string> play(ScriptedDevice& device, const std::string& steps) {
    const standin::runner::Scenario scenario =
        standin::runner::parseScenario("{\"steps\": " + steps + "}");
    std::ostringstream trace;
    auto report = standin::runner::makeTrace(trace);
    {
        // The report is created before the player and outlives it, as the player writes to it on
        // every step.
        standin::runner::Player player(device, *report);
        for (const auto& step : scenario.steps) player.play(step);
    }
    std::vector<std::string> ends;
    std::istringstream lines(trace.str());
    for (std::string line; std::getline(lines, line);) {
        // The trace also holds host calls, so step ends are picked by their first key.
        if (line.rfind("{\"step\"", 0) == 0) ends.push_back(line);
    }
    return ends;
}

// At namespace scope, so lambdas can take its address without capturing it.
const unsigned char one = 0x01;

TEST(HostPlayer, RequestsThePowerSystemDoesNotKnowEndTheCycleWithAnErrorLine) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDevice&)> send;
        const char* end;
    };
    const unsigned char two[] = {0x01, 0x01};
    // The first three cases each spoil a known request: 0x40 0x41 needs the info byte 0x01, and
    // 0x40 0x46 takes none.
    const Case cases[] = {
        {"info byte missing", [](ScriptedDevice& d) { d.write_pmbus_cmd(0x40, 0x41); },
         R"({"step":"cycle","replies":0,"error":"the power system does not know the request 0x40 0x41"})"},
        {"wrong info byte", [](ScriptedDevice& d) { d.write_pmbus_cmd(0x40, 0x46, &one, 1); },
         R"({"step":"cycle","replies":0,"error":"the power system does not know the request 0x40 0x46 with the info byte 0x01"})"},
        {"two data bytes", [&two](ScriptedDevice& d) { d.write_pmbus_cmd(0x40, 0x41, two, 2); },
         R"({"step":"cycle","replies":0,"error":"the power system does not know the request 0x40 0x41 with the data \"0101\" of length 2"})"},
        {"nothing sent", [](ScriptedDevice&) {},
         R"({"step":"cycle","replies":0,"error":"the device sent no request to answer"})"},
    };
    for (const Case& c : cases) {
        ScriptedDevice device;
        device.onRefresh = c.send;
        EXPECT_EQ(play(device, R"([{"do": "cycle"}])"), std::vector<std::string>{c.end}) << c.name;
        EXPECT_TRUE(device.replies.empty()) << c.name;
    }
}

TEST(HostPlayer, ACycleThatNeverEndsStopsAfter100Replies) {
    ScriptedDevice device;
    auto ask = [](ScriptedDevice& d) { d.write_pmbus_cmd(0x43, 0x41); };
    device.onRefresh = ask;
    // Sends a new request for each reply and returns 1, so nothing but the limit can end the
    // cycle. The last result, 1, is still reported beside the error.
    device.onReply = [&](ScriptedDevice& d) {
        ask(d);
        return 1;
    };
    EXPECT_EQ(
        play(device, R"([{"do": "cycle"}])"),
        std::vector<std::string>{
            R"({"step":"cycle","replies":100,"result":1,"error":"the cycle did not end within 100 replies"})"});
    EXPECT_EQ(device.replies.size(), 100u);
}

TEST(HostPlayer, EachRequestGetsItsBlocksReplyOrTheFillForTheWholeBlock) {
    ScriptedDevice device;
    device.onRefresh = [](ScriptedDevice& d) { d.write_pmbus_cmd(0x40, 0x44, &one, 1); };
    device.onReply = [](ScriptedDevice& d) {
        // The first reply triggers a request for mon_alarm, which has no reply of its own and gets
        // the fill; the second ends the cycle with 0. The later reply step is the third and
        // returns 1.
        if (d.replies.size() == 1) d.write_pmbus_cmd(0xE1, 0x44);
        return d.replies.size() == 2 ? 0 : 1;
    };
    EXPECT_EQ(play(device, R"([{"do": "cycle", "fill": 7,
                                "replies": {"ac_alarm": {"hex": "0a0b0c", "length": 3}}},
                               {"do": "reply", "hex": "ff"}])"),
              (std::vector<std::string>{R"({"step":"cycle","replies":2,"result":0})",
                                        R"({"step":"reply","result":1})"}));
    // mon_alarm holds 14 bytes; of a reply only the bytes its length field covers are read.
    std::string fill;
    for (int i = 0; i < 14; ++i) fill += "07";
    EXPECT_EQ(device.replies, (std::vector<std::string>{"3:0a", "28:" + fill, "2:ff"}));
}

TEST(HostPlayer, AnExceptionOfNoStandardTypeIsNamedUnknown) {
    ScriptedDevice device;
    // An int has no message, so "what" stays empty. The second refresh shows that play goes on
    // after the first one threw.
    device.onRefresh = [](ScriptedDevice&) { throw 5; };
    EXPECT_EQ(play(device, R"([{"do": "refresh"}, {"do": "refresh"}])"),
              (std::vector<std::string>{R"({"step":"refresh","exception":"unknown","what":""})",
                                        R"({"step":"refresh","exception":"unknown","what":""})"}));
}

}  // namespace
