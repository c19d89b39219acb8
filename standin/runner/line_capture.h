#pragma once
// Takes what is written to std::cout while it lives and hands it on line by line, so the
// plug-in's diagnostic lines can go into the trace without mixing with it.
#include <functional>
#include <streambuf>
#include <string>

namespace standin::runner {

class CoutLines : private std::streambuf {
  public:
    using Sink = std::function<void(const std::string&)>;

    explicit CoutLines(Sink sink);
    // A last line without its line end is handed on too.
    ~CoutLines() override;
    CoutLines(const CoutLines&) = delete;
    CoutLines& operator=(const CoutLines&) = delete;

    // Where std::cout wrote before: the trace is written there.
    std::streambuf* original() const { return previous_; }

  private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

    Sink sink_;
    std::string line_;
    std::streambuf* previous_;
};

}  // namespace standin::runner
