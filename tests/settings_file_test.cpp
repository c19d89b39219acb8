/*
 * Checks how InitSetting finds a settings file, reads its INI or YAML form and merges it into the
 * device's AI and alarm maps. A test writes files below a temporary working directory, seeds the
 * maps, runs InitSetting and then compares the maps, the captured output lines and the host call
 * log. Most tests call it in this process through init or initThrows. Inputs that could block, run
 * on or use up memory go through initInChild, which forks, lets describeInit turn the outcome into
 * text and reads that text back over a pipe. The maps in the parent are unchanged by such a call,
 * so those tests compare the texts.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/resource.h>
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

#include "support/counting/allocation_counter.h"
#include "support/cout_capture.h"
#include "support/device_fixture.h"
#include "support/read_file.h"
#include "support/settings_file_samples.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using AlarmIds = std::map<std::string, std::string>;
using kolvu_settings::AiSignalMap;

// Found from the location of this source file, not from the working directory, because the fixture
// moves into a temporary one. It relies on this file staying one level below the directory that
// holds examples.
const fs::path examplesDir = fs::path(__FILE__).parent_path().parent_path() / "examples/settings";

// A fresh device (data id 12, settings-file mode from construction) run in a temporary working
// directory of its own, so the relative ./ini/ paths see only the files a test writes.
class SettingsFile : public DeviceTest {
  protected:
    // The id decides the file names searched for: with 12 they are 12.yaml and 12.ini, tried
    // beside the names built from the device type.
    SettingsFile() { device().dataId_ = 12; }

    void write(const std::string& path, const std::string& text) const { dir_.write(path, text); }
    // InitSetting with a document that names no mode; the output lines.
    Lines init() {
        CoutCapture capture;
        EXPECT_EQ(device().InitSetting(Json::Value()), 0);
        return capture.lines();
    }
    // EXPECT_THROW also accepts types derived from E, so initThrows<YAML::Exception> passes for a
    // ParserException or a BadFile. The lines returned are those printed before the throw.
    template <typename E>
    Lines initThrows() {
        CoutCapture capture;
        EXPECT_THROW(device().InitSetting(Json::Value()), E);
        return capture.lines();
    }
    // The host's InitSetting is the last call of a load that succeeds, so looking at the end of
    // the log is enough. A test that has already loaded once must clear the log first, or the
    // earlier call would still be found.
    bool hostInitCalled() {
        const auto names = log().names();
        return !names.empty() && names.back() == "InitSetting";
    }
    // What a call made in a child process gave: the error's type and text ("none" when it
    // loaded), both maps afterwards, the bytes it allocated, then the output lines; and the
    // child's peak resident size.
    struct ChildAccount {
        // Each of these must fit on one line, since initInChild separates them with getline.
        std::string error, ai, alarms;
        std::uint64_t bytes = 0;
        Lines output;
        long peakKb = 0;
    };
    // InitSetting in a child process that cannot stop the test however the call goes wrong: a
    // 60 s alarm for a call that blocks, a CPU-time limit for one that computes without end, and
    // an end of the child once the call has allocated more than `byteCeiling` in all.
    ChildAccount initInChild(std::uint64_t byteCeiling = UINT64_MAX) {
        // fork gives the child a copy of the device, so maps seeded by the test are there when the
        // load starts, while changes made by the load stay in the child. That is why the outcome
        // travels back as text.
        ChildAccount result;
        int channel[2];
        if (pipe(channel) != 0) {
            ADD_FAILURE() << "pipe failed";
            return result;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            // Left at its default action, SIGALRM ends the process, which the parent then sees as
            // a signal. This covers a call that sleeps, such as opening a FIFO nobody writes to,
            // where the CPU limit below would never be reached.
            alarm(60);
            const struct rlimit cpu = {30, 30};
            setrlimit(RLIMIT_CPU, &cpu);
            const std::string account = describeInit(byteCeiling);
            // A pipe may take fewer bytes than offered, so the loop goes on from where the last
            // write stopped.
            for (std::size_t done = 0; done < account.size();) {
                // The leading :: is needed because the fixture's own write(path, text) hides the
                // system call.
                const ssize_t count =
                    ::write(channel[1], account.data() + done, account.size() - done);
                if (count <= 0) _exit(1);
                done += static_cast<std::size_t>(count);
            }
            // _exit skips the exit handlers and the flushing of stdio buffers copied from the
            // parent, whose contents could otherwise appear twice. It also keeps the child from
            // carrying on with the rest of the test.
            _exit(0);
        }
        // The parent has to give up its own copy of the write end. While any copy is open, read
        // does not report end of file and the loop below would wait forever.
        close(channel[1]);
        std::string account;
        char chunk[4096];
        // Reading comes before waiting for the child: an account larger than the pipe's buffer
        // blocks the child until it is drained, so waiting first would leave both processes stuck.
        // If the child is killed, its end closes and the loop still finishes.
        for (ssize_t count; (count = read(channel[0], chunk, sizeof chunk)) > 0;)
            account.append(chunk, static_cast<std::size_t>(count));
        close(channel[0]);
        int status = 0;
        struct rusage usage = {};
        // wait4 is used instead of waitpid because it also returns the resource usage of this one
        // child; on Linux ru_maxrss is in kilobytes.
        wait4(child, &status, 0, &usage);
        result.peakKb = usage.ru_maxrss;
        // The exit status has meaning only when no signal ended the child, hence the order of the
        // tests. A child ended inside describeInit has sent nothing, so the texts stay empty and
        // the caller's comparisons fail as well.
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "InitSetting did not return: " << strsignal(WTERMSIG(status));
        else if (WEXITSTATUS(status) == PAST_CEILING)
            ADD_FAILURE() << "InitSetting allocated more than " << byteCeiling << " bytes";
        // The order of these reads must match the order in which describeInit joins the account:
        // error, AI map, alarm map, byte count, and then whatever output there was.
        std::istringstream in(account);
        std::getline(in, result.error);
        std::getline(in, result.ai);
        std::getline(in, result.alarms);
        std::string bytes;
        if (std::getline(in, bytes)) result.bytes = std::strtoull(bytes.c_str(), nullptr, 10);
        for (std::string line; std::getline(in, line);) result.output.push_back(line);
        return result;
    }
    // Has to differ from 0 and 1, the statuses with which the child ends by itself.
    static constexpr int PAST_CEILING = 77;
    // Runs in the child. It measures the load alone: the output file and the stream buffer are set
    // up before the count starts, and the account is put together after the count has been taken.
    std::string describeInit(std::uint64_t byteCeiling) {
        std::string error = "none";
        std::uint64_t used = 0;
        // The output goes to a file as it is written, so that capturing it allocates nothing
        // while the call is measured.
        const int outputFile = open("init-output.txt", O_CREAT | O_TRUNC | O_RDWR, 0600);
        {
            DescriptorBuffer output(outputFile);
            std::streambuf* const previous = std::cout.rdbuf(&output);
            const std::uint64_t start = allocation_counter::bytes();
            // The counter holds a running total, so the limit is the total so far plus the
            // allowance. UINT64_MAX means no limit and must skip the sum, which would wrap: with
            // start at 1000 it gives 999, a limit already passed.
            if (byteCeiling != UINT64_MAX)
                allocation_counter::exitWhenBytesPass(start + byteCeiling, PAST_CEILING);
            // Handlers are tried from top to bottom, so the derived YAML types stand before
            // YAML::Exception and std::exception comes last. Moved up, a base type would take the
            // error and the account would carry the wrong prefix.
            try {
                device().InitSetting(Json::Value());
            } catch (const YAML::BadFile& e) {
                error = std::string("YAML::BadFile ") + e.what();
            } catch (const YAML::ParserException& e) {
                error = std::string("YAML::ParserException ") + e.what();
            } catch (const YAML::Exception& e) {
                error = std::string("YAML::Exception ") + e.what();
            } catch (const boost::property_tree::ptree_bad_path& e) {
                error = std::string("ptree_bad_path ") + e.what();
            } catch (const boost::property_tree::ini_parser_error& e) {
                error = std::string("ini_parser_error ") + e.what();
            } catch (const std::exception& e) {
                error = std::string("other ") + e.what();
            }
            used = allocation_counter::bytes() - start;
            // Lifts the limit again, so that building the account cannot end the child with the
            // ceiling status after a load that stayed within its allowance.
            allocation_counter::exitWhenBytesPass(UINT64_MAX, 0);
            // std::cout must get its old buffer back before output goes out of scope, or it would
            // be left pointing at a destroyed object.
            std::cout.rdbuf(previous);
        }
        std::string account = error + "\n" + describeAi() + "\n" + describeAlarms() + "\n" +
                              std::to_string(used) + "\n";
        // DescriptorBuffer holds nothing back, so the file is already complete here without a
        // flush.
        account += readFile("init-output.txt");
        close(outputFile);
        return account;
    }
    // Writes straight to a file descriptor, keeping nothing.
    class DescriptorBuffer : public std::streambuf {
      public:
        explicit DescriptorBuffer(int fd) : fd_(fd) {}

      protected:
        // No put area is ever set, so single characters arrive here one by one. An eof argument
        // asks for nothing to be written, and not_eof reports that as success.
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char byte = traits_type::to_char_type(c);
            return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
        }
        // Returns fewer than size characters when a write fails, which makes the stream set its
        // error state. The loop covers writes that take just a part of the text.
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            for (std::streamsize done = 0; done < size;) {
                const ssize_t count =
                    ::write(fd_, text + done, static_cast<std::size_t>(size - done));
                if (count <= 0) return done;
                done += count;
            }
            return size;
        }

      private:
        // Borrowed: describeInit opens the descriptor and closes it after reading the file back.
        int fd_;
    };
    // A map in a line: every entry of a small one, long texts by their size; the size and the
    // first and last entries of a large one.
    template <typename Map, typename Describe>
    static std::string describeMap(const char* name, const Map& map, Describe entryText) {
        // An empty map gives the bare name, such as "alarms:". Above 8 entries the text looks like
        // "ai: 10501 entries, FIRST ... LAST" with entries in key order, so a large map still fits
        // on one line and begin and rbegin are known to exist.
        std::string text = name;
        if (map.size() <= 8) {
            for (const auto& entry : map) text += " " + entryText(entry);
            return text;
        }
        return text + " " + std::to_string(map.size()) + " entries, " + entryText(*map.begin()) +
               " ... " + entryText(*map.rbegin());
    }
    // Counts bytes, not characters: "S000000" has 7 and is printed as it is, while a text of 47
    // bytes becomes "<47 bytes>".
    static std::string shortText(const std::string& t) {
        return t.size() <= 16 ? t : "<" + std::to_string(t.size()) + " bytes>";
    }
    // An entry reads key=id,name, so M1 with id S1 and name S1 gives "M1=S1,S1".
    std::string describeAi() {
        return describeMap("ai:", ai(), [](const AiSignalMap::value_type& entry) {
            return entry.first + "=" + shortText(entry.second.first) + "," +
                   shortText(entry.second.second);
        });
    }
    std::string describeAlarms() {
        return describeMap("alarms:", alarms(), [](const AlarmIds::value_type& entry) {
            return entry.first + "=" + shortText(entry.second);
        });
    }
    // Both accessors return the device's live maps. Tests seed them by assignment, and must copy
    // the result to keep it across a second load.
    AiSignalMap& ai() { return device().aiSignalMap_; }
    AlarmIds& alarms() { return device().alarmSignalIdMap_; }

    // As a member of the derived fixture it is entered after the base has made the device, and
    // destroyed before the base part of the fixture.
    TempDir dir_{"kolvu-settings", TempDir::Enter::yes};
};

TEST_F(SettingsFile, WorkedExampleInBothForms) {
    // M2 has no name of its own in the file, so its id S0002 is stored as the name too.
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

    // Loading does not empty the maps, so without this the YAML half could pass on entries left by
    // the INI half.
    ai().clear();
    alarms().clear();
    // 12.ini is still there; the YAML file is taken because it is tried first. Of the two forms
    // only INI prints a line for each alarm, so the second list has none.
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
    // Copies rather than references, because ai() and alarms() are cleared before the YAML form is
    // loaded.
    const AiSignalMap iniAi = ai();
    const AlarmIds iniAlarms = alarms();
    EXPECT_EQ(iniAi.size(), 3u);
    EXPECT_EQ(iniAlarms.at("直流告警_电池回路断告警[1]"), "A0201");
    // An alarm with an empty id is stored, not skipped. at() throws for an absent key, where
    // operator[] would insert an empty text and make this check pass.
    EXPECT_EQ(iniAlarms.at("直流告警_电池放电告警"), "");

    ai().clear();
    alarms().clear();
    fs::copy_file(examplesDir / "kolvu.yaml", "ini/kolvu.yaml");
    init();
    EXPECT_EQ(ai(), iniAi);
    EXPECT_EQ(alarms(), iniAlarms);
}

// The order comes from three choices, the strongest first: ./ini before ./ini/tersan, the data id
// before the type name, and .yaml before .ini. Two of each give the eight candidates.
TEST_F(SettingsFile, CandidatesTestedInOrder) {
    const std::string candidates[] = {
        "./ini/12.yaml",           "./ini/12.ini",           "./ini/kolvu.yaml",
        "./ini/kolvu.ini",         "./ini/tersan/12.yaml",   "./ini/tersan/12.ini",
        "./ini/tersan/kolvu.yaml", "./ini/tersan/kolvu.ini",
    };
    // With candidates i to 8 present, candidate i is the one taken.
    for (int i = 7; i >= 0; --i) {
        // Counting down means that each file added outranks those already there. The first round
        // has ./ini/tersan/kolvu.ini alone, the last has all eight.
        write(candidates[i], "");
        EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), candidates[i]);
    }
    // Pairs where a later directory or the type name must lose.
    fs::remove_all("ini");
    write("./ini/12.ini", "");
    write("./ini/tersan/12.yaml", "");
    // The directory outweighs the form: an INI file in ./ini wins over a YAML file in
    // ./ini/tersan.
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/12.ini");
    fs::remove_all("ini");
    write("./ini/kolvu.yaml", "");
    write("./ini/tersan/12.yaml", "");
    // The directory outweighs the name as well: the type's file in ./ini wins over the data id's
    // file further down.
    EXPECT_EQ(kolvu_settings::findSettingsFile(12, "kolvu"), "./ini/kolvu.yaml");
    // The whole unsigned range, in decimal.
    write("./ini/tersan/4294967295.ini", "");
    // An id passed through a signed int would be looked up as -1 here. The files left from the
    // step above match neither this id nor the type "other".
    EXPECT_EQ(kolvu_settings::findSettingsFile(UINT_MAX, "other"), "./ini/tersan/4294967295.ini");
}

TEST_F(SettingsFile, ExistenceAloneEndsTheSearch) {
    // A directory under a candidate's name is found, and then fails to read.
    fs::create_directories("ini/12.yaml");
    // A valid file that would fill the AI map if the search went on after the failure; the empty
    // map below shows that it does not.
    write("./ini/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    initThrows<YAML::BadFile>();
    EXPECT_TRUE(ai().empty());
}

TEST_F(SettingsFile, NoCandidateKeepsTheMaps) {
    // Neither ./ini/other nor ./tersan is a searched directory, so these two valid files must go
    // unnoticed.
    write("./ini/other/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    write("./tersan/12.ini", "[AI]\nM=S\n[ALARM]\nA=X\n");
    ai()["kept"] = {"S", "N"};
    alarms()["kept"] = "X";
    // Finding no file is not an error: InitSetting returns 0 and still reaches the host's, but no
    // "AI 12" listing is printed.
    EXPECT_EQ(init(), (Lines{
                          "data_id:12 model:kolvu b ini not found",
                          "parse ini/yaml filename:",
                      }));
    EXPECT_EQ(ai().size(), 1u);
    EXPECT_EQ(alarms().size(), 1u);
    EXPECT_TRUE(hostInitCalled());
}

TEST_F(SettingsFile, ValueSplitAtFirstComma) {
    // The split comes after the whole value is trimmed, so "S1, Volt" keeps the space in the name
    // " Volt". "a,b,c" gives id a and name "b,c". With no comma the id serves as the name, even
    // when empty, and an alarm keeps just the part before its first comma.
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
    // Alarm lines are printed while the alarms are stored and the AI list afterwards from the
    // finished map, so alarms come first although [AI] stands first in the file.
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

// Two kinds of failure differ in what they leave behind. A syntax error, a repeated key or a
// repeated section stops the parser before anything is stored. An absent section is noticed when
// it is looked up, and as [AI] is handled before [ALARM], its entries are in the map by then. A
// section without keys counts as absent.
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
        // Every row starts from one old entry in each map, so the counts below do not depend on
        // the rows before it.
        ai() = {{"old", {"S", "N"}}};
        alarms() = {{"old", "X"}};
        log().clear();
        write("./ini/12.ini", c.text);
        Lines lines;
        // The exception type is a template argument and cannot be chosen from c.badPath at run
        // time, hence the two calls.
        if (c.badPath)
            lines = initThrows<ptree_bad_path>();
        else
            lines = initThrows<ini_parser_error>();
        EXPECT_EQ(lines, Lines{"parse ini/yaml filename:./ini/12.ini"}) << c.text;
        // The 1 is the old entry: the row with M1 and M2 but no [ALARM] ends with 1 + 2 = 3.
        EXPECT_EQ(ai().size(), 1 + c.aiKept) << c.text;
        EXPECT_EQ(alarms(), (AlarmIds{{"old", "X"}})) << c.text;
        EXPECT_FALSE(hostInitCalled()) << c.text;
    }
}

TEST_F(SettingsFile, YamlEntries) {
    // Covers a key without a value, which is stored as the text "null", a key given twice, where
    // the later "c,d" replaces 'a,b', and a number used as a key, which is taken as the text "7".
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
    // Absent, null, scalar and empty tables all load as tables without entries, unlike INI, where
    // an absent section is an error. The listing still shows the entry kept from before, because
    // it prints the whole map.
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
    // Entries are stored one by one in file order. M1 is in when the sequence under M0 fails to
    // convert, M0 keeps its old value and M2 is not reached.
    write("./ini/12.yaml", "AI:\n  M1: S1\n  M0: [1]\n  M2: S2\n");
    initThrows<YAML::TypedBadConversion<std::string>>();
    EXPECT_EQ(ai(), (AiSignalMap{{"M0", {"old", "old"}}, {"M1", {"S1", "S1"}}}));
    EXPECT_FALSE(hostInitCalled());

    write("./ini/12.yaml", "ALARM:\n  A1: X1\n  A2: {a: 1}\n");
    initThrows<YAML::Exception>();
    EXPECT_EQ(alarms(), (AlarmIds{{"A1", "X1"}, {"A2", ""}}));  // the key was taken first

    // In order: a root that is not a map, an AI and an ALARM table given as sequences, a key that
    // is a sequence, and a flow map left open.
    const char* const failing[] = {"just text\n", "AI:\n  - M1\n", "ALARM:\n  - A1\n",
                                   "AI:\n  [k]: v\n", "AI: {M1: S1\n"};
    for (const char* document : failing) {
        write("./ini/12.yaml", document);
        EXPECT_EQ(initThrows<YAML::Exception>(), Lines{"parse ini/yaml filename:./ini/12.yaml"})
            << document;
    }
    // Still M0 and M1, and A1 and A2 below: none of the five documents added an entry.
    EXPECT_EQ(ai().size(), 2u);
    EXPECT_EQ(alarms().size(), 2u);
}

TEST_F(SettingsFile, LoadsOnlyAddAndReplace) {
    write("./ini/12.ini", "[AI]\nM1=S1\nM2=S2\n[ALARM]\nA1=X1\nA2=X2\n");
    init();
    write("./ini/12.ini", "[AI]\nM2=T2\n[ALARM]\nA2=Y2\n");
    // M1 and A1 are absent from the second file yet stay in the maps. The AI list prints the whole
    // map and so shows M1, while the alarm lines cover just what this load stored.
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
    const std::size_t limit = 4194304;
    // A valid file of exactly `size` bytes: its tables, then a comment line to fill it.
    const auto padded = [this](const std::string& path, const std::string& tables,
                               std::size_t size) {
        // The 2 stands for the # and the line end: 25 bytes of INI tables and a size of 4194304
        // need 4194277 fillers. size must be at least the tables plus 2, or the unsigned
        // difference wraps. A # line is a comment in both forms, so one helper serves both.
        write(path, tables + "#" + std::string(size - tables.size() - 2, 'x') + "\n");
    };
    const std::string ini = "[AI]\nM1=S1\n[ALARM]\nA1=X1\n";
    const std::string yaml = "AI:\n  M1: S1\nALARM:\n  A1: X1\n";
    struct Case {
        const char* kind;
        std::function<void()> make;
        std::string error;  // type and text; "none" when the file loaded
        std::string aiAfter;
        std::string alarmsAfter;
    };
    // The seeded entries alone, which is what must remain after a refusal.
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
             // A relative link target is resolved from the link's own directory, so from ini/ the
             // file written above is ../real.ini.
             fs::create_symlink("../real.ini", "ini/12.ini");
         },
         "none", "ai: M1=S1,S1 old=S,N", "alarms: A1=X1 old=X"},
        {"empty INI", [&] { write("ini/12.ini", ""); }, "ptree_bad_path No such node (AI)",
         refusedAi, refusedAlarms},
        {"empty YAML", [&] { write("ini/12.yaml", ""); }, "none", refusedAi, refusedAlarms},
    };
    for (const Case& c : cases) {
        fs::remove_all("ini");
        fs::create_directory("ini");
        c.make();
        ai() = {{"old", {"S", "N"}}};
        alarms() = {{"old", "X"}};
        // A child is needed because a reader that simply opened these would block on the FIFO and
        // find no end to /dev/zero.
        const ChildAccount account = initInChild();
        EXPECT_EQ(account.error, c.error) << c.kind;
        EXPECT_EQ(account.ai, c.aiAfter) << c.kind;
        EXPECT_EQ(account.alarms, c.alarmsAfter) << c.kind;
        // After an error the search's line is the only output: no "AI " line.
        const Lines& output = account.output;
        ASSERT_FALSE(output.empty()) << c.kind;
        // rfind with position 0 tests for a prefix; the text stops before the extension, since
        // rows use either form.
        EXPECT_EQ(output[0].rfind("parse ini/yaml filename:./ini/12.", 0), 0u) << c.kind;
        EXPECT_EQ(std::count(output.begin(), output.end(), "AI 12"), c.error == "none") << c.kind;
        if (c.error != "none") {
            EXPECT_EQ(output.size(), 1u) << c.kind;
        }
    }
}

// Whatever a settings file of at most 4 MiB holds, one load stays within its bounds: at most 65,536
// YAML nodes, 8 MiB of YAML text once aliases are expanded, 65,536 INI keys; and every file the
// reader accepts loads in at most 128 MiB of allocations in all. Each row runs in a child that is
// ended as soon as it allocates past that, so a file that would take minutes or gigabytes fails
// its row at once.
class SettingsFileBounds : public SettingsFile {
  protected:
    struct Case {
        const char* kind;
        const char* path;
        std::function<std::string()> make;
        std::string error;  // type and text; "none" when the file loads
        std::string aiAfter;
        std::string alarmsAfter;
    };
    // 134,217,728 bytes. It is compared with the sum of all allocations made, including memory
    // already given back, and not with the amount held at one time.
    static constexpr std::uint64_t ceiling = 128ull << 20;
    // These three texts are compared in full with the exception's message, so a change of wording
    // or of a bound in the reader has to be repeated here.
    const std::string nodeBound = "the settings file has more than 65536 YAML nodes";
    const std::string textBound =
        "the settings file holds more than 8388608 bytes of text once its aliases are expanded";
    const std::string keyBound = "more than 65536 keys in the settings file";
    const std::string kept = "ai: old=S,N", keptAlarms = "alarms: old=X";

    void expectBoundedLoads(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            fs::remove_all("ini");
            // write creates the ini directory that was just removed.
            write(c.path, c.make());
            ai() = {{"old", {"S", "N"}}};
            alarms() = {{"old", "X"}};
            // Past the ceiling the child ends before sending its account, so such a row fails on
            // the empty texts too.
            const ChildAccount account = initInChild(ceiling);
            EXPECT_EQ(account.error, c.error) << c.kind;
            EXPECT_EQ(account.ai, c.aiAfter) << c.kind;
            EXPECT_EQ(account.alarms, c.alarmsAfter) << c.kind;
            EXPECT_LE(account.bytes, ceiling) << c.kind;
            // Nothing but the search's line after a refusal.
            EXPECT_EQ(account.output.size() == 1, c.error != "none") << c.kind;
            std::cout << c.kind << ": " << account.bytes << " bytes allocated, peak "
                      << account.peakKb << " kB" << std::endl;
        }
    }
};

TEST_F(SettingsFileBounds, FilesPastABoundAreRefusedStoringNothing) {
    namespace samples = settings_file_samples;
    expectBoundedLoads({
        {"root keys that alias one 2 MiB text", "ini/12.yaml", samples::yamlRootKeyAliases,
         "YAML::ParserException yaml-cpp: error at line 4, column 1: " + textBound, kept,
         keptAlarms},
        {"ALARM values that alias one 2 MiB text", "ini/12.yaml", samples::yamlAlarmValueAliases,
         "YAML::ParserException yaml-cpp: error at line 5, column 11: " + textBound, kept,
         keptAlarms},
        {"a flat sequence of 4 MiB", "ini/12.yaml", samples::yamlFlatSequence,
         "YAML::ParserException yaml-cpp: error at line 1, column 131071: " + nodeBound, kept,
         keptAlarms},
        {"INI of 600,000 short keys", "ini/12.ini", [] { return samples::iniOfShortKeys(600000); },
         "ini_parser_error ./ini/12.ini(65538): " + keyBound, kept, keptAlarms},
        {"1000 aliases of a 1 MB text", "ini/12.yaml", samples::yamlAliasesOfOneMegabyte,
         "YAML::ParserException yaml-cpp: error at line 10, column 7: " + textBound, kept,
         keptAlarms},
        {"YAML of 65,537 nodes", "ini/12.yaml", [] { return samples::yamlOfNodes(65537); },
         "YAML::ParserException yaml-cpp: error at line 32767, column 8: " + nodeBound, kept,
         keptAlarms},
        {"YAML of 8 MiB and one byte expanded text", "ini/12.yaml",
         [] { return samples::yamlOfExpandedText(1); },
         "YAML::ParserException yaml-cpp: error at line 6, column 8: " + textBound, kept,
         keptAlarms},
        {"INI of 65,537 keys", "ini/12.ini", [] { return samples::iniOfKeys(65537, 63); },
         "ini_parser_error ./ini/12.ini(65539): " + keyBound, kept, keptAlarms},
    });
}

TEST_F(SettingsFileBounds, FilesAtTheBoundsLoad) {
    namespace samples = settings_file_samples;
    // The counts include the seeded entry: 65,536 INI keys appear as 65,535 AI entries plus old,
    // and the remaining key is A1. For the expanded text, five values of 1,677,720 bytes make
    // 8,388,600; the keys a, b, c, d and ee add 6 and the key AI adds 2, which is exactly
    // 8,388,608, so keys count towards the bound.
    expectBoundedLoads({
        {"YAML of 65,536 nodes", "ini/12.yaml", [] { return samples::yamlOfNodes(65536); }, "none",
         "ai: 32766 entries, k00000=<117 bytes>,<117 bytes> ... old=S,N", keptAlarms},
        {"YAML of 8 MiB expanded text", "ini/12.yaml",
         [] { return samples::yamlOfExpandedText(0); }, "none",
         "ai: a=<1677720 bytes>,<1677720 bytes> b=<1677720 bytes>,<1677720 bytes> "
         "c=<1677720 bytes>,<1677720 bytes> d=<1677720 bytes>,<1677720 bytes> "
         "ee=<1677720 bytes>,<1677720 bytes> old=S,N",
         keptAlarms},
        {"2.2 MB YAML of values without a comma", "ini/12.yaml", samples::yamlCommaFreeValues,
         "none", "ai: 10501 entries, m00000=<200 bytes>,<200 bytes> ... old=S,N", keptAlarms},
        {"INI of 65,536 keys", "ini/12.ini", [] { return samples::iniOfKeys(65536, 64); }, "none",
         "ai: 65536 entries, k000000=S000000,<47 bytes> ... old=S,N", "alarms: A1=X01 old=X"},
    });
}

// Aliases in an ordinary file store exactly what the same file with every alias written out
// stores.
TEST_F(SettingsFile, AliasesStoreWhatTheirExpansionStores) {
    // Anchors sit on values and on one key, and aliases stand in both places. The space in "*key
    // :" is needed because YAML allows a colon inside an alias name.
    write("./ini/12.yaml",
          "AI:\n"
          "  电池电压: &volt S0001,电池电压\n"
          "  电池电压2: *volt\n"
          "  &key 负载电流: S0002\n"
          "ALARM:\n"
          "  交流告警_交流停电告警: &ac A0101,extra\n"
          "  整流告警_模块故障告警[1]: *ac\n"
          "  直流告警_电池放电告警: &none \"\"\n"
          "  *key : *none\n");
    init();
    const AiSignalMap aliasedAi = ai();
    const AlarmIds aliasedAlarms = alarms();
    // Emptied so that the written-out file is compared on its own; entries left from the first
    // load would hide one that the second fails to store.
    ai().clear();
    alarms().clear();
    write("./ini/12.yaml",
          "AI:\n"
          "  电池电压: S0001,电池电压\n"
          "  电池电压2: S0001,电池电压\n"
          "  负载电流: S0002\n"
          "ALARM:\n"
          "  交流告警_交流停电告警: A0101,extra\n"
          "  整流告警_模块故障告警[1]: A0101,extra\n"
          "  直流告警_电池放电告警: \"\"\n"
          "  负载电流: \"\"\n");
    init();
    EXPECT_EQ(aliasedAi, ai());
    EXPECT_EQ(aliasedAlarms, alarms());
    // Guards against two equal but incomplete results: all four alarms, including the one whose
    // key is an alias, must be there.
    EXPECT_EQ(alarms().size(), 4u);
}

}  // namespace
