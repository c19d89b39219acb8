/*
 * Checks how InitSetting takes its mode from a JSON document and what the threshold-table mode (5)
 * and the alarm-identity mode (3) then load from thresholdSetting. A test builds the document as
 * text, passes it through init() or initThrows(), and compares the printed lines, the device's
 * maps and the host log. The mode persists in the device between calls, so a later document
 * without one loads in the mode set before. Mode 5 empties its four maps first, while mode 3 adds
 * to what is there, and an error leaves what was stored up to that point.
 */
#include <json/reader.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "settings/settings_load.h"
#include "support/cout_capture.h"
#include "support/device_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Malformed text fails the test without stopping it. Any JSON value may be the root, since some
// tests pass a bare null.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// Shorthand for expected entries. The fractions used in entries, such as 56.5 and -2.25, are exact
// in a float, so comparing for equality is sound.
ThresholdEntry entry(const std::string& id, float threshold, float recover, bool active,
                     int level) {
    return ThresholdEntry(id, threshold, recover, active, level);
}

// A device with data id 12, in a mode that loads nothing unless a test sets one.
class SettingsLoad : public DeviceTest {
  protected:
    SettingsLoad() {
        device().dataId_ = 12;
        // A fresh device is in settings-file mode; left so, a document naming no mode would start
        // a file search.
        device().b_mode_ = 0;
    }

    // Runs InitSetting on the document, keeping its output lines.
    void init(const std::string& document) {
        const Json::Value parsed = parse(document);
        CoutCapture capture;
        EXPECT_EQ(device().InitSetting(parsed), 0);
        // Replaced on every call, so after several calls lines_ holds the output of the last one
        // only.
        lines_ = capture.lines();
    }
    // Runs InitSetting expecting it to throw E; returns the output lines written before.
    template <typename E>
    Lines initThrows(const std::string& document) {
        // Parsed outside EXPECT_THROW, so that an error while reading the test's own document
        // cannot pass for the expected one.
        const Json::Value parsed = parse(document);
        CoutCapture capture;
        EXPECT_THROW(device().InitSetting(parsed), E);
        return capture.lines();
    }
    // The host operation comes last in InitSetting, so it is missing from the end of the log when
    // a load throws.
    bool hostInitCalled() {
        const auto names = log().names();
        return !names.empty() && names.back() == "InitSetting";
    }

    Lines lines_;
};

// A mode goes by its leading number: blanks before it and text after it are ignored, and with no
// digits, as in "abc" or true, the result is 0. The fraction of 5.9 is cut off. The last row is
// 2^32 + 1, which would wrap to 1.
TEST_F(SettingsLoad, ModeFromNumberOrText) {
    const std::tuple<const char*, int> cases[] = {
        {R"({"appSetting": {"b_mode": 5}})", 5},
        {R"({"appSetting": {"b_mode": "5"}})", 5},
        {R"({"appSetting": {"b_mode": " 5x"}})", 5},
        {R"({"appSetting": {"b_mode": "-3"}})", -3},
        {R"({"appSetting": {"b_mode": "abc"}})", 0},
        {R"({"appSetting": {"b_mode": true}})", 0},
        {R"({"appSetting": {"b_mode": 5.9}})", 5},
        // Saturates as on the 32-bit controller rather than wrapping to settings-file mode.
        {R"({"appSetting": {"b_mode": "4294967297"}})", INT_MAX},
    };
    for (const auto& c : cases) {
        // None of the rows expects 7, so a mode that was not stored cannot pass.
        device().b_mode_ = 7;
        log().clear();
        init(std::get<0>(c));
        EXPECT_EQ(device().b_mode_, std::get<1>(c)) << std::get<0>(c);
        const std::string expected = "InitSetting 12 b_mode_:" + std::to_string(std::get<1>(c));
        EXPECT_EQ(lines_, Lines{expected}) << std::get<0>(c);
        // Exact equality rather than a look at the last name: setting a mode must cause no host
        // call besides the final one.
        EXPECT_EQ(log().names(), Lines{"InitSetting"}) << std::get<0>(c);
    }
}

// A missing, null or wrongly typed appSetting leaves the mode alone, as does a null b_mode or one
// outside appSetting. The mode line is printed just when a document sets the mode, hence the empty
// output.
TEST_F(SettingsLoad, ModeKeptWhenDocumentNamesNone) {
    const char* const documents[] = {
        R"({})",
        R"(null)",
        R"({"appSetting": null})",
        R"({"appSetting": [5]})",
        R"({"appSetting": "5"})",
        R"({"appSetting": {}})",
        R"({"appSetting": {"b_mode": null}})",
        R"({"b_mode": 5})",
    };
    for (const char* document : documents) {
        device().b_mode_ = 7;
        init(document);
        EXPECT_EQ(device().b_mode_, 7) << document;
        EXPECT_TRUE(lines_.empty()) << document;
    }
}

TEST_F(SettingsLoad, CopiesDataIdAndEndsWithHostOperation) {
    // Cleared first, so that the 12 can come only from this call. Mode 0 loads nothing, which
    // shows that the copy does not depend on a load.
    device().data_.data_id = 0;
    init(R"({"appSetting": {"b_mode": 0}})");
    const std::uint32_t dataId = device().data_.data_id;  // packed: read by value
    EXPECT_EQ(dataId, 12u);
    EXPECT_TRUE(hostInitCalled());
}

// The first document sets mode 5 without any records; the second brings a record but no mode. The
// load therefore depends on the mode kept in the device, and no mode line is printed.
TEST_F(SettingsLoad, LaterCallLoadsTheModeSetBefore) {
    init(R"({"appSetting": {"b_mode": 5}})");
    init(R"({"thresholdSetting": {"r": {"ID": "A", "SignalName": "S", "UpValue": 1,
             "UpReconverValue": 2, "UpAlarmLevel": 3}}})");
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(device().upThresholdMap_.size(), 1u);
}

class ThresholdTable : public SettingsLoad {
  protected:
    // Loads the records in threshold-table mode.
    void load(const std::string& records) {
        // Records are joined in as raw JSON text, which lets tests put null, a number or an array
        // where an object is expected.
        init(R"({"appSetting": {"b_mode": 5}, "thresholdSetting": )" + records + "}");
    }
};

// The map key is the signal name, and the stored id is the record's ID with a suffix for the
// level: 001 for Up, 002 for Up2, 003 for Low, 004 for Low2. So A7 gives A7001 and A7004. Levels
// without keys in the record store nothing, and numbers may come as text.
TEST_F(ThresholdTable, UpAndLow2SetsOfOneRecord) {
    load(R"({"r": {"ID": "A7", "SignalName": "volt",
                   "UpValue": 56.5, "UpReconverValue": "55", "UpAlarmLevel": 2,
                   "Low2Value": "40", "Low2ReconverValue": 42.5, "Low2AlarmLevel": "4"}})");
    EXPECT_EQ(lines_, Lines{"InitSetting 12 b_mode_:5"});
    EXPECT_EQ(device().upThresholdMap_,
              (ThresholdMap{{"volt", entry("A7001", 56.5f, 55, false, 2)}}));
    EXPECT_EQ(device().low2ThresholdMap_,
              (ThresholdMap{{"volt", entry("A7004", 40, 42.5f, false, 4)}}));
    EXPECT_TRUE(device().up2ThresholdMap_.empty());
    EXPECT_TRUE(device().lowThresholdMap_.empty());
    EXPECT_TRUE(hostInitCalled());
}

// The values run from 1 to 12 without a repeat, so a key read for the wrong level or field changes
// a result.
TEST_F(ThresholdTable, EachLevelReadsItsOwnKeys) {
    load(R"({"r": {"ID": "B", "SignalName": "s",
                   "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3,
                   "Up2Value": 4, "Up2ReconverValue": 5, "Up2AlarmLevel": 6,
                   "LowValue": 7, "LowReconverValue": 8, "LowAlarmLevel": 9,
                   "Low2Value": 10, "Low2ReconverValue": 11, "Low2AlarmLevel": 12}})");
    EXPECT_EQ(device().upThresholdMap_.at("s"), entry("B001", 1, 2, false, 3));
    EXPECT_EQ(device().up2ThresholdMap_.at("s"), entry("B002", 4, 5, false, 6));
    EXPECT_EQ(device().lowThresholdMap_.at("s"), entry("B003", 7, 8, false, 9));
    EXPECT_EQ(device().low2ThresholdMap_.at("s"), entry("B004", 10, 11, false, 12));
}

// A level is stored only if its value, recover value and alarm level are all present and neither
// null nor empty. Zero counts as present. The key must be spelled UpReconverValue, so record d is
// skipped. Text is read by its leading number: " 3.5V" gives 3.5, "7x" gives 7, and "abc" or a
// boolean gives 0.
TEST_F(ThresholdTable, MissingOrEmptyPartsAndNumbersFromText) {
    // Member names sort in this order; each record has its own signal name.
    load(R"({
      "a": {"ID": "A", "SignalName": "levelEmpty", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": ""},
      "b": {"ID": "A", "SignalName": "levelNull", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": null},
      "c": {"ID": "A", "SignalName": "recoverMissing", "UpValue": 1, "UpAlarmLevel": 2},
      "d": {"ID": "A", "SignalName": "recoverSpelledRight", "UpValue": 1, "UpRecoverValue": 2, "UpAlarmLevel": 3},
      "e": {"ID": "A", "SignalName": "valueEmpty", "UpValue": "", "UpReconverValue": 2, "UpAlarmLevel": 3},
      "f": {"ID": "A", "SignalName": "zero", "UpValue": 0, "UpReconverValue": 0, "UpAlarmLevel": 0},
      "g": {"ID": "A", "SignalName": "texts", "UpValue": " 3.5V", "UpReconverValue": "abc", "UpAlarmLevel": "7x"},
      "h": {"ID": "A", "SignalName": "bools", "UpValue": true, "UpReconverValue": false, "UpAlarmLevel": true}
    })");
    EXPECT_EQ(device().upThresholdMap_, (ThresholdMap{
                                            {"bools", entry("A001", 0, 0, false, 0)},
                                            {"texts", entry("A001", 3.5f, 0, false, 7)},
                                            {"zero", entry("A001", 0, 0, false, 0)},
                                        }));
}

// A record needs a non-empty ID and SignalName and must itself be an object. Numbers are accepted
// through their text: in h the ID 0 and suffix 001 join to "0001", and the signal name 1 becomes
// the key "1".
TEST_F(ThresholdTable, RecordsSkippedWhole) {
    load(R"({
      "a": {"ID": "", "SignalName": "s1", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "b": {"SignalName": "s2", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "c": {"ID": "C", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "d": {"ID": "D", "SignalName": "", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "e": {"ID": null, "SignalName": "s5", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "f": [1, 2],
      "g": 5,
      "h": {"ID": 0, "SignalName": 1, "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3}
    })");
    EXPECT_EQ(device().upThresholdMap_, (ThresholdMap{{"1", entry("0001", 1, 2, false, 3)}}));
}

// Records are visited in the order of their member names, not of the document. Record a comes
// first and z then replaces its Up entry; z has no Low set, so a's Low entry stays.
TEST_F(ThresholdTable, LaterMemberNameWinsPerMap) {
    load(R"({
      "z": {"ID": "Z", "SignalName": "s", "UpValue": 9, "UpReconverValue": 8, "UpAlarmLevel": 7},
      "a": {"ID": "A", "SignalName": "s", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3,
            "LowValue": 4, "LowReconverValue": 5, "LowAlarmLevel": 6}
    })");
    EXPECT_EQ(device().upThresholdMap_.at("s"), entry("Z001", 9, 8, false, 7));
    EXPECT_EQ(device().lowThresholdMap_.at("s"), entry("A003", 4, 5, false, 6));
}

TEST_F(ThresholdTable, EmptiedBeforeEveryLoad) {
    const ThresholdEntry raised = entry("OLD", 1, 1, true, 1);
    // Inputs that yield no entry: null, an array, a number, and a record without any level. They
    // must still empty the maps.
    for (const char* records : {"null", "[1]", "5", R"({"r": {"ID": "A", "SignalName": "s"}})"}) {
        // Filled again for each input, since the previous load has just emptied them.
        device().upThresholdMap_ = {{"s", raised}};
        device().up2ThresholdMap_ = {{"s", raised}};
        device().lowThresholdMap_ = {{"s", raised}};
        device().low2ThresholdMap_ = {{"s", raised}};
        load(records);
        EXPECT_TRUE(device().upThresholdMap_.empty()) << records;
        EXPECT_TRUE(device().up2ThresholdMap_.empty()) << records;
        EXPECT_TRUE(device().lowThresholdMap_.empty()) << records;
        EXPECT_TRUE(device().low2ThresholdMap_.empty()) << records;
    }
    init(R"({"appSetting": {"b_mode": 5}})");
    EXPECT_TRUE(device().upThresholdMap_.empty());

    // A raised alarm is stored again as not raised.
    device().upThresholdMap_ = {{"s", raised}};
    load(R"({"r": {"ID": "A", "SignalName": "s", "UpValue": 1, "UpReconverValue": 2,
                   "UpAlarmLevel": 3}})");
    // The whole entry is new, including the active flag, so reloading settings drops the raised
    // state.
    EXPECT_EQ(device().upThresholdMap_.at("s"), entry("A001", 1, 2, false, 3));
}

// These maps are filled by other modes. Mode 5 empties just its own four.
TEST_F(ThresholdTable, OtherMapsLeftAlone) {
    device().aiSignalMap_ = {{"M", {"S", "N"}}};
    device().alarmSignalIdMap_ = {{"A", "X"}};
    device().alarmIdentityMap_ = {{"R", ";;;"}};
    load("{}");
    EXPECT_EQ(device().aiSignalMap_.size(), 1u);
    EXPECT_EQ(device().alarmSignalIdMap_.size(), 1u);
    EXPECT_EQ(device().alarmIdentityMap_.size(), 1u);
}

// An array has no text form, so reading b's Low recover value throws. Records before it stay
// stored and c is never visited.
TEST_F(ThresholdTable, TextOfArrayStopsTheLoad) {
    initThrows<Json::LogicError>(R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {
      "a": {"ID": "A", "SignalName": "s", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3},
      "b": {"ID": "B", "SignalName": "t", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3,
            "LowValue": 1, "LowReconverValue": [2], "LowAlarmLevel": 3},
      "c": {"ID": "C", "SignalName": "u", "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3}
    }})");
    // The mode is stored before the load starts and is not taken back when the load fails.
    EXPECT_EQ(device().b_mode_, 5);
    EXPECT_EQ(device().upThresholdMap_.size(), 2u);  // a, and b's Up set read before its Low set
    EXPECT_TRUE(device().lowThresholdMap_.empty());
    EXPECT_FALSE(hostInitCalled());
}

// Each record makes a different one of the three reads fail: value, recover value, level. The old
// entry must survive whole in every case, so all three have to be read before anything is stored.
TEST(AddThresholdEntry, FailingReadLeavesTheEntryAsItWas) {
    const ThresholdEntry before("OLD", 1, 1, true, 1);
    const char* const records[] = {
        R"({"V": [1], "R": 2, "L": 3})",
        R"({"V": 1, "R": {}, "L": 3})",
        R"({"V": 1, "R": 2, "L": [3]})",
    };
    for (const char* record : records) {
        ThresholdMap map{{"s", before}};
        EXPECT_THROW(
            kolvu_settings::AddThresholdEntry(parse(record), "s", "ID", "V", "R", "L", "009", map),
            Json::LogicError)
            << record;
        EXPECT_EQ(map, (ThresholdMap{{"s", before}})) << record;
    }
    ThresholdMap map{{"s", before}};
    // The arguments after the record are the signal name, the ID, the three keys to read, the id
    // suffix and the map. "1e3" is read as 1000, and the id becomes "ID" + "009".
    kolvu_settings::AddThresholdEntry(parse(R"({"V": "1e3", "R": "-2.25", "L": " -1"})"), "s", "ID",
                                      "V", "R", "L", "009", map);
    EXPECT_EQ(map, (ThresholdMap{{"s", entry("ID009", 1000, -2.25f, false, -1)}}));
}

class AlarmIdentity : public SettingsLoad {
  protected:
    void load(const std::string& records) {
        // Mode 3 reads the same thresholdSetting member as mode 5 but fills different maps.
        init(R"({"appSetting": {"b_mode": 3}, "thresholdSetting": )" + records + "}");
    }
};

// The identity is NMAlarmID, ID and SignalNumber in that order, each followed by a semicolon. A
// missing part stays empty, so an ID of 7 alone gives ";7;;". Entries are keyed by the record's
// member name, R1, and not by the signal name.
TEST_F(AlarmIdentity, RecordWithSignalNameAndIdOnly) {
    load(R"({"R1": {"SignalName": "S", "ID": 7}})");
    EXPECT_EQ(lines_, (Lines{
                          "InitSetting 12 b_mode_:3",
                          "here 1",
                          "here 2",
                          "here R1",
                          "12 NMAlarmID is missing",
                          "12 SignalNumber is missing",
                          "vostel:R1:;7;; level:0 value:0",
                      }));
    EXPECT_EQ(device().alarmIdentityMap_, (std::map<std::string, std::string>{{"R1", ";7;;"}}));
    EXPECT_EQ(device().signalNameMap_, (std::map<std::string, std::string>{{"R1", "S"}}));
    // Nothing in the document sets these: a record without a level or value gets entries of zero.
    EXPECT_EQ(device().thresholdLevelMap_, (std::map<std::string, int>{{"R1", 0}}));
    EXPECT_EQ(device().thresholdValueMap_, (std::map<std::string, float>{{"R1", 0.0f}}));
    EXPECT_TRUE(hostInitCalled());
}

// Levels and values already in the device are printed and kept. Records that are not objects
// produce their "here" line and nothing else. In R3 the null NMAlarmID counts as missing, the
// empty ID does not, true becomes the text "true", and the null SignalName adds no name entry.
TEST_F(AlarmIdentity, FullRecordsWithHostLevelsAndNonObjects) {
    device().thresholdLevelMap_["R2"] = 2;
    device().thresholdValueMap_["R2"] = 12.5f;
    device().thresholdValueMap_["R3"] = 0.1f;
    device().alarmIdentityMap_["old"] = "kept";
    device().signalNameMap_["R2"] = "replaced";
    load(R"({"R3": {"ID": "", "NMAlarmID": null, "SignalNumber": true, "SignalName": null},
             "R2": {"NMAlarmID": "N", "ID": "7", "SignalNumber": 9, "SignalName": "T"},
             "A0": [1], "A1": "text"})");
    EXPECT_EQ(lines_, (Lines{
                          "InitSetting 12 b_mode_:3",
                          "here 1",
                          "here 2",
                          "here A0",
                          "here A1",
                          "here R2",
                          "vostel:R2:N;7;9; level:2 value:12.5",
                          "here R3",
                          "12 NMAlarmID is missing",
                          "vostel:R3:;;true; level:0 value:0.1",
                      }));
    // "old" is still there: unlike mode 5, this mode does not empty its maps before loading.
    EXPECT_EQ(
        device().alarmIdentityMap_,
        (std::map<std::string, std::string>{{"R2", "N;7;9;"}, {"R3", ";;true;"}, {"old", "kept"}}));
    EXPECT_EQ(device().signalNameMap_, (std::map<std::string, std::string>{{"R2", "T"}}));
}

// Null stops the load after "here 1". A number or an empty array gets as far as "here 2" but has
// no records to visit, so no map gains an entry.
TEST_F(AlarmIdentity, WithoutRecordsOrWithANumber) {
    load("null");
    EXPECT_EQ(lines_, (Lines{"InitSetting 12 b_mode_:3", "here 1"}));
    load("5");
    EXPECT_EQ(lines_, (Lines{"InitSetting 12 b_mode_:3", "here 1", "here 2"}));
    load("[]");
    EXPECT_EQ(lines_, (Lines{"InitSetting 12 b_mode_:3", "here 1", "here 2"}));
    EXPECT_TRUE(device().alarmIdentityMap_.empty());
    EXPECT_TRUE(device().thresholdLevelMap_.empty());
}

TEST_F(AlarmIdentity, ErrorsLeaveWhatWasStoredBefore) {
    // An array's items have no names; looking one up by name is jsoncpp's error.
    Lines lines = initThrows<Json::LogicError>(
        R"({"appSetting": {"b_mode": 3}, "thresholdSetting": [{"ID": 1}]})");
    // The item's empty name gives the line "here " with nothing after it; the error comes when its
    // first field is looked up.
    EXPECT_EQ(lines, (Lines{"InitSetting 12 b_mode_:3", "here 1", "here 2", "here "}));
    EXPECT_FALSE(hostInitCalled());

    // The document names no mode, so mode 3 from the call above still applies. Record a is stored
    // in full before b fails, because an object has no text to use as a signal name.
    lines = initThrows<Json::LogicError>(
        R"({"thresholdSetting": {"a": {"ID": 1}, "b": {"SignalName": {"x": 1}}}})");
    EXPECT_EQ(lines,
              (Lines{"here 1", "here 2", "here a", "12 NMAlarmID is missing",
                     "12 SignalNumber is missing", "vostel:a:;1;; level:0 value:0", "here b"}));
    EXPECT_EQ(device().alarmIdentityMap_, (std::map<std::string, std::string>{{"a", ";1;;"}}));
    // The name entry is made before its text is read.
    EXPECT_EQ(device().signalNameMap_, (std::map<std::string, std::string>{{"b", ""}}));

    // The array fails while the identity text is being built, so neither the identity nor the
    // level entry for c has been made yet.
    initThrows<Json::LogicError>(R"({"thresholdSetting": {"c": {"ID": [1]}}})");
    EXPECT_EQ(device().alarmIdentityMap_.count("c"), 0u);
    EXPECT_EQ(device().thresholdLevelMap_.count("c"), 0u);
}

}  // namespace
