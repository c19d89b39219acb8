#pragma once
// The settings modes: the number "appSetting"."b_mode" of the host settings document selects, and
// the questions the end of cycle and the control channel ask of it. Any other number is a mode
// that loads nothing and runs none of the work below.

namespace kolvu_settings {

constexpr int MODE_SETTINGS_FILE = 1;    // AI signals and alarm ids from the device's settings file
constexpr int MODE_ALARM_IDENTITY = 3;   // alarm identities from the host document's records
constexpr int MODE_THRESHOLD_TABLE = 5;  // hysteresis thresholds from the host document's records

// Whether the end of cycle reports the alarm signals against the settings' alarm ids.
constexpr bool evaluatesAlarms(int mode) {
    return mode == MODE_SETTINGS_FILE || mode == MODE_ALARM_IDENTITY;
}

// Whether the end of cycle runs the host's threshold check and the analog report rule for each AI
// signal of the settings file.
constexpr bool checksAiSignals(int mode) {
    return mode == MODE_SETTINGS_FILE;
}

// Whether the end of cycle runs the hysteresis check over the four threshold maps.
constexpr bool checksThresholdTable(int mode) {
    return mode == MODE_THRESHOLD_TABLE;
}

// Whether the body of a 320 control request must be a JSON object (or null) before the host gets
// it. In settings-file mode the host takes that body as it comes, unparsed.
constexpr bool checksSignalBBody(int mode) {
    return mode != MODE_SETTINGS_FILE;
}

}  // namespace kolvu_settings
