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

// The files the PATHs name, as the batch run takes them: a file as it is, a folder as the files
// a folder dropped on the batch window adds (only *.EXT with --ext). Folders that cannot be
// listed are reported through the guard, with current naming the PATH.
std::vector<std::u16string> CollectSources(const Options& options, const CodePage& codePage,
                                           Guard& guard, std::u16string& current);

// "HEADING:" and a table of count, code point and name on standard error ("HEADING: nothing"
// when nothing was removed).
void PrintRemovalTable(const std::string& heading, const RemovalTally& removed);

// -i: each FILE cleaned into itself. The exit status.
int RunInPlace(const Options& options, const CodePage& codePage, EncodingRule rule,
               PlatformServices& services);

}  // namespace tessaline::cli
