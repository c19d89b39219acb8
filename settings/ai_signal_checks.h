#pragma once
// The checks of settings-file mode over the current-value document, one pass over the AI signals
// of the settings file.
#include <json/value.h>

#include <functional>
#include <string>

#include "settings/settings_file.h"

class HVKVDevice;

namespace kolvu_settings {

// The device's analog report rule, run for one signal with its template id, its signal id and the
// value just checked.
using AnalogReportRule =
    std::function<void(const std::string& templateId, const std::string& signalId, float value)>;

// For each signal of `signals` in key order whose member of `values` is not null: the host's
// CheckThreshold(template id, signal name, value, 1), then `reportRule` with the member's value
// read again, since the host may write the document during its check. A signal that `values`
// lacks gains a null member there and is skipped. Nothing is caught: a member that is not a number
// (a text, an array, an object) throws out of the jsoncpp conversion, before either call or
// between them.
void checkAiSignals(const AiSignalMap& signals, Json::Value& values, HVKVDevice& host,
                    const AnalogReportRule& reportRule);

}  // namespace kolvu_settings
