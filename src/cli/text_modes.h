#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "filter/text_cleaner.h"
#include "shell/error_report.h"

namespace tessaline::cli {

// The text cleaner's settings for the command line's options; the encoding is each input's own.
CleanerSettings CleanerSettingsFor(const Options& options);

// Whether cleaning needs the text cleaner rather than the batch window's byte sieves.
bool NeedsTextCleaner(const Options& options);

// One file of a run: where it comes from and, with --tree, the folder below OUTDIR it goes to.
struct Source {
    std::u16string path;
    std::u16string subfolder;  // empty, or ending in "/"
};

// The files the PATHs name, as the batch run takes them: a file as it is, a folder as the files
// a folder dropped on the batch window adds (only *.EXT with --ext). A folder that cannot be
// walked or listed is one line on standard error, as find says it, and sets failed.
std::vector<Source> CollectSources(const Options& options, Guard& guard, std::u16string& current,
                                   bool& failed);

// "HEADING:" and a table of count, code point and name on standard error ("HEADING: nothing"
// when nothing was removed).
void PrintRemovalTable(const std::string& heading, const RemovalTally& removed);

// -i: each FILE cleaned into itself. The exit status.
int RunInPlace(const Options& options, const CodePage& codePage, EncodingRule rule,
               PlatformServices& services);

}  // namespace tessaline::cli
