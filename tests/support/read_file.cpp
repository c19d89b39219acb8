/*
 * Copies a file's stream buffer into a string, in binary mode.
 */
#include "support/read_file.h"

#include <fstream>
#include <sstream>

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
