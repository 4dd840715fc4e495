// tessaline-cli: the program's filters for scripts and pipelines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.h"
#include "batch/clean_file.h"
#include "cli/console_services.h"
#include "cli/options.h"
#include "files/folder_walk.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "shell/failure.h"
#include "shell/paths.h"

namespace {

using namespace tessaline;
using cli::Options;

constexpr std::size_t kBufferSize = 1 << 20;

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

// Reads up to size bytes; fewer only at the end, or after a failure, whose errno goes to error.
std::size_t ReadFully(int fd, char* buffer, std::size_t size, int& error) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

class Cleaner {
public:
    Cleaner(const Options& options, const CodePage& codePage, PlatformServices& services)
        : byteSieve_(ByteSieve::ForKeepOption(options.keep, codePage, services)),
          utf8Sieve_(options.keep, codePage, services),
          buffer_(new char[kBufferSize + ByteSieve::kSlack]),
          utf8Out_(new char[kBufferSize + 3 + ByteSieve::kSlack]) {}

    // Streams one input in its encoding to standard output; a UTF-8 byte-order mark at its start
    // goes through. Without an encoding (a regular file under Auto) it is decided at the first
    // byte beyond ASCII, as the batch run does. Returns 0, the errno of a failed read, or -1 for
    // a failed write of the output (its errno in writeError()), which ends the run.
    int clean(int fd, std::optional<FileEncoding> given) {
        utf8Sieve_.finish();
        FileEncoding encoding = given.value_or(kCodePageText);
        bool decided = given.has_value();
        for (bool first = true;; first = false) {
            const ssize_t got = ::read(fd, buffer_.get(), kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (got == 0) break;
            std::string_view piece(buffer_.get(), static_cast<std::size_t>(got));
            if (!decided && first &&
                piece.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
                encoding = {true, true};
                decided = true;
            }
            if (!decided && FirstNonAsciiByte(piece) < piece.size()) {
                const off_t resumeAt = ::lseek(fd, 0, SEEK_CUR);
                if (resumeAt < 0) return errno;
                int readError = 0;
                encoding = DecideFromFirstNonAscii(
                    piece.substr(FirstNonAsciiByte(piece)),
                    [fd, &readError](char* buffer, std::size_t size) {
                        const std::size_t got = ReadFully(fd, buffer, size, readError);
                        return readError == 0 ? got : 0;
                    });
                if (readError != 0) return readError;
                if (::lseek(fd, resumeAt, SEEK_SET) < 0) return errno;
                decided = true;
            }
            if (encoding.utf8) {
                if (first && piece.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
                    if (!WriteAll(STDOUT_FILENO, piece.data(), kUtf8ByteOrderMark.size()))
                        return writeFailed();
                    piece.remove_prefix(kUtf8ByteOrderMark.size());
                }
                const std::size_t kept =
                    utf8Sieve_.apply(piece.data(), piece.size(), utf8Out_.get());
                if (!WriteAll(STDOUT_FILENO, utf8Out_.get(), kept)) return writeFailed();
            } else {
                const std::size_t kept =
                    byteSieve_.apply(buffer_.get(), piece.size(), buffer_.get());
                if (!WriteAll(STDOUT_FILENO, buffer_.get(), kept)) return writeFailed();
            }
        }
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
    Utf8Sieve utf8Sieve_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> utf8Out_;
};

// The encoding of one input of the filter form; nothing for a named regular file under Auto,
// which is decided while it is cleaned. Standard input and other streams cannot be looked at
// whole, and take the locale's encoding.
std::optional<FileEncoding> InputEncoding(int fd, bool isStdin, const EncodingPolicy& policy) {
    struct stat info {};
    if (policy.files != EncodingRule::Auto || isStdin || ::fstat(fd, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return policy.unfiledText();
    return std::nullopt;
}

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
int RunBatch(const Options& options, const CodePage& codePage, EncodingRule rule,
             PlatformServices& services) {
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
    const RunSieves sieves(codePage, services, rule);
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
    const cli::ParseResult parsed = cli::ParseOptions(argc, argv);
    if (parsed.stop) return parsed.exitStatus;
    const Options& options = parsed.options;
    int codePageNumber = options.codePage;
    if (codePageNumber == 0) {
        const CodePageChoice choice = CodePageFromEnvironment();
        if (!choice.warning.empty())
            std::fprintf(stderr, "tessaline-cli: %s\n", choice.warning.c_str());
        codePageNumber = choice.number;
    }
    const EncodingChoice encodingChoice = EncodingFromEnvironment();
    EncodingPolicy policy = encodingChoice.policy;
    if (options.encoding) {
        policy.files = *options.encoding;
    } else if (!encodingChoice.warning.empty()) {
        std::fprintf(stderr, "tessaline-cli: %s\n", encodingChoice.warning.c_str());
    }
    ConsoleServices services;
    if (options.hasOutputFolder)
        return RunBatch(options, *CodePage::find(codePageNumber), policy.files, services);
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
        const int error = cleaner.clean(fd, InputEncoding(fd, isStdin, policy));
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
