#pragma once
// The state file of a simulated device: the device's own configuration text in named sections
// ("running", "startup", "counters", ...), each introduced by a line "#devicesim:NAME". A file without
// such lines is read as the running configuration alone, so a saved device configuration can seed a
// simulator. Writes go through a temporary file that is renamed over the target, so a killed
// simulator leaves either the old or the new state, never a mix.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devicesim {

struct StateSections {
    std::vector<std::pair<std::string, std::string>> sections;

    const std::string* Find(std::string_view name) const;
    void Set(std::string_view name, std::string text);
};

std::string FormatState(std::string_view kindName, const StateSections& state);
StateSections ParseState(std::string_view text);

// False with a reason when the file exists but cannot be read; a missing file is not an error.
bool ReadStateFile(const std::string& path, StateSections& state, bool& exists, std::string& error);
bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error);

}  // namespace devicesim
