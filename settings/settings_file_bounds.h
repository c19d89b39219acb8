#pragma once
// What one settings file may hold beyond its size: a YAML document of at most YAML_NODE_LIMIT
// nodes and YAML_TEXT_LIMIT bytes of text once its aliases are expanded, an INI file of at most
// INI_KEY_LIMIT keys. A real settings file (1150 alarms and a few hundred analog signals) has
// under 5,000 of either; the bounds keep the memory and work of one load small on the controller
// whatever a file of at most SETTINGS_FILE_LIMIT bytes holds.
#include <cstddef>
#include <istream>
#include <locale>
#include <string>

#include "settings/settings_file_bytes.h"

namespace kolvu_settings {

constexpr std::size_t YAML_NODE_LIMIT = 65536;  // scalars, nulls, sequences, maps and aliases
// Twice the file limit: no YAML escape more than doubles its bytes, so a file without aliases
// never reaches it.
constexpr std::size_t YAML_TEXT_LIMIT = 2 * SETTINGS_FILE_LIMIT;
constexpr std::size_t INI_KEY_LIMIT = 65536;  // keys of all sections together

// Reads the first document of `yaml` as events, without building it, and throws a
// YAML::ParserException at the node that passes either YAML bound. A document that does not
// parse throws what YAML::Load throws for it. `yaml` is read to where the first document ends.
void checkYamlBounds(std::istream& yaml);

// The length of the leading part of `ini` that ends with the line holding key INI_KEY_LIMIT + 1,
// as read_ini in locale `locale` tells keys from blank lines, comments and section headers; and
// that line's number (from 1). Both 0 when the file has no more than INI_KEY_LIMIT keys.
struct IniKeyLimitLine {
    std::size_t prefixLength = 0;
    unsigned long line = 0;
};
IniKeyLimitLine findIniKeyLimitLine(const std::string& ini, const std::locale& locale);

}  // namespace kolvu_settings
