// tessaline-cli: the program's filters for scripts and pipelines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.h"
#include "batch/clean_file.h"
#include "cli/console_services.h"
#include "files/folder_walk.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "shell/failure.h"
#include "shell/paths.h"

namespace {

using namespace tessaline;

constexpr std::size_t kBufferSize = 1 << 20;

const char kUsage[] =
    "Usage: tessaline-cli [--keep ascii|extended] [--codepage N] [--utf8] [FILE ...]\n"
    "       tessaline-cli [--keep ascii|extended] [--codepage N] [--ext EXT] [--quiet]\n"
    "                     -o OUTDIR PATH ...\n"
    "\n"
    "Removes the characters that the chosen keep option does not keep. Nothing is\n"
    "transliterated: each character is kept or dropped.\n"
    "\n"
    "The first form writes the cleaned text of each FILE in turn to standard output; with no\n"
    "FILE, or for -, it reads standard input.\n"
    "\n"
    "The second form cleans every file PATH into the folder OUTDIR under its own name, as the\n"
    "batch window does: an existing file there is replaced, and only once its new content is\n"
    "complete. A folder PATH adds the files of that folder and of the folders below it, as a\n"
    "folder dropped on the batch window does (names starting with ~ and hidden files left out);\n"
    "with --ext EXT only the files matching *.EXT, as \"Add All File(s) In Folder\" does.\n"
    "On a terminal a progress line shows on standard error.\n"
    "\n"
    "  --keep ascii      keep line feed, carriage return and printable ASCII (32-126); default\n"
    "  --keep extended   keep those and the characters of the codes 128-255 of the code page\n"
    "  --codepage N      the 8-bit code page of the text: 874 or 1250-1258; default: the\n"
    "                    TESSALINE_CODEPAGE environment variable, else the one Windows would\n"
    "                    use for your locale (LC_ALL, LC_CTYPE, LANG), else 1252\n"
    "  --utf8            the text is UTF-8, not 8-bit text in the code page; each malformed\n"
    "                    byte counts as one character outside every set and is removed\n"
    "  -o OUTDIR         clean the files into this folder (it must exist)\n"
    "  --ext EXT         with -o: files of a folder PATH must match *.EXT (default: all)\n"
    "  --quiet           with -o: no progress line\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 on success; 1 when a file could not be read or written (each failure is one\n"
    "line on standard error, and the other files are still processed); 2 for bad usage.\n";

struct Options {
    KeepOption keep = KeepOption::PrintableASCII;
    int codePage = 0;
    bool utf8 = false;
    bool quiet = false;
    std::string outputFolder;
    bool hasOutputFolder = false;
    std::string extension;
    bool hasExtension = false;
    std::vector<std::string> files;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "tessaline-cli: %s\n\n%s", message.c_str(), kUsage);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--utf8") {
            options.utf8 = true;
            continue;
        }
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        std::string value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--keep" || arg == "--codepage" || arg == "-o" || arg == "--ext") {
            if (i + 1 >= argc) UsageError(arg + " needs a value");
            value = argv[++i];
        }
        if (arg == "--keep") {
            if (value == "ascii") {
                options.keep = KeepOption::PrintableASCII;
            } else if (value == "extended") {
                options.keep = KeepOption::PrintableASCIIExtended;
            } else {
                UsageError("--keep takes ascii or extended, not \"" + value + "\"");
            }
        } else if (arg == "--codepage") {
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || !CodePage::find(static_cast<int>(number))) {
                UsageError("--codepage takes 874 or 1250 to 1258, not \"" + value + "\"");
            }
            options.codePage = static_cast<int>(number);
        } else if (arg == "-o") {
            options.outputFolder = value;
            options.hasOutputFolder = true;
        } else if (arg == "--ext") {
            options.extension = value;
            options.hasExtension = true;
        } else {
            UsageError("unknown option " + arg);
        }
    }
    if (options.hasOutputFolder) {
        if (options.utf8)
            UsageError("--utf8 does not go with -o: files are cleaned in the code page");
        if (options.files.empty()) UsageError("-o needs at least one PATH to clean");
    } else {
        if (options.hasExtension || options.quiet) UsageError("--ext and --quiet go with -o");
        if (options.files.empty()) options.files.push_back("-");
    }
    return options;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

class Cleaner {
public:
    Cleaner(const Options& options, const CodePage& codePage, PlatformServices& services)
        : byteSieve_(ByteSieve::ForKeepOption(options.keep, codePage, services)),
          buffer_(new char[kBufferSize + ByteSieve::kSlack]) {
        if (options.utf8)
            utf8Sieve_ = std::make_unique<Utf8Sieve>(options.keep, codePage, services);
    }

    // Streams one input to standard output. Returns 0, the errno of a failed read, or -1 for a
    // failed write of the output (its errno in writeError()), which ends the run.
    int clean(int fd) {
        for (;;) {
            const ssize_t got = ::read(fd, buffer_.get(), kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                if (utf8Sieve_) utf8Sieve_->finish();
                return errno;
            }
            if (got == 0) break;
            const std::size_t size = static_cast<std::size_t>(got);
            if (utf8Sieve_) {
                utf8Out_.clear();
                utf8Sieve_->feed(std::string_view(buffer_.get(), size), utf8Out_);
                if (!WriteAll(STDOUT_FILENO, utf8Out_.data(), utf8Out_.size()))
                    return writeFailed();
            } else {
                const std::size_t kept = byteSieve_.apply(buffer_.get(), size, buffer_.get());
                if (!WriteAll(STDOUT_FILENO, buffer_.get(), kept)) return writeFailed();
            }
        }
        if (utf8Sieve_) utf8Sieve_->finish();
        return 0;
    }

    int writeError() const { return writeError_; }

private:
    int writeFailed() {
        writeError_ = errno;
        return -1;
    }

    int writeError_ = 0;
    ByteSieve byteSieve_;
    std::unique_ptr<Utf8Sieve> utf8Sieve_;
    std::unique_ptr<char[]> buffer_;
    std::string utf8Out_;
};

void ReportFile(const std::string& name, const Failure& failure) {
    std::fprintf(stderr, "tessaline-cli: %s: %s\n", name.c_str(), failure.what());
}

// "[3/120] name.txt  84.2 MB/s" on one line of a terminal, redrawn at most ten times a second.
class ProgressLine {
public:
    ProgressLine(bool enabled, std::size_t total) : enabled_(enabled), total_(total) {}

    void show(std::size_t done, const std::u16string& name) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (done != 0 && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
        lastDrawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds / 1e6 : 0;
        std::string shown = Utf8FromUtf16(name);
        if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s  %.1f MB/s", done + 1, total_, shown.c_str(),
                     rate);
        std::fflush(stderr);
    }
    void add(std::uint64_t bytes) { bytes_ += bytes; }
    void finish() {
        if (enabled_ && total_ > 0) std::fprintf(stderr, "\r\033[K%zu files cleaned\n", total_);
    }

private:
    bool enabled_;
    std::size_t total_;
    std::uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_;
};

// The batch run: every file of the paths cleaned into the output folder.
int RunBatch(const Options& options, const CodePage& codePage, PlatformServices& services) {
    const std::u16string outputFolder = Utf16FromUtf8(options.outputFolder);
    if (!IsFolder(outputFolder)) {
        std::fprintf(stderr,
                     "tessaline-cli: %s: Folder does not exist. Please select another folder.\n",
                     options.outputFolder.c_str());
        return 2;
    }
    bool failed = false;
    std::u16string current;
    Guard guard(services, u"in tessaline-cli ");
    guard.divert([&](const Failure& failure, int) {
        failed = true;
        std::fprintf(stderr, "tessaline-cli: %s: %s\n", Utf8FromUtf16(current).c_str(),
                     failure.what());
    });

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

    ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO), sources.size());
    const RunSieves sieves(codePage, services);
    const KeepOption keep = options.keep;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        current = sources[i];
        progress.show(i, FileNameOfPath(current));
        const CleanOutcome outcome = CleanFile(guard, current, OutputPathFor(outputFolder, current),
                                               sieves, [keep] { return keep; });
        progress.add(outcome.bytesRead);
    }
    progress.finish();
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    int codePageNumber = options.codePage;
    if (codePageNumber == 0) {
        const CodePageChoice choice = CodePageFromEnvironment();
        if (!choice.warning.empty())
            std::fprintf(stderr, "tessaline-cli: %s\n", choice.warning.c_str());
        codePageNumber = choice.number;
    }
    ConsoleServices services;
    if (options.hasOutputFolder)
        return RunBatch(options, *CodePage::find(codePageNumber), services);
    Cleaner cleaner(options, *CodePage::find(codePageNumber), services);

    int status = 0;
    for (const std::string& name : options.files) {
        const bool isStdin = name == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ReportFile(name, FailureForPath(errno, Utf16FromUtf8(name)));
            status = 1;
            continue;
        }
        const int error = cleaner.clean(fd);
        if (!isStdin) ::close(fd);
        if (error == -1) {
            ReportFile("standard output", FailureFromErrno(cleaner.writeError()));
            return 1;
        }
        if (error != 0) {
            ReportFile(isStdin ? "standard input" : name, FailureFromErrno(error));
            status = 1;
        }
    }
    return status;
}
