/*
 * Gathers what std::cout receives in line_ and passes each finished line to the sink without its
 * newline; xsputn feeds overflow, so blocks and single characters take one path.
 */
#include "standin/runner/line_capture.h"

#include <iostream>

namespace standin::runner {

CoutLines::CoutLines(Sink sink) : sink_(std::move(sink)), previous_(std::cout.rdbuf(this)) {}

CoutLines::~CoutLines() {
    std::cout.rdbuf(previous_);
    if (!line_.empty()) sink_(line_);
}

CoutLines::int_type CoutLines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n') {
        // line_ is emptied before the sink runs, so a throwing sink leaves no old text behind.
        std::string line;
        line.swap(line_);
        sink_(line);
    } else {
        line_.push_back(ch);
    }
    return c;
}

std::streamsize CoutLines::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
    return count;
}

}  // namespace standin::runner
