#pragma once

#include <string>
#include <vector>

#include "filter/codepage.h"
#include "shell/settings.h"

namespace tessaline {

// The files directly in a folder, in name order, as full paths.
std::vector<std::u16string> SampleFilesIn(const std::u16string& folder);

// Stores the list in "Snapshot", joined with "|" and scrambled as the program expects it.
// Throws Failure when the settings cannot be written.
void WriteSampleList(const SettingsStore& settings, const std::vector<std::u16string>& paths,
                     const CodePage& codePage);

}  // namespace tessaline
