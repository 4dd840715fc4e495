#include "cli/text_modes.h"

#include <cstdio>

#include "batch/clean_text_file.h"
#include "cli/messages.h"
#include "files/folder_walk.h"
#include "files/text_file.h"
#include "shell/unicode.h"

namespace tessaline::cli {

CleanerSettings CleanerSettingsFor(const Options& options) {
    CleanerSettings settings;
    settings.keep = options.keep;
    settings.transliterate = options.transliterate;
    settings.countRemoved = options.report;
    return settings;
}

bool NeedsTextCleaner(const Options& options) {
    return options.transliterate || options.report;
}

std::vector<std::u16string> CollectSources(const Options& options, const CodePage& codePage,
                                           Guard& guard, std::u16string& current) {
    std::vector<std::u16string> sources;
    const std::u16string pattern =
        options.hasExtension ? u"*." + Utf16FromUtf8(options.extension) : std::u16string(u"*.*");
    for (const std::string& path : options.files) {
        current = Utf16FromUtf8(path);
        if (IsFolder(current)) {
            const auto files = CollectFolderFiles(current, pattern, guard, 0, codePage);
            sources.insert(sources.end(), files.begin(), files.end());
        } else {
            sources.push_back(current);
        }
    }
    return sources;
}

void PrintRemovalTable(const std::string& heading, const RemovalTally& removed) {
    if (removed.empty()) {
        std::fprintf(stderr, "%s: nothing\n", heading.c_str());
        return;
    }
    std::fprintf(stderr, "%s:\n%10s  %-10s  %s\n", heading.c_str(), "count", "code point", "name");
    for (const auto& [character, count] : removed.counts) {
        const CharacterLabel label = LabelOf(character);
        std::fprintf(stderr, "%10llu  %-10s  %s\n", static_cast<unsigned long long>(count),
                     label.code.c_str(), label.name.c_str());
    }
}

int RunInPlace(const Options& options, const CodePage& codePage, EncodingRule rule,
               PlatformServices& services) {
    bool failed = false;
    std::u16string current;
    Guard guard(services, u"in tessaline-cli ");
    ReportGuardFailures(guard, current, failed);
    TextCleaner cleaner(CleanerSettingsFor(options), codePage, services);
    RemovalTally all;
    for (const std::string& path : options.files) {
        current = Utf16FromUtf8(path);
        const CleanOutcome outcome =
            CleanFileThrough(guard, current, current, cleaner, rule, Replacing::InPlace);
        const RemovalTally removed = cleaner.takeRemoved();
        if (options.report && outcome.written) {
            PrintRemovalTable("Removed from " + path, removed);
            all.add(removed);
        }
    }
    if (options.report) PrintRemovalTable("Removed in all", all);
    return failed ? 1 : 0;
}

}  // namespace tessaline::cli
