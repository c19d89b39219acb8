#include "settings/ai_signal_checks.h"

#include "host/hvk_vdevice.h"
#include "settings/template_id.h"

namespace kolvu_settings {

void checkAiSignals(const AiSignalMap& signals, Json::Value& values, HVKVDevice& host,
                    const AnalogReportRule& reportRule) {
    for (const auto& entry : signals) {
        const std::string& signalId = entry.second.first;
        const std::string templateId = templateIdOf(signalId);
        // The inserting lookup (the only place in the plug-in that inserts into a document): a
        // signal the document lacks gains a null member (a null document becomes an object), so
        // from the first cycle on the document names every AI signal of the settings file, and
        // the 801 text shows those members.
        const Json::Value& member = values[entry.first];
        if (member.isNull()) continue;
        host.CheckThreshold(templateId, entry.second.second, member.asFloat(), 1);
        // Looked up and read again after the host's check: the host holds the document's address
        // and may have written it meanwhile (this member, or the whole document), so neither the
        // value nor a reference to the member is kept across the call.
        reportRule(templateId, signalId, values[entry.first].asFloat());
    }
}

}  // namespace kolvu_settings
