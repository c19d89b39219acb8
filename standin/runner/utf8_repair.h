#pragma once
// Texts the device hands the host are bytes: a settings file may hold anything. A trace line
// must be valid UTF-8 to be JSON, so each byte that is not part of a well-formed UTF-8 sequence
// is written as U+FFFD, and well-formed text goes through unchanged.
#include <string>

namespace standin::runner {

// `text` with each byte outside a well-formed UTF-8 sequence replaced by U+FFFD (EF BF BD).
std::string repairUtf8(std::string text);

}  // namespace standin::runner
