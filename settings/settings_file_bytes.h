#pragma once
// Reading the settings file that the search found: only a regular file (links followed) of at most
// SETTINGS_FILE_LIMIT bytes is read, and nothing about the file can make the read block or grow
// without bound.
#include <cstddef>
#include <string>

namespace kolvu_settings {

// 4 MiB: a settings file naming every alarm and a few hundred analog signals is about 100 KB.
constexpr std::size_t SETTINGS_FILE_LIMIT = 4194304;

struct SettingsFileBytes {
    std::string bytes;    // the whole file, when it was read
    std::string refusal;  // why it was not read; empty when it was

    bool read() const { return refusal.empty(); }
};

// The file's bytes, or a refusal: "cannot open file" (it cannot be opened or read), "not a regular
// file" (a directory, a FIFO, a device, ...) or "larger than 4194304 bytes".
SettingsFileBytes readSettingsFileBytes(const std::string& path);

}  // namespace kolvu_settings
