/*
 * Splits a copy of the captured text at newlines, keeping an unfinished last line.
 */
#include "support/cout_capture.h"

std::vector<std::string> CoutCapture::lines() const {
    std::vector<std::string> out;
    std::istringstream in(buffer_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
