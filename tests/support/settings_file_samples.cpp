/*
 * Builds YAML and INI settings texts of set shapes and sizes: many nodes, many keys, or a short
 * text whose aliases stand for a much longer one. Each function only assembles and returns its
 * string, so the sizes follow from the arithmetic inside it.
 */
#include "support/settings_file_samples.h"

#include <cstdio>

namespace settings_file_samples {

namespace {

std::string numbered(const char* format, std::size_t number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

std::string yamlOfNodes(std::size_t nodes) {
    // The root map, "AI", its map, two nodes per entry, "x", its sequence and one item: 6 + 2n.
    const std::size_t entries = 32765;
    // Needs nodes of at least 65536, which gives one item; smaller values can wrap, as the
    // arithmetic is unsigned.
    const std::size_t items = nodes - 6 - 2 * entries + 1;
    std::string yaml = "AI:\n";
    yaml.reserve(4194304);
    for (std::size_t i = 0; i < entries; ++i) {
        std::string line = numbered("  k%05zu: ", i) + numbered("S%05zu", i);
        // Pads to 127 characters, so each entry takes 128 bytes with its line end.
        line.append(127 - line.size(), 'n');
        yaml += line + "\n";
    }
    yaml += "x: [a";
    for (std::size_t i = 1; i < items; ++i) yaml += ", a";
    return yaml + "]\n";
}

std::string yamlOfExpandedText(std::size_t extraBytes) {
    // "AI" (2) + keys a, b, c, d (4) + the last key (2 + extra) + five copies of the value.
    const std::size_t value = 1677720;
    // Five values of 1677720 bytes and 8 bytes of keys make 8388608, to which extraBytes is added.
    return "AI:\n  a: &t " + std::string(value, 'v') + "\n  b: *t\n  c: *t\n  d: *t\n  " +
           std::string(2 + extraBytes, 'e') + ": *t\n";
}

std::string iniOfKeys(std::size_t keys, std::size_t lineLength) {
    std::string ini = "[AI]\n";
    ini.reserve(keys * lineLength + 32);
    // Stops one short because A1 under [ALARM] is the last of the keys.
    for (std::size_t i = 0; i + 1 < keys; ++i) {
        std::string line = numbered("k%06zu=", i) + numbered("S%06zu,", i);
        // The two numbered parts take 16 characters, so lineLength, which includes the line end,
        // must be at least 17.
        line.append(lineLength - 1 - line.size(), 'n');
        ini += line + "\n";
    }
    return ini + "[ALARM]\nA1=X01\n";
}

std::string iniOfShortKeys(std::size_t keys) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string ini = "[AI]\n";
    for (std::size_t i = 0; i < keys; ++i) {
        // Writes i in base 62, lowest digit first, so keys are short and distinct: 61 gives "Z"
        // and 62 gives "01".
        for (std::size_t rest = i;; rest /= 62) {
            ini += digits[rest % 62];
            if (rest < 62) break;
        }
        ini += "=\n";
    }
    return ini + "[ALARM]\nA1=X01\n";
}

std::string yamlRootKeyAliases() {
    std::string yaml = "k: &a " + std::string(2097152, 'x') + "\n";
    // The space before the colon keeps it out of the alias name.
    for (int i = 0; i < 419000; ++i) yaml += "*a :\n";
    return yaml;
}

std::string yamlAlarmValueAliases() {
    std::string yaml = "ALARM:\n  k0: &a \"," + std::string(2097151, 'x') + "\"\n";
    for (std::size_t i = 1; i <= 150000; ++i) yaml += numbered("  a%05zx: *a\n", i);
    return yaml;
}

std::string yamlFlatSequence() {
    std::string yaml = "x: [0";
    while (yaml.size() < 4194300) yaml += ",0";
    // The loop stops at 4194301 bytes, so the whole text has 4194303.
    return yaml + "]\n";
}

std::string yamlCommaFreeValues() {
    std::string yaml = "AI:\n";
    for (std::size_t i = 0; i < 10500; ++i)
        yaml += numbered("  m%05zu: ", i) + std::string(200, 'v') + "\n";
    return yaml;
}

std::string yamlAliasesOfOneMegabyte() {
    std::string yaml = "AI:\n  M0: &big \"S," + std::string(1000000, 'x') + "\"\n";
    // The text stays near one megabyte, but its 1000 values expand to about a thousand times that.
    for (int i = 1; i < 1000; ++i) yaml += "  M" + std::to_string(i) + ": *big\n";
    return yaml;
}

}  // namespace settings_file_samples
