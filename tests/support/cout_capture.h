#pragma once
// Captures what is written to std::cout while it lives.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class CoutCapture {
  public:
    CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(previous_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return buffer_.str(); }
    // The lines written so far, without their line ends.
    std::vector<std::string> lines() const;
    void clear() { buffer_.str(std::string()); }

  private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};
