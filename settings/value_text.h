#pragma once
// The text of a float in threshold reports: "nan"/"inf" with their sign, otherwise the value
// widened to double in "%.*g" at precision 9 (what boost::lexical_cast gives for a float).
#include <string>

namespace kolvu_settings {
std::string valueText(float value);
}
