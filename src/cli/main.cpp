// tessaline-cli: the program's filters for scripts and pipelines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console_services.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "shell/failure.h"

namespace {

using namespace tessaline;

constexpr std::size_t kBufferSize = 1 << 20;

const char kUsage[] =
    "Usage: tessaline-cli [--keep ascii|extended] [--codepage N] [--utf8] [FILE ...]\n"
    "\n"
    "Removes the characters that the chosen keep option does not keep and writes the cleaned\n"
    "text of each FILE in turn to standard output. With no FILE, or for -, reads standard\n"
    "input. Nothing is transliterated: each character is kept or dropped.\n"
    "\n"
    "  --keep ascii      keep line feed, carriage return and printable ASCII (32-126); default\n"
    "  --keep extended   keep those and the characters of the codes 128-255 of the code page\n"
    "  --codepage N      the 8-bit code page of the text: 874 or 1250-1258; default: the\n"
    "                    TESSALINE_CODEPAGE environment variable, else the one Windows would\n"
    "                    use for your locale (LC_ALL, LC_CTYPE, LANG), else 1252\n"
    "  --utf8            the text is UTF-8, not 8-bit text in the code page; each malformed\n"
    "                    byte counts as one character outside every set and is removed\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 on success; 1 when a FILE could not be read or the output could not be\n"
    "written (the other files are still processed); 2 for bad usage.\n";

struct Options {
    KeepOption keep = KeepOption::PrintableASCII;
    int codePage = 0;
    bool utf8 = false;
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
        std::string value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--keep" || arg == "--codepage") {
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
        } else {
            UsageError("unknown option " + arg);
        }
    }
    if (options.files.empty()) options.files.push_back("-");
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

bool FolderOnTheWayMissing(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    return ::access(path.substr(0, slash).c_str(), F_OK) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    int codePageNumber = options.codePage;
    if (codePageNumber == 0) {
        const CodePageChoice choice =
            ChooseCodePage(std::getenv("TESSALINE_CODEPAGE"), std::getenv("LC_ALL"),
                           std::getenv("LC_CTYPE"), std::getenv("LANG"));
        if (!choice.warning.empty())
            std::fprintf(stderr, "tessaline-cli: %s\n", choice.warning.c_str());
        codePageNumber = choice.number;
    }
    ConsoleServices services;
    Cleaner cleaner(options, *CodePage::find(codePageNumber), services);

    int status = 0;
    for (const std::string& name : options.files) {
        const bool isStdin = name == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ReportFile(name, FailureFromErrno(errno, FolderOnTheWayMissing(name)));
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
