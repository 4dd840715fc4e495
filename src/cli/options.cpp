/*
 * Turns the command line into a ParseResult: getopt_long reads the options into Options, an option
 * given twice keeping its last value, and the leftover words become the files. Help and version
 * print their text and stop. A bad option, a bad argument or a combination that none of the four
 * usage forms allows prints one message and stops with status 2.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "filter/codepage.h"

#ifndef TESSALINE_VERSION
// Lets a build that does not define the version still compile; --version then says unknown.
#define TESSALINE_VERSION "unknown"
#endif

namespace tessaline::cli {

namespace {

// Printed whole by -h and --help; the limits it states (the -j range, the code pages, which
// options go together) are enforced separately in ParseOptions.
const char kUsage[] =
    "Usage: tessaline-cli [OPTION]... [FILE]...\n"
    "  or:  tessaline-cli [OPTION]... -o OUTDIR PATH...\n"
    "  or:  tessaline-cli [OPTION]... -i FILE...\n"
    "  or:  tessaline-cli [OPTION]... --check [PATH]...\n"
    "\n"
    "Removes the characters that the chosen keep option does not keep. Unless --transliterate\n"
    "is given, nothing is transliterated: each character is kept or dropped.\n"
    "\n"
    "The first form writes the cleaned text of each FILE in turn to standard output; with no\n"
    "FILE, or for -, it reads standard input.\n"
    "\n"
    "The second form cleans every file PATH into the folder OUTDIR under its own name, as the\n"
    "batch window does: an existing file there is replaced, and only once its new content is\n"
    "complete. A folder PATH adds the files of that folder and of the folders below it, as a\n"
    "folder dropped on the batch window does (names starting with ~ and hidden files left out);\n"
    "with --ext EXT only the files matching *.EXT, as \"Add All File(s) In Folder\" does.\n"
    "On a terminal a progress line shows on standard error. Two files of one name written to\n"
    "one output are said (the later one wins); a file that would be written over another\n"
    "listed file (an in-place run) is refused and said. Only regular files are read.\n"
    "\n"
    "The third form cleans each FILE into itself. It keeps its mode, owner and modification\n"
    "time, and it is replaced only once its new content is complete and on disk.\n"
    "\n"
    "The fourth form writes nothing: it prints FILE:LINE:COLUMN: U+XXXX NAME for every\n"
    "character that cleaning would remove (columns in characters; - for standard input, the\n"
    "default), for files, folders (walked as with -o) and standard input.\n"
    "\n"
    "  -k, --keep=ascii      keep line feed, carriage return and printable ASCII (32-126);\n"
    "                        the default\n"
    "  -k, --keep=extended   keep those and the characters of the codes 128-255 of the code page\n"
    "  -c, --codepage=N      the 8-bit code page: 874 or 1250-1258; default: the\n"
    "                        TESSALINE_CODEPAGE environment variable, else the one Windows would\n"
    "                        use for your locale (LC_ALL, LC_CTYPE, LANG), else 1252. It names\n"
    "                        the extended characters, and the encoding of code page text\n"
    "      --encoding=auto   each FILE and PATH is UTF-8 when it is well-formed UTF-8 with a\n"
    "                        character beyond ASCII, or starts with the UTF-8 byte-order mark;\n"
    "                        otherwise 8-bit text in the code page. Standard input (which cannot\n"
    "                        be looked at whole) is UTF-8 on a UTF-8 locale, else code page\n"
    "                        text. Output is in the encoding of its input, byte-order mark kept.\n"
    "                        The default, unless TESSALINE_ENCODING says otherwise\n"
    "      --encoding=utf-8  every input is UTF-8; each malformed byte counts as one character\n"
    "                        outside every set and is removed\n"
    "      --encoding=codepage  every input is 8-bit text in the code page\n"
    "  -u, --utf8            the same as --encoding=utf-8\n"
    "  -o, --output=OUTDIR   clean the files into this folder (it must exist)\n"
    "  -e, --ext=EXT         with -o or --check: files of a folder PATH must match *.EXT\n"
    "                        (default: all)\n"
    "  -j, --jobs=N          with -o: clean with N workers at once (default: one per processor\n"
    "                        it may run on); the files written, the failures reported and\n"
    "                        their order are the same for every N\n"
    "  -t, --tree            with -o: the folders below a folder PATH become folders below\n"
    "                        OUTDIR (made as needed), so files of one name never meet\n"
    "  -q, --quiet           with -o: no progress line; with --check: print nothing, only\n"
    "                        the exit status tells\n"
    "  -i, --in-place        clean each FILE into itself\n"
    "      --check           only say what would be removed (see the fourth form)\n"
    "      --report          after cleaning, a table of the removed characters (count, code\n"
    "                        point, name) on standard error: for the run, and per file with\n"
    "                        -o or -i\n"
    "      --transliterate   first give letters and signs their ASCII spelling with ICU's\n"
    "                        Latin-ASCII (accents dropped, a sharp s as ss, curly quotes as\n"
    "                        straight ones, dashes as -); what then still falls outside the\n"
    "                        keep option is removed\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when a file could not be read or written (each failure is one\n"
    "line on standard error, and the other files are still processed); 2 for bad usage.\n"
    "With --check: 0 when nothing would be removed, 1 when something would, 2 on errors.\n";

// The version macro is pasted between the two literals at compile time, so it must expand to a
// string literal.
const char kVersion[] = "tessaline-cli (Tessaline) " TESSALINE_VERSION
                        "\n"
                        "Copyright (C) Team Brindlecote. License MIT.\n";

// Every rejected command line ends here: the problem and a pointer to --help on standard error,
// then a stopping result with exit status 2.
ParseResult UsageError(const std::string& message) {
    std::fprintf(stderr, "tessaline-cli: %s\nTry 'tessaline-cli --help' for more information.\n",
                 message.c_str());
    ParseResult result;
    result.stop = true;
    result.exitStatus = 2;
    return result;
}

ParseResult StopWith(const char* text) {
    std::fputs(text, stdout);
    ParseResult result;
    result.stop = true;
    // Status 1 when the text could not be flushed, for example into a closed pipe, so lost output
    // is not reported as success.
    result.exitStatus = std::fflush(stdout) == 0 ? 0 : 1;
    return result;
}

// A whole decimal number within int, or false.
bool ParseNumber(const char* text, int& number) {
    // strtol leaves errno alone on success, so it is cleared first to tell a real ERANGE from a
    // stale one.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Refused: empty text, trailing characters ("12x"), overflow, negatives and anything above
    // 1,000,000, which keeps the cast within int. strtol skips leading spaces and takes a plus
    // sign, so " +7" gives 7.
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < 0 || value > 1'000'000)
        return false;
    number = static_cast<int>(value);
    return true;
}

// Codes of the options that have no short form.
enum : int { kCheck = 256, kReport, kTransliterate };

// With a null flag pointer getopt_long returns the val column: an option letter, or a code from
// 256 up that no char option can produce. The null entry ends the table.
const option kLongOptions[] = {
    {"keep", required_argument, nullptr, 'k'},
    {"codepage", required_argument, nullptr, 'c'},
    {"utf8", no_argument, nullptr, 'u'},
    {"encoding", required_argument, nullptr, 'E'},
    {"output", required_argument, nullptr, 'o'},
    {"ext", required_argument, nullptr, 'e'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"tree", no_argument, nullptr, 't'},
    {"in-place", no_argument, nullptr, 'i'},
    {"check", no_argument, nullptr, kCheck},
    {"report", no_argument, nullptr, kReport},
    {"transliterate", no_argument, nullptr, kTransliterate},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' rather than '?' for a missing argument, which the
// switch words on its own. 'E' is absent, so --encoding has no short form.
const char kShortOptions[] = ":k:c:uo:e:j:qtihV";

}  // namespace

ParseResult ParseOptions(int argc, char** argv) {
    ParseResult result;
    Options& options = result.options;
    // getopt_long's own messages are switched off; every error is worded by UsageError.
    opterr = 0;
    optind = 1;
    for (;;) {
        // optind before the call, kept so that the messages for a missing argument or an unknown
        // long option can quote the word from argv.
        const int previous = optind;
        const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (code == -1) break;
        const std::string given = previous < argc ? argv[previous] : "";
        switch (code) {
            case 'k':
                // Only the exact words ascii and extended are accepted; a second --keep replaces
                // the first.
                if (std::string(optarg) == "ascii") {
                    options.keep = KeepOption::PrintableASCII;
                } else if (std::string(optarg) == "extended") {
                    options.keep = KeepOption::PrintableASCIIExtended;
                } else {
                    return UsageError("invalid argument '" + std::string(optarg) +
                                      "' for '--keep' (valid: ascii, extended)");
                }
                break;
            case 'c': {
                int number = 0;
                // Besides being a number, it must be found by CodePage::find; otherwise the
                // message lists the valid pages.
                if (!ParseNumber(optarg, number) || !CodePage::find(number))
                    return UsageError("invalid code page '" + std::string(optarg) +
                                      "' (valid: 874, 1250 to 1258)");
                options.codePage = number;
                break;
            }
            case 'u':
                options.encoding = EncodingRule::Utf8;
                break;
            case 'E':
                // -u and --encoding write the same field, so whichever comes last wins; a result
                // that tests false means the text named no rule.
                options.encoding = ParseEncodingRule(optarg);
                if (!options.encoding)
                    return UsageError("invalid argument '" + std::string(optarg) +
                                      "' for '--encoding' (valid: auto, utf-8, codepage)");
                break;
            case 'o':
                // The mode is marked by hasOutputFolder, not by the text, so even an empty OUTDIR
                // selects the -o form.
                options.outputFolder = optarg;
                options.hasOutputFolder = true;
                break;
            case 'e':
                options.extension = optarg;
                options.hasExtension = true;
                break;
            case 'j': {
                int number = 0;
                // Zero is refused here, so a jobs value of 0 later means -j was not given.
                if (!ParseNumber(optarg, number) || number < 1 || number > 1024)
                    return UsageError("invalid number of jobs '" + std::string(optarg) +
                                      "' (valid: 1 to 1024)");
                options.jobs = static_cast<unsigned>(number);
                break;
            }
            case 'q':
                options.quiet = true;
                break;
            case 't':
                options.keepTree = true;
                break;
            case 'i':
                options.inPlace = true;
                break;
            case kCheck:
                options.check = true;
                break;
            case kReport:
                options.report = true;
                break;
            case kTransliterate:
                options.transliterate = true;
                break;
            case 'h':
                return StopWith(kUsage);
            case 'V':
                return StopWith(kVersion);
            // Returned when an option that needs an argument is the last word, since getopt_long
            // otherwise takes the next word even if it starts with a dash.
            case ':':
                return UsageError("option '" + given + "' requires an argument");
            // getopt_long returned '?': optopt holds an unknown short option letter, or 0 when the
            // unknown word was a long option, which is then quoted whole.
            default:
                return UsageError(optopt != 0
                                      ? "invalid option -- '" + std::string(1, char(optopt)) + "'"
                                      : "unrecognized option '" + given + "'");
        }
    }
    // GNU getopt_long moves operands behind the options, so every word from optind on, including
    // those after --, is a FILE or PATH.
    for (int i = optind; i < argc; ++i)
        options.files.push_back(argv[i]);

    // These checks run after every option is read, so option order does not change them; --check
    // is tested first.
    if (options.check && (options.hasOutputFolder || options.inPlace || options.report))
        return UsageError("--check writes nothing: it does not go with -o, -i or --report");
    if (options.inPlace && options.hasOutputFolder)
        return UsageError("-i and -o do not go together");
    // Past this point at most one of -o and -i is set; each branch holds the rules of one form of
    // the usage text.
    if (options.hasOutputFolder) {
        if (options.files.empty()) return UsageError("-o needs at least one PATH to clean");
    } else if (options.inPlace) {
        if (options.hasExtension || options.quiet || options.keepTree || options.jobs != 0)
            return UsageError(
                "--ext, --jobs, --quiet and --tree go with -o (--ext and --quiet with --check)");
        if (options.files.empty()) return UsageError("-i needs at least one FILE to clean");
    } else {
        // The plain and --check forms: --tree and -j are never allowed, --ext and --quiet only
        // with --check.
        if (options.keepTree || options.jobs != 0 ||
            (!options.check && (options.hasExtension || options.quiet)))
            return UsageError(
                "--ext, --jobs, --quiet and --tree go with -o (--ext and --quiet with --check)");
        // No FILE means standard input, written as - like an explicit -, for both the plain form
        // and --check.
        if (options.files.empty()) options.files.push_back("-");
    }
    return result;
}

}  // namespace tessaline::cli
