// The plug-in through the host runner: what a whole device does to the host, read from the trace
// of a separate process that loads the real kolvu.so. Exceptions thrown inside the plug-in reach
// the host with their types.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host_run.h"

namespace {

using e2e::compact;
using e2e::hex;
using e2e::play;

// Each test plays a scenario in a separate process and checks the JSON lines of its trace. The
// step-end lines give the result or exception of each step, while stepLines cuts out the host
// calls made during a range of steps, from which callsNamed and firstCallArg take the arguments.
// Steps count from 1 in stepLines but from 0 in the vector of step ends, so stepLines(lines, 2, 2)
// belongs to steps[1]. The time of a run cannot be known beforehand, so tests read it from the
// traced get_ttime call and build it into the expected record.
constexpr std::size_t RECORD_SIZE = 6533;
// The time takes the last 7 bytes of the record: 6526 + 7 = 6533. It starts right where the last
// block ends, 6484 + 42 = 6526.
constexpr std::size_t TIME_OFFSET = 6526;

// The power system's blocks in polling order: the request that asks for each (info -1: none) and
// where its reply lands in the record.
struct Block {
    const char* name;
    int group;
    int command;
    int info;
    // Counted in bytes from the start of the record.
    std::size_t offset;
    // The size of the block in bytes, which is also how much a fill writes when the scenario gives
    // no reply.
    std::size_t capacity;
};
// The blocks lie back to back from byte 4, so each offset is the previous offset plus its
// capacity, as in 4 + 48 = 52. Changing one capacity moves every later offset and the record size.
// The order of the 24 entries matters too, because the expected calls are generated from it.
const Block blocks[] = {
    {"ac_analog", 0x40, 0x41, 0x01, 4, 48},         {"ac_status", 0x40, 0x43, 0x01, 52, 6},
    {"ac_alarm", 0x40, 0x44, 0x01, 58, 16},         {"ac_param", 0x40, 0x46, -1, 74, 26},
    {"rect_analog", 0x41, 0x41, -1, 100, 406},      {"rect_status", 0x41, 0x43, -1, 506, 242},
    {"rect_alarm", 0x41, 0x44, -1, 748, 202},       {"dc_analog", 0x42, 0x41, 0x01, 950, 633},
    {"dc_alarm", 0x42, 0x44, 0x01, 1583, 171},      {"dc_param", 0x42, 0x46, -1, 1754, 142},
    {"dc_ext_a7", 0x42, 0xA7, -1, 1896, 413},       {"dc_ext_a8", 0x42, 0xA8, -1, 2309, 393},
    {"dc_ext_a9", 0x42, 0xA9, -1, 2702, 36},        {"dc_ext_80", 0x42, 0x80, 0x01, 2738, 6},
    {"mon_ext_a1", 0xE1, 0xA1, -1, 2744, 37},       {"mon_alarm", 0xE1, 0x44, -1, 2781, 14},
    {"tenant_analog", 0xE2, 0x41, 0xFF, 2795, 102}, {"tenant_alarm", 0xE2, 0x44, 0xFF, 2897, 42},
    {"tenant_param", 0xE2, 0x46, 0xFF, 2939, 181},  {"unit_ext_a3", 0xE2, 0xA3, 0xFF, 3120, 2012},
    {"unit_alarm", 0xE2, 0xA4, 0xFF, 5132, 1208},   {"solar_analog", 0x43, 0x41, -1, 6340, 102},
    {"solar_status", 0x43, 0x43, -1, 6442, 42},     {"solar_alarm", 0x43, 0x44, -1, 6484, 42},
};

// The trace writes the numbers in decimal and the info byte as hex text followed by its length.
// The ac_analog request reads write_pmbus_cmd [64,65,"01",1], and ac_param, which has no info
// byte, reads write_pmbus_cmd [64,70].
std::string requestText(const Block& block) {
    std::string text =
        "write_pmbus_cmd [" + std::to_string(block.group) + "," + std::to_string(block.command);
    if (block.info >= 0) text += ",\"" + hex({static_cast<unsigned char>(block.info)}) + "\",1";
    return text + "]";
}

// The 7 bytes of update_time for the text get_ttime was traced with.
std::vector<unsigned char> timeBytes(const std::string& text) {
    unsigned year, month, day, hour, minute, second;
    EXPECT_EQ(std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute,
                          &second),
              6)
        << text;
    // The year is stored low byte first: 2000 is 0x07D0 and becomes 0xD0, 0x07. The other fields
    // take one byte each.
    return {static_cast<unsigned char>(year & 0xFF), static_cast<unsigned char>(year >> 8),
            static_cast<unsigned char>(month),       static_cast<unsigned char>(day),
            static_cast<unsigned char>(hour),        static_cast<unsigned char>(minute),
            static_cast<unsigned char>(second)};
}

// "更新时间" as the device writes it: the fields of the time without leading zeros.
std::string documentTime(const std::string& traced) {
    const auto bytes = timeBytes(traced);
    // Puts the year together again from its two bytes. Going through numbers is what drops the
    // zeros, so a month traced as 03 comes out as 3.
    return std::to_string(bytes[0] | bytes[1] << 8) + "-" + std::to_string(bytes[2]) + "-" +
           std::to_string(bytes[3]) + " " + std::to_string(bytes[4]) + ":" +
           std::to_string(bytes[5]) + ":" + std::to_string(bytes[6]);
}

// The trace lines from the end of step `first - 1` up to and including the end of step `last`.
std::vector<Json::Value> stepLines(const std::vector<Json::Value>& lines, std::size_t first,
                                   std::size_t last) {
    std::vector<Json::Value> out;
    std::size_t ended = 0;
    for (const Json::Value& line : lines) {
        // The line is tested before its own step end is counted, which keeps that step-end line in
        // the result. For first = last = 2, lines are taken while exactly one step has ended.
        if (ended + 1 >= first && ended < last) out.push_back(line);
        if (line.isMember("step")) ++ended;
    }
    return out;
}

std::vector<std::string> callsNamed(const std::vector<Json::Value>& lines,
                                    const std::string& name) {
    std::vector<std::string> out;
    for (const Json::Value& line : lines) {
        // Lines without a "call" member, such as step ends and printed text, yield null here,
        // which equals no name, so they drop out.
        if (line["call"] == name) out.push_back(compact(line["args"]));
    }
    return out;
}

std::string firstCallArg(const std::vector<Json::Value>& lines, const std::string& name) {
    for (const Json::Value& line : lines) {
        if (line["call"] == name) return line["args"][0].asString();
    }
    // ASSERT macros need a function that returns void, so a missing call is recorded as a failure
    // and the test goes on with an empty string.
    ADD_FAILURE() << "no " << name << " call";
    return std::string();
}

// Used to compare documents by content: once parsed and written compactly, spacing and the order
// of keys no longer matter.
Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

TEST(HostTrace, CycleAsksForEveryBlockInTurnAndPublishesTheWholeRecord) {
    TempDir dir;
    const auto run = play(dir, R"({"dataId": 258, "steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 0}}},
        {"do": "cycle", "fill": 90, "replies": {
            "ac_analog": "0102", "dc_alarm": {"hex": "0708", "length": 3}}}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto steps = e2e::stepEnds(lines);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(compact(steps[0]), R"({"result":0,"step":"initSetting"})");
    EXPECT_EQ(compact(steps[1]), R"({"replies":24,"result":0,"step":"cycle"})");

    const auto cycle = stepLines(lines, 2, 2);
    const std::string time = firstCallArg(cycle, "get_ttime");
    // Blocks without a reply are filled whole; a short reply leaves the rest of its block as it
    // was (zero); an odd length field counts whole bytes only.
    std::vector<unsigned char> record(RECORD_SIZE, 0);
    // The dataId 258 is 0x0102 and stands at the front of the record, low byte first.
    record[0] = 2;
    record[1] = 1;
    for (const Block& block : blocks) {
        for (std::size_t i = 0; i < block.capacity; ++i) record[block.offset + i] = 90;
    }
    // The reply for ac_analog covers 2 of its 48 bytes. The fill does not apply to a block that
    // has a reply, so the other 46 remain zero.
    std::fill(record.begin() + 4, record.begin() + 52, 0);
    record[4] = 1;
    record[5] = 2;
    std::fill(record.begin() + 1583, record.begin() + 1754, 0);
    // Length 3 covers one whole byte, so 07 is copied and 08 is not.
    record[1583] = 7;
    const auto stamp = timeBytes(time);
    // The time is stamped before the record is published, so SendSP and SaveDeviceHistory are
    // expected to carry the same bytes.
    std::copy(stamp.begin(), stamp.end(), record.begin() + TIME_OFFSET);

    // The exact sequence of host calls: a delay before each request, then the time, and after it
    // the publishing calls. One call too many, too few or out of order fails the comparison.
    std::vector<std::string> expected = {"RefreshStatus []"};
    for (const Block& block : blocks) {
        expected.push_back("SendDelayData [500]");
        expected.push_back(requestText(block));
    }
    expected.push_back("get_ttime [\"" + time + "\"]");
    expected.push_back("SendSP [5156,\"" + hex(record) + "\",6533,false]");
    expected.push_back("Reset []");
    expected.push_back("DoBatchCheckThreshold [0]");
    expected.push_back("SaveDeviceHistory [\"" + hex(record) + "\",6533]");
    EXPECT_EQ(e2e::callTexts(cycle), expected);

    // The plug-in's diagnostic line comes where it was written: between Reset and the batch.
    std::vector<std::string> tail;
    // The last five lines are Reset, the printed line, the batch check, the history and the step
    // end. They are checked separately because callTexts leaves printed text out and so cannot
    // show its position.
    for (std::size_t i = cycle.size() - 5; i < cycle.size(); ++i) tail.push_back(compact(cycle[i]));
    EXPECT_EQ(tail[0], R"({"args":[],"call":"Reset"})");
    EXPECT_EQ(tail[1], R"({"stdout":"rvSize is 0"})");
    EXPECT_EQ(tail[2], R"({"args":[0],"call":"DoBatchCheckThreshold"})");
}

struct SettingsFileCase {
    const char* name;
    const char* path;
    const char* text;
};
// Test names show the case by its name.
void PrintTo(const SettingsFileCase& value, std::ostream* out) {
    *out << value.name;
}

class SettingsFileAlarms : public ::testing::TestWithParam<SettingsFileCase> {};

// The settings list the alarms as solar, mains, rectifier, while the reports are expected as
// mains, rectifier, solar. The order therefore comes from the device's table and not from the
// file.
TEST_P(SettingsFileAlarms, AreReportedInTableOrderWithTheirStates) {
    TempDir dir;
    dir.write(GetParam().path, GetParam().text);
    // Active states: byte 11 of ac_alarm (mains failure) and byte 40 of solar_alarm.
    const std::string ac = std::string(11 * 2, '0') + "80";
    // Eighty zero digits are 40 bytes, which puts ff at byte 40. The active bytes are 80 and ff
    // here, so an alarm is active for values other than 1 as well. The rectifier alarm gets no
    // such byte and is reported as false.
    const std::string solar = std::string(40 * 2, '0') + "ff";
    const auto run = play(dir, R"({"dataId": 7, "steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": "1"}}},
        {"do": "cycle", "replies": {"ac_alarm": ")" +
                                   ac + R"(", "solar_alarm": ")" + solar + R"("}}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    EXPECT_EQ(compact(e2e::stepEnds(lines)[0]), R"({"result":0,"step":"initSetting"})");
    const std::string mains = "\"交流告警_交流停电告警\"";
    const std::string rect = "\"整流告警_模块故障告警[1]\"";
    const std::string sun = "\"太阳能告警_太阳能模块通讯断告警[10]\"";
    // An alarm with an empty id is not reported; the others in table order, numbered from 1.
    EXPECT_EQ(callsNamed(stepLines(lines, 2, 2), "CheckThresholdBool"),
              (std::vector<std::string>{
                  "[2,\"A1\",\"A1\"," + mains + "," + mains + ",true,1]",
                  "[2,\"R1\",\"R1\"," + rect + "," + rect + ",false,2]",
                  "[2,\"S10\",\"S10\"," + sun + "," + sun + ",true,3]",
              }));
}

// Both forms hold the same entries and must give the same reports. The id is the part before the
// comma, so ",unused" has an empty one. In YAML that value needs its quotes, because a plain
// scalar cannot begin with a comma.
INSTANTIATE_TEST_SUITE_P(
    BothForms, SettingsFileAlarms,
    ::testing::Values(SettingsFileCase{"Ini", "ini/7.ini",
                                       "[AI]\n电池电压=1001001001,电池电压\n[ALARM]\n"
                                       "太阳能告警_太阳能模块通讯断告警[10]=S10,solar\n"
                                       "交流告警_交流停电告警=A1\n整流告警_模块故障告警[1]=R1\n"
                                       "直流告警_电池放电告警=,unused\n"},
                      SettingsFileCase{
                          "Yaml", "ini/kolvu.yaml",
                          "AI:\n  电池电压: 1001001001,电池电压\nALARM:\n"
                          "  太阳能告警_太阳能模块通讯断告警[10]: S10,solar\n"
                          "  交流告警_交流停电告警: A1\n  整流告警_模块故障告警[1]: R1\n"
                          "  直流告警_电池放电告警: \",unused\"\n"}),
    [](const ::testing::TestParamInfo<SettingsFileCase>& info) { return info.param.name; });

TEST(HostTrace, ControlRequestsAnswerWithTheDocumentOfCurrentValues) {
    TempDir dir;
    dir.write("ini/kolvu.ini", "[AI]\n电池电压=1001001001,电池电压\n[ALARM]\nx=\n");
    // The first cycle gives the document its update time, setJson adds two values, and the control
    // requests then read the result. The last cycle is there to check the value that was set.
    const auto run = play(dir, R"({"steps": [
        {"do": "initSetting"},
        {"do": "cycle"},
        {"do": "setJson", "values": {"电池电压": 53.7, "状态": "正常"}},
        {"do": "ioctl", "code": 801},
        {"do": "ioctl", "code": 803},
        {"do": "ioctl", "code": 802, "outCap": 8},
        {"do": "cycle"}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto steps = e2e::stepEnds(lines);
    ASSERT_EQ(steps.size(), 7u);
    const std::string time = firstCallArg(stepLines(lines, 2, 2), "get_ttime");
    EXPECT_EQ(compact(steps[2]), R"({"step":"setJson"})");

    const Json::Value& text = steps[3];
    EXPECT_EQ(text["result"], 0);
    // The output buffer is traced as hex, so it is turned back into text before it can be parsed.
    // The reported length has to match and includes the closing line feed.
    const auto bytes = e2e::unhex(text["out"].asString());
    const std::string body(bytes.begin(), bytes.end());
    EXPECT_EQ(text["outLen"].asUInt(), body.size());
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), '\n');
    Json::Value expected(Json::objectValue);
    expected["更新时间"] = documentTime(time);
    expected["状态"] = "正常";
    // Held as a double in the document. The threshold check at the end gets it as a float, which
    // is why the same value appears there as 53.7000008.
    expected["电池电压"] = 53.7;
    EXPECT_EQ(compact(parse(body)), compact(expected));

    EXPECT_EQ(steps[4]["result"], 0);
    // Code 803 returns the same content as 801, but as a JSON document instead of text.
    EXPECT_EQ(compact(steps[4]["document"]), compact(expected));

    // Other codes go to the host base after the device's answer -1 is put in front.
    EXPECT_EQ(compact(steps[5]),
              R"({"code":802,"out":"ffffffff","outLen":4,"result":0,"step":"ioctl"})");
    // The host base is called for code 802 alone; 801 and 803 are answered by the device without
    // it.
    EXPECT_EQ(callsNamed(stepLines(lines, 6, 6), "DeviceIoControl"),
              (std::vector<std::string>{R"([802,"",0,8])"}));
    EXPECT_EQ(e2e::stdoutLines(stepLines(lines, 4, 6)),
              (std::vector<std::string>{"kolvu::DeviceIoControl 801", "kolvu::DeviceIoControl 803",
                                        "kolvu::DeviceIoControl 802"}));

    // The value the host set is checked at the next end of cycle, as a float.
    EXPECT_EQ(callsNamed(stepLines(lines, 7, 7), "CheckThreshold"),
              (std::vector<std::string>{R"(["1006001011","电池电压",53.7000008,1])"}));
}

TEST(HostTrace, TextWithoutRoomIsRefusedAndAValueThatIsNoNumberStopsTheCycle) {
    TempDir dir;
    dir.write("ini/kolvu.ini", "[AI]\n电池电压=1001001001,电池电压\n[ALARM]\nx=\n");
    const auto run = play(dir, R"({"steps": [
        {"do": "initSetting"},
        {"do": "ioctl", "code": 801, "outCap": 4},
        {"do": "setJson", "values": {"电池电压": "abc"}},
        {"do": "cycle"}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto steps = e2e::stepEnds(run.lines());
    ASSERT_EQ(steps.size(), 4u);
    // An untouched document is null and a line feed: 5 bytes, one more than there is room for.
    EXPECT_EQ(compact(steps[1]),
              R"({"code":801,"out":"00000000","outLen":5,"result":-1,"step":"ioctl"})");
    // The text "abc" is accepted by setJson and fails when the end of the cycle converts it to a
    // number. By then the 24 replies are in, and since the exception cut the step short there is
    // no result.
    EXPECT_EQ(steps[3]["exception"], "Json::Exception");
    EXPECT_EQ(steps[3]["replies"], 24);
    EXPECT_FALSE(steps[3].isMember("result"));
}

TEST(HostTrace, CacheImageIsPublishedWithTheCycleTime) {
    std::vector<unsigned char> image(RECORD_SIZE);
    // The cast keeps the low 8 bits, so neighbouring bytes differ and an image shifted by a byte
    // would show up in the comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7);
    TempDir dir;
    // Two images have the exact record size, one given as hex and one as a fill passed as a
    // string. The other two are one byte short and one byte long, 6532 and 6534, and must be
    // refused.
    const auto run = play(dir, R"({"steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 0}}},
        {"do": "loadFromCache", "hex": ")" +
                                   hex(image) + R"("},
        {"do": "loadFromCache", "fill": 17, "asString": true},
        {"do": "loadFromCache", "length": 6532},
        {"do": "loadFromCache", "fill": 1, "length": 6534, "asString": true}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto steps = e2e::stepEnds(lines);
    ASSERT_EQ(steps.size(), 5u);
    for (std::size_t i : {1, 2}) EXPECT_EQ(steps[i]["result"], true) << i;
    for (std::size_t i : {3, 4}) EXPECT_EQ(steps[i]["result"], false) << i;

    const auto first = stepLines(lines, 2, 2);
    auto published = image;
    const auto stamp = timeBytes(firstCallArg(first, "get_ttime"));
    // Just the 7 time bytes are replaced; the rest of the image, its first four bytes included, is
    // published as it was loaded.
    std::copy(stamp.begin(), stamp.end(), published.begin() + TIME_OFFSET);
    EXPECT_EQ(callsNamed(first, "SendSP"),
              (std::vector<std::string>{"[5156,\"" + hex(published) + "\",6533,false]"}));
    EXPECT_EQ(callsNamed(first, "SaveDeviceHistory"),
              (std::vector<std::string>{"[\"" + hex(published) + "\",6533]"}));

    const auto second = stepLines(lines, 3, 3);
    ASSERT_EQ(callsNamed(second, "SendSP").size(), 1u);
    // The fill 17 is 0x11, so the record begins with 11 four times over.
    EXPECT_EQ(callsNamed(second, "SendSP")[0].rfind("[5156,\"11111111", 0), 0u);
    // A refused image makes no host call.
    EXPECT_TRUE(e2e::callTexts(stepLines(lines, 4, 5)).empty());
}

struct SettingsError {
    const char* name;
    const char* path;  // settings file written, if any
    const char* text;
    const char* document;
    const char* type;
    const char* what;  // part of the exception's text
};
// Test names show the case by its name.
void PrintTo(const SettingsError& value, std::ostream* out) {
    *out << value.name;
}

class SettingsErrors : public ::testing::TestWithParam<SettingsError> {};

// The second step asks for a value after the failed initSetting. Its answer, that the data is not
// ready, shows that the device object survived the exception and can still be called.
TEST_P(SettingsErrors, ReachTheHostWithTheirTypeAndTheNextStepRuns) {
    const SettingsError& error = GetParam();
    TempDir dir;
    // Tests the first character of the path, so a case can do without a settings file and put its
    // mistake into the document.
    if (*error.path) dir.write(error.path, error.text);
    const auto run = play(dir, std::string(R"({"steps": [{"do": "initSetting", "document": )") +
                                   error.document + R"(}, {"do": "getValue"}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto steps = e2e::stepEnds(lines);
    ASSERT_EQ(steps.size(), 2u);
    // The type name is checked as well as the text, because an exception thrown in the plug-in has
    // to be recognised by a handler in the host program, across the library boundary.
    EXPECT_EQ(steps[0]["exception"], error.type);
    EXPECT_NE(steps[0]["what"].asString().find(error.what), std::string::npos) << steps[0]["what"];
    EXPECT_FALSE(steps[0].isMember("result"));
    // The host's own settings operation is not reached.
    EXPECT_TRUE(callsNamed(lines, "InitSetting").empty());
    EXPECT_EQ(compact(steps[1]),
              R"({"exception":"std::out_of_range","step":"getValue","what":"数据未就绪"})");
}

// Missing sections and a line without an equals sign are both expected under the same boost type,
// so the text has to tell them apart: it names the section or the file. The YAML cases cover text
// that does not parse and text that parses but has no sections.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsErrors,
    ::testing::Values(SettingsError{"IniWithoutAi", "ini/kolvu.ini", "[ALARM]\nA=1\n", "{}",
                                    "boost::property_tree::ptree_error", "AI"},
                      SettingsError{"IniWithoutAlarm", "ini/kolvu.ini", "[AI]\nM=S,N\n", "{}",
                                    "boost::property_tree::ptree_error", "ALARM"},
                      SettingsError{"IniLineWithoutEquals", "ini/kolvu.ini", "[AI]\nM\n", "{}",
                                    "boost::property_tree::ptree_error", "kolvu.ini"},
                      SettingsError{"YamlNotValid", "ini/kolvu.yaml", "AI: [1, 2\n", "{}",
                                    "YAML::Exception", ""},
                      SettingsError{"YamlScalarRoot", "ini/kolvu.yaml", "just text\n", "{}",
                                    "YAML::Exception", ""},
                      SettingsError{"ModeThatIsAnArray", "", "",
                                    R"({"appSetting": {"b_mode": [1]}})", "Json::Exception", ""}),
    [](const ::testing::TestParamInfo<SettingsError>& info) { return info.param.name; });

TEST(HostTrace, ValueQueriesAnswerWithAReason) {
    TempDir dir;
    // The clock may tick between the host setting the age and the device reading it, so the ages
    // stay a second clear of the 61-second limit.
    const auto run = play(dir, R"({"steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 0}}},
        {"do": "getValue", "id": 3, "name": "电池电压"},
        {"do": "cycle"},
        {"do": "getValue"},
        {"do": "getValue", "age": 59},
        {"do": "getValue", "age": 61},
        {"do": "getValue", "age": -3600}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto steps = e2e::stepEnds(run.lines());
    ASSERT_EQ(steps.size(), 7u);
    std::vector<std::string> reasons;
    for (std::size_t i : {1, 3, 4, 5, 6}) {
        EXPECT_EQ(steps[i]["exception"], "std::out_of_range") << i;
        reasons.push_back(steps[i]["what"].asString());
    }
    EXPECT_EQ(reasons, (std::vector<std::string>{"数据未就绪", "不支持变量", "不支持变量",
                                                 "数据已超时", "不支持变量"}));
}

// A settings file is bytes. Every trace line stays valid JSON (lines() checks each as strict
// UTF-8): each byte outside a well-formed sequence is written as U+FFFD, in diagnostic lines,
// host call arguments and step ends alike, and well-formed text goes through unchanged.
#define FFFD "\xEF\xBF\xBD"
TEST(HostTrace, TextsThatAreNotUtf8ReachTheTraceWithEachBadByteReplaced) {
    TempDir dir;
    dir.write("ini/12.ini", "[AI]\n\xff\xfe=\x80,\xc3\n[ALARM]\nk=v\n");
    const auto run = play(dir, R"({"dataId": 12, "steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 1}}},
        {"do": "bao", "id": ")"
                               "\x80"
                               R"(", "setting": {"abs_enabled": true, "abs_delta": 0.5}},
        {"do": "setJson", "values": {")"
                               "\xff\xfe"
                               R"(": 53.5}},
        {"do": "cycle"}, {"do": "ioctl", "code": 803}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto printed = e2e::stdoutLines(lines);
    EXPECT_NE(
        std::find(printed.begin(), printed.end(), "first:" FFFD FFFD " second:" FFFD " name:" FFFD),
        printed.end())
        << run.out;
    EXPECT_EQ(callsNamed(lines, "CheckAOReport"), std::vector<std::string>{"[\"" FFFD "\",53.5]"});
    const Json::Value document = e2e::stepEnds(lines).back()["document"];
    EXPECT_EQ(document[FFFD FFFD], 53.5) << compact(document);
    EXPECT_TRUE(document.isMember("更新时间")) << compact(document);
}

// Where a sequence is not well-formed, each of its bytes is one U+FFFD.
TEST(HostTrace, OverlongSurrogateTooLargeAndCutShortSequencesAreRepairedByteByByte) {
    struct Case {
        const char* bytes;
        const char* written;
    };
    const Case cases[] = {
        {"\xC3\xA9", "\xC3\xA9"},                                  // U+00E9
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                          // U+4E2D
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},  // around the surrogates
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // U+1F600
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                  // U+10FFFF, the last
        {"\xC0\x80", FFFD FFFD},                                   // overlong
        {"\xC1\xBF", FFFD FFFD},                                   // overlong
        {"\xE0\x9F\xBF", FFFD FFFD FFFD},                          // overlong
        {"\xF0\x8F\xBF\xBF", FFFD FFFD FFFD FFFD},                 // overlong
        {"\xED\xA0\x80", FFFD FFFD FFFD},                          // a surrogate
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},                 // past U+10FFFF
        {"\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD},                 // past U+10FFFF
        {"\xE4\xB8z", FFFD FFFD "z"},                              // cut short
        {"\xF0\x9F\x98\xC3\xA9", FFFD FFFD FFFD "\xC3\xA9"},       // cut short by a whole sequence
        {"\x80\xBF", FFFD FFFD},                                   // continuations without a lead
        {"\xFF\xFE", FFFD FFFD},                                   // never in UTF-8
    };
    std::string settings = "[AI]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        settings +=
            "k" + std::to_string(10 + i) + cases[i].bytes + "=" + std::to_string(i) + ",n\n";
    // Cut short at the end of the text.
    settings += "end=99,\xE4\xB8\n[ALARM]\nk=v\n";
    TempDir dir;
    dir.write("ini/12.ini", settings);
    const auto run = play(dir, R"({"dataId": 12, "steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 1}}}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto printed = e2e::stdoutLines(run.lines());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string expected = "first:k" + std::to_string(10 + i) + cases[i].written +
                                     " second:" + std::to_string(i) + " name:n";
        EXPECT_NE(std::find(printed.begin(), printed.end(), expected), printed.end())
            << "case " << i << ": " << expected;
    }
    EXPECT_NE(std::find(printed.begin(), printed.end(), "first:end second:99 name:" FFFD FFFD),
              printed.end());
}
#undef FFFD

TEST(HostTrace, InjectedHostFailureEndsItsStepOnly) {
    TempDir dir;
    // Without "at" the next call of that name fails, and just once, so the second cycle succeeds.
    // With "at" 2 the first loadFromCache passes and the second one fails.
    const auto run = play(dir, R"({"steps": [
        {"do": "initSetting", "document": {"appSetting": {"b_mode": 0}}},
        {"do": "fail", "call": "SendSP"},
        {"do": "cycle"},
        {"do": "cycle"},
        {"do": "fail", "call": "get_ttime", "at": 2},
        {"do": "loadFromCache"},
        {"do": "loadFromCache"}]})");
    // Exceptions inside steps are part of the trace and do not change the exit status.
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    const auto steps = e2e::stepEnds(lines);
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(
        compact(steps[2]),
        R"({"exception":"std::runtime_error","replies":24,"step":"cycle","what":"injected"})");
    // The failing call is traced, then nothing more of that end of cycle.
    const auto failed = e2e::callTexts(stepLines(lines, 3, 3));
    EXPECT_EQ(failed.back().substr(0, 7), "SendSP ");
    EXPECT_EQ(compact(steps[3]), R"({"replies":24,"result":0,"step":"cycle"})");
    EXPECT_EQ(callsNamed(stepLines(lines, 4, 4), "SaveDeviceHistory").size(), 1u);

    EXPECT_EQ(steps[5]["result"], true);
    EXPECT_EQ(steps[6]["exception"], "std::runtime_error");
    // The one call traced is the failing get_ttime itself; nothing is published after it.
    EXPECT_EQ(e2e::callTexts(stepLines(lines, 7, 7)).size(), 1u);
}

// Both scenarios are the same number of steps; only how many of them are cycles differs, so the
// difference in peak memory is what the runner keeps per cycle (each cycle traces two copies of
// the whole record, about 30 KB).
std::string cyclesThenRefreshes(std::size_t cycles, std::size_t steps) {
    std::string text = R"({"dataId": 12, "steps": [)";
    for (std::size_t i = 0; i < steps; ++i) {
        if (i > 0) text += ",";
        // The first steps are cycles and the rest refreshes, so cyclesThenRefreshes(100, 10000)
        // gives 100 cycles and 9900 refreshes.
        text += i < cycles ? R"({"do":"cycle"})" : R"({"do":"refresh"})";
    }
    return text + "]}";
}

TEST(HostTrace, MemoryDoesNotGrowWithTheNumberOfCycles) {
    TempDir dir;
    e2e::RunOptions quiet;
    // Output and trace both go to /dev/null, so neither this process nor the disk has to hold what
    // 10000 cycles write.
    quiet.stdoutPath = "/dev/null";
    long peakKb[2] = {0, 0};
    const std::size_t cycles[2] = {100, 10000};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.write("scenario.json", cyclesThenRefreshes(cycles[i], 10000));
        const auto run =
            e2e::runHost({"--plugin", KOLVU_PLUGIN_PATH, "--trace", "/dev/null", path}, quiet);
        ASSERT_EQ(run.status, 0) << run.err;
        peakKb[i] = run.peakKb;
    }
    // The second run has 9900 more cycles. Keeping about 30 KB for each would add nearly 300 MB,
    // while the 4 MiB allowed here come to some 420 bytes a cycle, enough for noise between runs
    // but not for stored records.
    EXPECT_LT(peakKb[1] - peakKb[0], 4 * 1024)
        << "peak " << peakKb[0] << " KiB at 100 cycles, " << peakKb[1] << " KiB at 10000";
}

// The length 2147483647 is the largest 32-bit int, so a buffer of that size would take 2 GiB. The
// peak is held under 256 MiB, which leaves no room for one that is filled.
TEST(HostTrace, ANullBodyIsANullPointerWhateverItsLength) {
    TempDir dir;
    const auto run = play(dir, R"({"steps": [
        {"do": "ioctl", "code": 310, "bodyNull": true, "inLen": 2147483647},
        {"do": "ioctl", "code": 801, "bodyNull": true, "inLen": 2147483647, "outCap": 4}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto steps = e2e::stepEnds(run.lines());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(compact(steps[0]), R"({"code":310,"out":"","outLen":0,"result":-1,"step":"ioctl"})");
    EXPECT_EQ(compact(steps[1]),
              R"({"code":801,"out":"00000000","outLen":5,"result":-1,"step":"ioctl"})");
    // No buffer of inLen bytes was made for either.
    EXPECT_LT(run.peakKb, 256 * 1024);
}

// An empty reply is still a reply: the cycle goes on past ac_alarm and counts it among the 24. The
// lone reply before it arrives outside a cycle and returns 1, whereas the finished cycle ends with
// 0.
TEST(HostTrace, AnEmptyReplyCopiesNothing) {
    TempDir dir;
    const auto run = play(dir, R"({"steps": [
        {"do": "reply", "hex": ""},
        {"do": "cycle", "fill": 1, "replies": {"ac_alarm": ""}}]})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto steps = e2e::stepEnds(run.lines());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(compact(steps[0]), R"({"result":1,"step":"reply"})");
    EXPECT_EQ(compact(steps[1]), R"({"replies":24,"result":0,"step":"cycle"})");
}

}  // namespace
