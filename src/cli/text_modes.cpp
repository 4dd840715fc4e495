/*
 * Carries the command line's options into the text cleaner and runs the text modes.
 * CleanerSettingsFor maps options onto cleaner settings, and NeedsTextCleaner decides whether
 * those settings are needed at all. CollectSources turns each PATH into files, each paired with
 * the folder below OUTDIR it belongs in. RunInPlace cleans each FILE into itself with one shared
 * cleaner and prints the removal tables, using PrintRemovalTable, when --report asks for them.
 */
#include "cli/text_modes.h"

#include <cstdio>

#include "batch/clean_text_file.h"
#include "cli/messages.h"
#include "files/folder_walk.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "shell/paths.h"
#include "shell/unicode.h"

namespace tessaline::cli {

CleanerSettings CleanerSettingsFor(const Options& options) {
    CleanerSettings settings;
    settings.keep = options.keep;
    settings.transliterate = options.transliterate;
    settings.countRemoved = options.report;
    return settings;
}

// Only these two options need the per-character work; every other option leaves the choice to the
// caller.
bool NeedsTextCleaner(const Options& options) {
    return options.transliterate || options.report;
}

std::vector<Source> CollectSources(const Options& options, Guard& guard, std::u16string& current,
                                   bool& failed) {
    // A folder that cannot be walked is reported at once and the walk goes on; only the exit
    // status remembers it.
    const UnwalkableFolder unwalkable = [&](const std::u16string& folder, const Failure& failure) {
        failed = true;
        ReportFailure(std::u16string_view(folder), failure);
    };
    std::vector<Source> sources;
    // With --ext EXT the pattern becomes "*.EXT"; without it, "*.*".
    const std::u16string pattern =
        options.hasExtension ? u"*." + PathFromNative(options.extension) : std::u16string(u"*.*");
    for (const std::string& path : options.files) {
        // The caller's current names the PATH being looked at, so a failure reported meanwhile can
        // name it.
        current = PathFromNative(path);
        if (!IsFolder(current)) {
            sources.push_back({current, {}});
            continue;
        }
        std::u16string base = CollapseBackslashes(current);
        // With the slash, the substring below is relative: base "docs/" and file "docs/a/b.txt"
        // give "a/b.txt", then "a/" once the name is cut off.
        if (base.back() != u'/') base += u'/';
        for (std::u16string& file :
             CollectFolderFiles(current, pattern, guard, 0, {}, unwalkable)) {
            std::u16string subfolder;
            // A file not under base keeps an empty subfolder and lands straight in OUTDIR.
            if (options.keepTree && file.compare(0, base.size(), base) == 0) {
                subfolder = file.substr(base.size());
                subfolder.resize(subfolder.size() - FileNameOfPath(subfolder).size());
            }
            sources.push_back({std::move(file), std::move(subfolder)});
        }
    }
    return sources;
}

void PrintRemovalTable(const std::string& heading, const RemovalTally& removed) {
    if (removed.empty()) {
        std::fprintf(stderr, "%s: nothing\n", heading.c_str());
        return;
    }
    // The heading row uses the same column widths as the rows below it.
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
        current = PathFromNative(path);
        const CleanOutcome outcome =
            CleanFileThrough(guard, current, current, cleaner, rule, Replacing::InPlace);
        // The tally is taken after every file, but only a written file's tally is printed and
        // added to the total.
        const RemovalTally removed = cleaner.takeRemoved();
        if (options.report && outcome.written) {
            PrintRemovalTable("Removed from " + ShownPathUtf8(current), removed);
            all.add(removed);
        }
    }
    if (options.report) PrintRemovalTable("Removed in all", all);
    // The status is 1 when any failure was reported along the way, even if other files were
    // cleaned.
    return failed ? 1 : 0;
}

}  // namespace tessaline::cli
