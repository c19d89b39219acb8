#pragma once
// A stream buffer that takes everything and keeps nothing, for programs that do not want the
// plug-in's diagnostic lines. It holds no state, so threads writing through it at once share
// nothing; every line ends with std::endl, and a flush to a real stream per line would cost more
// than the code under test.
#include <iostream>
#include <streambuf>

class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Sends std::cout to a NullBuffer while it lives.
class CoutToNull {
  public:
    CoutToNull() : previous_(std::cout.rdbuf(&null_)) {}
    ~CoutToNull() { std::cout.rdbuf(previous_); }
    CoutToNull(const CoutToNull&) = delete;
    CoutToNull& operator=(const CoutToNull&) = delete;

  private:
    NullBuffer null_;
    std::streambuf* previous_;
};
