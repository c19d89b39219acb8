#include "settings/ai_signal_checks.h"

#include "host/hvk_vdevice.h"
#include "settings/template_id.h"

namespace kolvu_settings {

void checkAiSignals(const AiSignalMap& signals, Json::Value& values, HVKVDevice& host,
                    const AnalogReportRule& reportRule) {
    for (const auto& entry : signals) {
        const std::string& signalId = entry.second.first;
        const std::string templateId = templateIdOf(signalId);
        // The inserting lookup, and the only one on a document in the plug-in that must insert: a
        // signal the document lacks gains a null member (a null document becomes an object), so
        // from the first cycle on the document names every AI signal of the settings file, and
        // the 801 text shows those members.
        Json::Value& member = values[entry.first];
        if (member.isNull()) continue;
        const float value = member.asFloat();
        host.CheckThreshold(templateId, entry.second.second, value, 1);
        reportRule(templateId, signalId, value);
    }
}

}  // namespace kolvu_settings
