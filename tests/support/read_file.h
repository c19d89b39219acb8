#pragma once
// The whole of a file as bytes, for tests and benchmarks that read what a program wrote or a file
// of the source tree.
#include <string>

// The file's bytes; "" when it cannot be read.
std::string readFile(const std::string& path);
