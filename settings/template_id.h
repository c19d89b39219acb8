#pragma once
// The template id of a settings-file signal: its signal id with the fourth character set to '6'
// and the ninth to '1', where the id is that long. A signal without report settings of its own
// takes a copy of its template's.
#include <string>

namespace kolvu_settings {

inline std::string templateIdOf(const std::string& signalId) {
    std::string templateId = signalId;
    if (templateId.size() > 3) templateId[3] = '6';
    if (templateId.size() > 8) templateId[8] = '1';
    return templateId;
}

}  // namespace kolvu_settings
