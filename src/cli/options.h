#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/text_encoding.h"
#include "filter/sieve.h"

namespace tessaline::cli {

// What the command line asks for. Filled by ParseOptions; each mode's code reads only this.
struct Options {
    KeepOption keep = KeepOption::PrintableASCII;
    int codePage = 0;                      // 0: from the environment
    std::optional<EncodingRule> encoding;  // unset: TESSALINE_ENCODING, else auto
    bool quiet = false;
    bool keepTree = false;       // the folders below a folder PATH become folders below OUTDIR
    bool check = false;          // --check: say what would be removed, write nothing
    bool report = false;         // --report: a table of what was removed on standard error
    bool transliterate = false;  // --transliterate: Latin-ASCII before the keep filter
    bool inPlace = false;        // -i: each FILE cleaned into itself
    bool hasOutputFolder = false;
    std::string outputFolder;
    bool hasExtension = false;
    std::string extension;
    std::vector<std::string> files;
};

// The result of reading the command line: options to run with, or a reason to stop at once
// (help or version shown, or a usage error already reported) with its exit status.
struct ParseResult {
    Options options;
    bool stop = false;
    int exitStatus = 0;
};

ParseResult ParseOptions(int argc, char** argv);

}  // namespace tessaline::cli
