/*
 * Checks how InitSetting, given a document that names no mode, finds a settings file under ./ini/
 * and loads its AI and ALARM tables into two maps of the device. A test writes files into the
 * fixture's temporary working directory, runs init(), initThrows() or initInChild(), then compares
 * captured output, maps and host log. The maps belong to the device and a load adds to them, so a
 * test needing a clean start clears or presets them. File kinds that could block or never end load
 * in a forked child, which reports as text through a pipe.
 */
#include "settings/settings_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/cout_capture.h"
#include "support/device_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using AlarmIds = std::map<std::string, std::string>;
using kolvu_settings::AiSignalMap;

// Two parents up from this source file is the directory that holds both tests/ and examples/. The
// fixture changes the working directory, so this resolves only if the compiler was given an
// absolute source path.
const fs::path examplesDir = fs::path(__FILE__).parent_path().parent_path() / "examples/settings";

// A fresh device (data id 12, settings-file mode from construction) run in a temporary working
// directory of its own, so the relative ./ini/ paths see only the files a test writes.
class SettingsFile : public DeviceTest {
  protected:
    // The id becomes part of the candidate file names, hence the 12.ini and 12.yaml in the tests
    // below.
    SettingsFile() { device().dataId_ = 12; }

    // Callers rely on missing parent directories being created: CandidatesTestedInOrder starts by
    // writing ./ini/tersan/kolvu.ini into an empty directory.
    void write(const std::string& path, const std::string& text) const { dir_.write(path, text); }
    // InitSetting with a document that names no mode; the output lines.
    Lines init() {
        // A null Json::Value has no appSetting, so the mode set at construction stays in force.
        // The capture must exist before the call, and its lines are taken before it is destroyed.
        CoutCapture capture;
        EXPECT_EQ(device().InitSetting(Json::Value()), 0);
        return capture.lines();
    }
    // EXPECT_THROW also accepts types derived from E. The lines printed before the throw are
    // returned, which shows how far the load got.
    template <typename E>
    Lines initThrows() {
        CoutCapture capture;
        EXPECT_THROW(device().InitSetting(Json::Value()), E);
        return capture.lines();
    }
    // The host operation is the last step of InitSetting, so a load that throws never reaches it.
    // The log keeps earlier calls, so a test that has already had a successful load must clear it
    // first.
    bool hostInitCalled() {
        const auto names = log().names();
        return !names.empty() && names.back() == "InitSetting";
    }
    // InitSetting in a child process with a 10 s watchdog, so that a call that blocks or reads
    // without end fails the test instead of stopping it. Returns the child's account of the call:
    // the error's type and text, both maps afterwards, then the output lines.
    Lines initInChild() {
        int channel[2];
        // One line is fewer than the four a full account has, so the caller reports it as a
        // missing account.
        if (pipe(channel) != 0) return {"pipe failed"};
        // The child works on a copy of the device. Its changes to the maps are not visible in the
        // parent, which is why they travel back as text.
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            // SIGALRM is left at its default action, which kills the child after 10 s even while
            // it is blocked in open or read.
            alarm(10);
            const std::string account = describeInit();
            // A pipe may take less than was asked for, so the loop goes on from the first unsent
            // byte. The leading :: selects the system call rather than the fixture's own write().
            for (std::size_t done = 0; done < account.size();) {
                const ssize_t count =
                    ::write(channel[1], account.data() + done, account.size() - done);
                if (count <= 0) _exit(1);
                done += static_cast<std::size_t>(count);
            }
            // _exit ends the child here, without running the rest of the test program or flushing
            // stdio buffers copied from the parent.
            _exit(0);
        }
        // The parent must drop its own copy of the write end, or read would never report end of
        // file after the child exits.
        close(channel[1]);
        std::string account;
        char chunk[4096];
        // Reads up to end of file before waiting. With waitpid first, an account larger than the
        // pipe's buffer would leave the child stuck in write and the parent stuck waiting.
        for (ssize_t count; (count = read(channel[0], chunk, sizeof chunk)) > 0;)
            account.append(chunk, static_cast<std::size_t>(count));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal, such as SIGALRM from the watchdog, fails the test here;
        // whatever it managed to send is still returned.
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "InitSetting did not return: " << strsignal(WTERMSIG(status));
        Lines lines;
        std::istringstream in(account);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string describeInit() {
        std::string error = "none";
        Lines output;
        {
            CoutCapture capture;
            try {
                device().InitSetting(Json::Value());
            } catch (const YAML::BadFile& e) {
                error = std::string("YAML::BadFile ") + e.what();
            } catch (const YAML::Exception& e) {
                error = std::string("YAML::Exception ") + e.what();
            } catch (const boost::property_tree::ptree_bad_path& e) {
                error = std::string("ptree_bad_path ") + e.what();
            } catch (const boost::property_tree::ini_parser_error& e) {
                error = std::string("ini_parser_error ") + e.what();
            } catch (const std::exception& e) {
                error = std::string("other ") + e.what();
            }
            // Taken after the handlers, so that lines printed before an error are kept as well.
            output = capture.lines();
        }
        // Long texts by their size only.
        const auto text = [](const std::string& t) {
            // A text of 16 bytes is still shown in full; one of 1000000 bytes becomes "<1000000
            // bytes>".
            return t.size() <= 16 ? t : "<" + std::to_string(t.size()) + " bytes>";
        };
        std::string account = error + "\nai:";
        for (const auto& entry : ai())
            account += " " + entry.first + "=" + text(entry.second.first) + "," +
                       text(entry.second.second);
        account += "\nalarms:";
        for (const auto& entry : alarms()) account += " " + entry.first + "=" + entry.second;
        for (const std::string& line : output) account += "\n" + line;
        return account + "\n";
    }
    // References to the device's own maps: tests use them both to preset entries and to read
    // results.
    AiSignalMap& ai() { return device().aiSignalMap_; }
    AlarmIds& alarms() { return device().alarmSignalIdMap_; }

    TempDir dir_{"kolvu-settings", TempDir::Enter::yes};
};

// An AI value without a comma serves as both id and name, so M2 becomes S0002 twice. The INI form
// also prints a line for each alarm, while the YAML form prints none.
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

    // Without clearing, entries left from the INI load would hide anything the YAML load failed to
    // store.
    ai().clear();
    alarms().clear();
    // 12.ini is still present, so this also relies on the YAML form being tried before the INI
    // form.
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

// No file is named after id 12 here, so the search falls through to the type name kolvu.
TEST_F(SettingsFile, SharedExamplesGiveTheSameMaps) {
    fs::create_directories("ini");
    fs::copy_file(examplesDir / "kolvu.ini", "ini/kolvu.ini");
    init();
    const AiSignalMap iniAi = ai();
    const AlarmIds iniAlarms = alarms();
    EXPECT_EQ(iniAi.size(), 3u);
    // The bracketed index stays part of the key, and at() throws if the key was stored
    // differently.
    EXPECT_EQ(iniAlarms.at("直流告警_电池回路断告警[1]"), "A0201");
    // An entry with an empty value is stored with an empty id rather than left out.
    EXPECT_EQ(iniAlarms.at("直流告警_电池放电告警"), "");

    ai().clear();
    alarms().clear();
    fs::copy_file(examplesDir / "kolvu.yaml", "ini/kolvu.yaml");
    init();
    EXPECT_EQ(ai(), iniAi);
    EXPECT_EQ(alarms(), iniAlarms);
}

// The search goes directory by directory, within each by id before type name, and for each name
// YAML before INI.
TEST_F(SettingsFile, CandidatesTestedInOrder) {
    const std::string candidates[] = {
        "./ini/12.yaml",           "./ini/12.ini",           "./ini/kolvu.yaml",
        "./ini/kolvu.ini",         "./ini/tersan/12.yaml",   "./ini/tersan/12.ini",
        "./ini/tersan/kolvu.yaml", "./ini/tersan/kolvu.ini",
    };
    // With candidates i to 8 present, candidate i is the one taken.
    for (int i = 7; i >= 0; --i) {
        // Files pile up from the last candidate to the first, so each new one has to beat every
        // later one. They are empty because the search looks at existence, not content.
        write(candidates[i], "");
        EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), candidates[i]);
    }
    // Pairs where a later directory or the type name must lose.
    fs::remove_all("ini");
    write("./ini/12.ini", "");
    write("./ini/tersan/12.yaml", "");
    // The INI file in ./ini/ beats the YAML file in ./ini/tersan/: directory counts before form.
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/12.ini");
    fs::remove_all("ini");
    write("./ini/kolvu.yaml", "");
    write("./ini/tersan/12.yaml", "");
    // unreachable
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/kolvu.yaml");
    // The whole unsigned range, in decimal.
    write("./ini/tersan/4294967295.ini", "");
    // Nothing is named "other" and the remaining files carry different ids, so only the id can
    // match. Formatted as a signed number it would read -1 and miss the file.
    EXPECT_EQ(kolvu_settings::findSettingsFile(UINT_MAX, "other"), "./ini/tersan/4294967295.ini");
}

TEST_F(SettingsFile, ExistenceAloneEndsTheSearch) {
    // A directory under a candidate's name is found, and then fails to read.
    fs::create_directories("ini/12.yaml");
    // A valid file one place later in the order; the empty map afterwards proves that the failed
    // read did not fall back to it.
    write("./ini/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    initThrows<YAML::BadFile>();
    EXPECT_TRUE(ai().empty());
}

// Neither ./ini/other/ nor ./tersan/ is searched. Finding nothing is not an error: InitSetting
// still returns 0 and reaches the host operation, but prints no "AI 12" line because no load takes
// place.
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

// For AI entries the text before the first comma is the id and everything after it the name, so
// "a,b,c" gives id "a" and name "b,c". The parser trims the ends of the whole value, not the blank
// after a comma, hence the name " Volt". Alarm entries keep just the part before the comma, so
// ",X" stores an empty id. Sections other than the two tables are ignored.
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

// Two kinds of failure differ in what they leave behind. A syntax error, duplicate key or
// duplicate section stops the parser before anything is stored. A missing section shows up later,
// on lookup: AI entries are stored before ALARM is looked up, so they stay. The parser drops a
// section without keys, which makes an empty [AI] or [ALARM] count as missing.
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
        // hostInitCalled() looks at the last logged call, so calls from earlier rows must not
        // remain.
        log().clear();
        write("./ini/12.ini", c.text);
        Lines lines;
        if (c.badPath)
            lines = initThrows<ptree_bad_path>();
        else
            lines = initThrows<ini_parser_error>();
        EXPECT_EQ(lines, Lines{"parse ini/yaml filename:./ini/12.ini"}) << c.text;
        // The preset "old" entry counts as one: the third row keeps M1 and M2, giving 1 + 2 = 3.
        EXPECT_EQ(ai().size(), 1 + c.aiKept) << c.text;
        EXPECT_EQ(alarms(), (AlarmIds{{"old", "X"}})) << c.text;
        EXPECT_FALSE(hostInitCalled()) << c.text;
    }
}

// Values are taken as text: an absent value becomes "null" and the key 7 becomes "7". Unlike in
// INI, a repeated key is accepted and the later value wins, so M3 ends as c and d. The map is
// sorted, so the output does not follow the file's order.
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

// A table that is missing, null, plain text, an empty list or an empty map loads as no entries,
// and even an empty document is accepted. The "AI 12" listing still appears and shows what the map
// already held.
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

// Entries are stored one at a time in file order. M1 is in the map when the list under M0 fails to
// convert; M0 keeps its old pair and M2 is never reached.
TEST_F(SettingsFile, YamlErrorsKeepWhatWasStored) {
    ai()["M0"] = {"old", "old"};
    write("./ini/12.yaml", "AI:\n  M1: S1\n  M0: [1]\n  M2: S2\n");
    initThrows<YAML::TypedBadConversion<std::string>>();
    EXPECT_EQ(ai(), (AiSignalMap{{"M0", {"old", "old"}}, {"M1", {"S1", "S1"}}}));
    EXPECT_FALSE(hostInitCalled());

    write("./ini/12.yaml", "ALARM:\n  A1: X1\n  A2: {a: 1}\n");
    initThrows<YAML::Exception>();
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", "X1"}, {"A2", ""}}));  // the key was taken first

    // In order: a document that is not a map, a non-empty list as either table, a key that is not
    // plain text, and a flow map without its closing brace.
    const char* const failing[] = {"just text\n", "AI:\n  - M1\n", "ALARM:\n  - A1\n",
                                   "AI:\n  [k]: v\n", "AI: {M1: S1\n"};
    for (const char* document : failing) {
        write("./ini/12.yaml", document);
        EXPECT_EQ(initThrows<YAML::Exception>(), Lines{"parse ini/yaml filename:./ini/12.yaml"})
            << document;
    }
    // Still the two entries each from the first two loads: none of the failing documents stored
    // anything.
    EXPECT_EQ(ai().size(), 2u);
    EXPECT_EQ(alarms().size(), 2u);
}

// The second file no longer names M1 and A1, yet both stay. The alarm lines cover just the entries
// of the current load, whereas the AI listing prints the whole map.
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

// Every kind of file under a candidate's name: only a regular file (links followed) of at most
// 4 MiB is read; anything else fails as an unreadable file of its form does, storing nothing.
TEST_F(SettingsFile, FileKindsAndSizes) {
    // 4 * 1024 * 1024 bytes. The limit itself is accepted; one byte more is refused.
    const std::size_t limit = 4194304;
    // A valid file of exactly `size` bytes: its tables, then a comment line to fill it.
    const auto padded = [this](const std::string& path, const std::string& tables,
                               std::size_t size) {
        // The 2 covers '#' and the final newline. The INI tables take 25 bytes, so the filler for
        // the exact limit is 4194304 - 25 - 2 = 4194277 characters. A size below the tables'
        // length plus 2 would wrap around.
        write(path, tables + "#" + std::string(size - tables.size() - 2, 'x') + "\n");
    };
    const std::string ini = "[AI]\nM1=S1\n[ALARM]\nA1=X1\n";
    const std::string yaml = "AI:\n  M1: S1\nALARM:\n  A1: X1\n";
    // Each alias stores a copy of the 1 MB anchored text: the fifth entry passes 4 MiB.
    std::string aliases = "AI:\n  M0: &big \"S," + std::string(1000000, 'x') + "\"\n";
    for (int i = 1; i < 1000; ++i) aliases += "  M" + std::to_string(i) + ": *big\n";
    // describeInit()'s short form of the value: id "S", then the name by its length.
    const std::string big = "S,<1000000 bytes>";

    struct Case {
        const char* kind;
        // Creates the file under test; it runs after ini/ has been emptied and made again.
        std::function<void()> make;
        std::string error;  // type and text; "none" when the file loaded
        std::string aiAfter;
        std::string alarmsAfter;
    };
    // The preset entries exactly as they were, which is what a refused file must leave.
    const std::string refusedAi = "ai: old=S,N", refusedAlarms = "alarms: old=X";
    const Case cases[] = {
        {"FIFO as 12.ini", [] { mkfifo("ini/12.ini", 0600); },
         "ini_parser_error ./ini/12.ini: not a regular file", refusedAi, refusedAlarms},
        {"FIFO as 12.yaml", [] { mkfifo("ini/12.yaml", 0600); },
         "YAML::BadFile bad file: ./ini/12.yaml", refusedAi, refusedAlarms},
        {"directory as 12.ini", [] { fs::create_directory("ini/12.ini"); },
         "ini_parser_error ./ini/12.ini: not a regular file", refusedAi, refusedAlarms},
        {"directory as 12.yaml", [] { fs::create_directory("ini/12.yaml"); },
         "YAML::BadFile bad file: ./ini/12.yaml", refusedAi, refusedAlarms},
        {"link to /dev/zero as 12.ini", [] { fs::create_symlink("/dev/zero", "ini/12.ini"); },
         "ini_parser_error ./ini/12.ini: not a regular file", refusedAi, refusedAlarms},
        {"link to /dev/zero as 12.yaml", [] { fs::create_symlink("/dev/zero", "ini/12.yaml"); },
         "YAML::BadFile bad file: ./ini/12.yaml", refusedAi, refusedAlarms},
        {"INI one byte over 4 MiB", [&] { padded("ini/12.ini", ini, limit + 1); },
         "ini_parser_error ./ini/12.ini: larger than 4194304 bytes", refusedAi, refusedAlarms},
        {"YAML one byte over 4 MiB", [&] { padded("ini/12.yaml", yaml, limit + 1); },
         "YAML::BadFile bad file: ./ini/12.yaml", refusedAi, refusedAlarms},
        {"INI of exactly 4 MiB", [&] { padded("ini/12.ini", ini, limit); }, "none",
         "ai: M1=S1,S1 old=S,N", "alarms: A1=X1 old=X"},
        {"YAML of exactly 4 MiB", [&] { padded("ini/12.yaml", yaml, limit); }, "none",
         "ai: M1=S1,S1 old=S,N", "alarms: A1=X1 old=X"},
        {"link to a regular file",
         [&] {
             write("./real.ini", ini);
             // A relative link target is resolved from the link's own directory, so ../real.ini
             // leads from ini/ back to the working directory.
             fs::create_symlink("../real.ini", "ini/12.ini");
         },
         "none", "ai: M1=S1,S1 old=S,N", "alarms: A1=X1 old=X"},
        // The entries before the one that passes the budget stay; its key was taken first and
        // holds empty texts, as with a value that fails to convert.
        {"YAML of 1000 aliases of a 1 MB text", [&] { write("ini/12.yaml", aliases); },
         "YAML::Exception yaml-cpp: error at line 6, column 3: the settings file stores more "
         "than 4194304 bytes of text",
         "ai: M0=" + big + " M1=" + big + " M2=" + big + " M3=" + big + " M4=, old=S,N",
         refusedAlarms},
        {"empty INI", [&] { write("ini/12.ini", ""); }, "ptree_bad_path No such node (AI)",
         refusedAi, refusedAlarms},
        {"empty YAML", [&] { write("ini/12.yaml", ""); }, "none", refusedAi, refusedAlarms},
    };
    for (const Case& c : cases) {
        // Removes links themselves, not their targets, and leaves no file from the previous row
        // that could win the search.
        fs::remove_all("ini");
        fs::create_directory("ini");
        c.make();
        // Set before the fork, because the child starts from the parent's maps as they are at that
        // moment.
        ai() = {{"old", {"S", "N"}}};
        alarms() = {{"old", "X"}};
        const Lines account = initInChild();
        // Error, two maps and the search's line make at least four. Fewer means the child ended
        // early, and indexing below would run past the end.
        if (account.size() < 4) {
            ADD_FAILURE() << c.kind << ": no account of the call";
            continue;
        }
        EXPECT_EQ(account[0], c.error) << c.kind;
        EXPECT_EQ(account[1], c.aiAfter) << c.kind;
        EXPECT_EQ(account[2], c.alarmsAfter) << c.kind;
        // After an error the search's line is the only output: no "AI " line.
        const Lines output(account.begin() + 3, account.end());
        // rfind with position 0 is a prefix test; stopping before the extension lets it cover both
        // forms.
        EXPECT_EQ(output[0].rfind("parse ini/yaml filename:./ini/12.", 0), 0u) << c.kind;
        // The comparison yields 1 for a loaded file and 0 for a failed one, so the listing must
        // appear exactly once or not at all.
        EXPECT_EQ(std::count(output.begin(), output.end(), "AI 12"), c.error == "none") << c.kind;
        if (c.error != "none") {
            EXPECT_EQ(output.size(), 1u) << c.kind;
        }
    }
}

}  // namespace
