#include "settings/settings_file.h"

namespace kolvu_settings {

std::string findSettingsFile(unsigned int, const std::string&) { return std::string(); }

void loadSettingsFile(unsigned int, const std::string&, AiSignalMap&,
                      std::map<std::string, std::string>&) {}

}  // namespace kolvu_settings
