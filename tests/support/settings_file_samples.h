#pragma once
// Settings files at and past the bounds of what one settings file may hold, shared by the tests,
// the benchmarks and the fuzz targets. Every file here is within the 4 MiB file limit.
#include <cstddef>
#include <string>

namespace settings_file_samples {

// YAML of `nodes` nodes (65,536 is the bound) filling nearly 4 MiB: an "AI" table of 32,765
// entries of 128-byte lines whose values have no "," (so each is stored twice, as id and name),
// then a root key "x" with a flow sequence of one item, or two for 65,537 nodes.
std::string yamlOfNodes(std::size_t nodes);

// YAML whose text, with its four aliases expanded, is 8,388,608 bytes plus `extraBytes` (0 or 1):
// one 1,677,720-byte value and four aliases of it in the "AI" table.
std::string yamlOfExpandedText(std::size_t extraBytes);

// INI of `keys` keys in all (65,536 is the bound): the "AI" section holds all but one, each a line
// of `lineLength` bytes with its line end; the "ALARM" section holds one.
std::string iniOfKeys(std::size_t keys, std::size_t lineLength);

// INI of `keys` keys of at most four characters with empty values in its "AI" section, and one
// in its "ALARM" section.
std::string iniOfShortKeys(std::size_t keys);

// 419,000 root keys that are aliases of one 2 MiB text.
std::string yamlRootKeyAliases();
// 150,000 "ALARM" values that are aliases of one 2 MiB text starting with ",".
std::string yamlAlarmValueAliases();
// A root key whose value is a flow sequence of zeros filling 4 MiB.
std::string yamlFlatSequence();
// 10,500 "AI" values of 200 characters without a ",": each is stored as both id and name.
std::string yamlCommaFreeValues();
// 1000 "AI" values that are aliases of one 1 MB text "S,xxx...".
std::string yamlAliasesOfOneMegabyte();

}  // namespace settings_file_samples
