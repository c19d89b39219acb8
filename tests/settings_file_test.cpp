#include "settings/settings_file.h"

#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using AlarmIds = std::map<std::string, std::string>;
using kolvu_settings::AiSignalMap;

const fs::path examplesDir = fs::path(__FILE__).parent_path().parent_path() / "examples/settings";

// A fresh device (data id 12, settings-file mode from construction) run in a temporary working
// directory of its own, so the relative ./ini/ paths see only the files a test writes.
class SettingsFile : public DeviceTest {
  protected:
    SettingsFile() : previous_(fs::current_path()) {
        char pattern[] = "/tmp/kolvu-settings-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        dir_ = made;
        fs::current_path(dir_);
        device().dataId_ = 12;
    }
    ~SettingsFile() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // InitSetting with a document that names no mode; the output lines.
    Lines init() {
        CoutCapture capture;
        EXPECT_EQ(device().InitSetting(Json::Value()), 0);
        return capture.lines();
    }
    template <typename E>
    Lines initThrows() {
        CoutCapture capture;
        EXPECT_THROW(device().InitSetting(Json::Value()), E);
        return capture.lines();
    }
    bool hostInitCalled() {
        const auto names = log().names();
        return !names.empty() && names.back() == "InitSetting";
    }
    AiSignalMap& ai() { return device().aiSignalMap_; }
    AlarmIds& alarms() { return device().alarmSignalIdMap_; }

    fs::path previous_;
    fs::path dir_;
};

TEST_F(SettingsFile, WorkedExampleInBothForms) {
    const AiSignalMap expectedAi{{"M1", {"S0001", "Volt"}}, {"M2", {"S0002", "S0002"}}};
    const AlarmIds expectedAlarms{{"A1", "X01"}};

    fs::create_directories("ini");
    fs::copy_file(examplesDir / "12.ini", "ini/12.ini");
    EXPECT_EQ(init(), (Lines{
                          "parse ini/yaml filename:./ini/12.ini",
                          "alarmSignalIdMap_ A1 : X01",
                          "AI 12",
                          "first:M1 second:S0001 name:Volt",
                          "first:M2 second:S0002 name:S0002",
                      }));
    EXPECT_EQ(ai(), expectedAi);
    EXPECT_EQ(alarms(), expectedAlarms);
    EXPECT_TRUE(hostInitCalled());

    ai().clear();
    alarms().clear();
    fs::copy_file(examplesDir / "12.yaml", "ini/12.yaml");
    EXPECT_EQ(init(), (Lines{
                          "parse ini/yaml filename:./ini/12.yaml",
                          "AI 12",
                          "first:M1 second:S0001 name:Volt",
                          "first:M2 second:S0002 name:S0002",
                      }));
    EXPECT_EQ(ai(), expectedAi);
    EXPECT_EQ(alarms(), expectedAlarms);
}

TEST_F(SettingsFile, SharedExamplesGiveTheSameMaps) {
    fs::create_directories("ini");
    fs::copy_file(examplesDir / "kolvu.ini", "ini/kolvu.ini");
    init();
    const AiSignalMap iniAi = ai();
    const AlarmIds iniAlarms = alarms();
    EXPECT_EQ(iniAi.size(), 3u);
    EXPECT_EQ(iniAlarms.at("直流告警_电池回路断告警[1]"), "A0201");
    EXPECT_EQ(iniAlarms.at("直流告警_电池放电告警"), "");

    ai().clear();
    alarms().clear();
    fs::copy_file(examplesDir / "kolvu.yaml", "ini/kolvu.yaml");
    init();
    EXPECT_EQ(ai(), iniAi);
    EXPECT_EQ(alarms(), iniAlarms);
}

TEST_F(SettingsFile, CandidatesTestedInOrder) {
    const std::string candidates[] = {
        "./ini/12.yaml",           "./ini/12.ini",           "./ini/kolvu.yaml",
        "./ini/kolvu.ini",         "./ini/tersan/12.yaml",   "./ini/tersan/12.ini",
        "./ini/tersan/kolvu.yaml", "./ini/tersan/kolvu.ini",
    };
    // With candidates i to 8 present, candidate i is the one taken.
    for (int i = 7; i >= 0; --i) {
        write(candidates[i], "");
        EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), candidates[i]);
    }
    // Pairs where a later directory or the type name must lose.
    fs::remove_all("ini");
    write("./ini/12.ini", "");
    write("./ini/tersan/12.yaml", "");
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/12.ini");
    fs::remove_all("ini");
    write("./ini/kolvu.yaml", "");
    write("./ini/tersan/12.yaml", "");
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/kolvu.yaml");
    // The whole unsigned range, in decimal.
    write("./ini/tersan/4294967295.ini", "");
    EXPECT_EQ(kolvu_settings::findSettingsFile(UINT_MAX, "other"), "./ini/tersan/4294967295.ini");
}

TEST_F(SettingsFile, ExistenceAloneEndsTheSearch) {
    // A directory under a candidate's name is found, and then fails to read.
    fs::create_directories("ini/12.yaml");
    write("./ini/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    initThrows<std::exception>();
    EXPECT_TRUE(ai().empty());
}

TEST_F(SettingsFile, NoCandidateKeepsTheMaps) {
    write("./ini/other/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    write("./tersan/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    ai()["kept"] = {"S", "N"};
    alarms()["kept"] = "X";
    EXPECT_EQ(init(), (Lines{
                          "data_id:12 model:kolvu b ini not found",
                          "parse ini/yaml filename:",
                      }));
    EXPECT_EQ(ai().size(), 1u);
    EXPECT_EQ(alarms().size(), 1u);
    EXPECT_TRUE(hostInitCalled());
}

TEST_F(SettingsFile, ValueSplitAtFirstComma) {
    write("./ini/12.ini",
          "; comment\n"
          "# comment\n"
          "[OTHER]\n"
          "M9=ignored\n"
          "[AI]\n"
          "M1 = S1\n"
          "M2=a,b,c\n"
          "M3=S1, Volt\n"
          "M4=,N\n"
          "M5=\n"
          "[ALARM]\n"
          "A1=,X\n"
          "A2=X01,extra,more\n"
          "A3=  X03  \n"
          "A4=\n");
    EXPECT_EQ(init(), (Lines{
                          "parse ini/yaml filename:./ini/12.ini",
                          "alarmSignalIdMap_ A1 : ",
                          "alarmSignalIdMap_ A2 : X01",
                          "alarmSignalIdMap_ A3 : X03",
                          "alarmSignalIdMap_ A4 : ",
                          "AI 12",
                          "first:M1 second:S1 name:S1",
                          "first:M2 second:a name:b,c",
                          "first:M3 second:S1 name: Volt",
                          "first:M4 second: name:N",
                          "first:M5 second: name:",
                      }));
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", ""}, {"A2", "X01"}, {"A3", "X03"}, {"A4", ""}}));
}

TEST_F(SettingsFile, IniErrors) {
    using boost::property_tree::ini_parser_error;
    using boost::property_tree::ptree_bad_path;
    struct Case {
        const char* text;
        bool badPath;        // ptree_bad_path, else ini_parser_error
        std::size_t aiKept;  // AI entries of the file stored before the error
    };
    const Case cases[] = {
        {"[ALARM]\nA=X\n", true, 0},
        {"[AI]\n[ALARM]\nA=X\n", true, 0},
        {"[AI]\nM1=S1\nM2=S2\n", true, 2},
        {"[AI]\nM1=S1\n[ALARM]\n", true, 1},
        {"[AI]\nM1=S1\nbroken\n[ALARM]\nA=X\n", false, 0},
        {"[AI]\nM1=S1\n=S2\n[ALARM]\nA=X\n", false, 0},
        {"[AI\nM1=S1\n[ALARM]\nA=X\n", false, 0},
        {"[AI]\nM1=S1\nM1=S2\n[ALARM]\nA=X\n", false, 0},
        {"[AI]\nM1=S1\n[ALARM]\nA=X\n[AI]\nM2=S2\n", false, 0},
    };
    for (const Case& c : cases) {
        ai() = {{"old", {"S", "N"}}};
        alarms() = {{"old", "X"}};
        log().clear();
        write("./ini/12.ini", c.text);
        Lines lines;
        if (c.badPath)
            lines = initThrows<ptree_bad_path>();
        else
            lines = initThrows<ini_parser_error>();
        EXPECT_EQ(lines, Lines{"parse ini/yaml filename:./ini/12.ini"}) << c.text;
        EXPECT_EQ(ai().size(), 1 + c.aiKept) << c.text;
        EXPECT_EQ(alarms(), (AlarmIds{{"old", "X"}})) << c.text;
        EXPECT_FALSE(hostInitCalled()) << c.text;
    }
}

TEST_F(SettingsFile, YamlEntries) {
    write("./ini/12.yaml",
          "ALARM:\n"
          "  A1: \",X\"\n"
          "  A2:\n"
          "  A3: X03, extra\n"
          "AI:\n"
          "  M2: S2\n"
          "  M1:\n"
          "  M3: 'a,b'\n"
          "  M3: c,d\n"
          "  7: 8\n");
    EXPECT_EQ(init(), (Lines{
                          "parse ini/yaml filename:./ini/12.yaml",
                          "AI 12",
                          "first:7 second:8 name:8",
                          "first:M1 second:null name:null",
                          "first:M2 second:S2 name:S2",
                          "first:M3 second:c name:d",
                      }));
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", ""}, {"A2", "null"}, {"A3", "X03"}}));
}

TEST_F(SettingsFile, YamlTablesOptional) {
    ai()["kept"] = {"S", "N"};
    const char* const documents[] = {"", "other: 1\n", "AI:\nALARM:\n", "AI: text\nALARM: []\n",
                                     "AI: {}\n"};
    for (const char* document : documents) {
        write("./ini/12.yaml", document);
        EXPECT_EQ(init(), (Lines{"parse ini/yaml filename:./ini/12.yaml", "AI 12",
                                 "first:kept second:S name:N"}))
            << document;
        EXPECT_EQ(ai().size(), 1u);
        EXPECT_TRUE(alarms().empty());
    }
}

TEST_F(SettingsFile, YamlErrorsKeepWhatWasStored) {
    ai()["M0"] = {"old", "old"};
    write("./ini/12.yaml", "AI:\n  M1: S1\n  M0: [1]\n  M2: S2\n");
    initThrows<YAML::TypedBadConversion<std::string>>();
    EXPECT_EQ(ai(), (AiSignalMap{{"M0", {"old", "old"}}, {"M1", {"S1", "S1"}}}));
    EXPECT_FALSE(hostInitCalled());

    write("./ini/12.yaml", "ALARM:\n  A1: X1\n  A2: {a: 1}\n");
    initThrows<YAML::Exception>();
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", "X1"}, {"A2", ""}}));  // the key was taken first

    const char* const failing[] = {"just text\n", "AI:\n  - M1\n", "ALARM:\n  - A1\n",
                                   "AI:\n  [k]: v\n", "AI: {M1: S1\n"};
    for (const char* document : failing) {
        write("./ini/12.yaml", document);
        EXPECT_EQ(initThrows<YAML::Exception>(), Lines{"parse ini/yaml filename:./ini/12.yaml"})
            << document;
    }
    EXPECT_EQ(ai().size(), 2u);
    EXPECT_EQ(alarms().size(), 2u);
}

TEST_F(SettingsFile, LoadsOnlyAddAndReplace) {
    write("./ini/12.ini", "[AI]\nM1=S1\nM2=S2\n[ALARM]\nA1=X1\nA2=X2\n");
    init();
    write("./ini/12.ini", "[AI]\nM2=T2\n[ALARM]\nA2=Y2\n");
    EXPECT_EQ(init(), (Lines{
                          "parse ini/yaml filename:./ini/12.ini",
                          "alarmSignalIdMap_ A2 : Y2",
                          "AI 12",
                          "first:M1 second:S1 name:S1",
                          "first:M2 second:T2 name:T2",
                      }));
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", "X1"}, {"A2", "Y2"}}));
}

}  // namespace
