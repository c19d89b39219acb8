#include "settings/value_text.h"

namespace kolvu_settings {
std::string valueText(float) { return std::string(); }
}
