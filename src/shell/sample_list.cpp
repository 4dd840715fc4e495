/*
 * Builds the sample list and stores it scrambled in the Snapshot setting, the form AddSampleFiles
 * reads back.
 */
#include "shell/sample_list.h"

#include <algorithm>
#include <filesystem>

#include "files/native_path.h"
#include "shell/helpers.h"

namespace tessaline {

std::vector<std::u16string> SampleFilesIn(const std::u16string& folder) {
    std::vector<std::u16string> paths;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; it simply yields
    // fewer or no paths.
    for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), error)) {
        if (entry.is_regular_file(error)) paths.push_back(PathFromNative(entry.path().string()));
    }
    // Sorted because directory order is unspecified, which gives a stable list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void WriteSampleList(const SettingsStore& settings, const std::vector<std::u16string>& paths,
                     const CodePage& codePage) {
    std::u16string plain;
    for (const std::u16string& path : paths) {
        if (!plain.empty()) plain += u'|';
        plain += path;
    }
    settings.write(keys::kSnapshot, Scramble(plain, codePage));
}

}  // namespace tessaline
