// tessaline-cli: the program's filters for scripts and pipelines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/environment.h"
#include "batch/clean_file.h"
#include "batch/parallel_run.h"
#include "cli/console_services.h"
#include "cli/options.h"
#include "files/folder_walk.h"
#include "files/mapped_input.h"
#include "files/native_path.h"
#include "files/overlapped_writer.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "shell/failure.h"
#include "shell/paths.h"

namespace {

using namespace tessaline;
using cli::Options;

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kPieceSize = std::size_t{512} << 10;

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
        : byteSieve_(ByteSieve::ForKeepOption(options.keep, codePage, services)) {
        if (options.utf8) {
            utf8Sieve_ = std::make_unique<Utf8Sieve>(options.keep, codePage, services);
            buffer_.reset(new char[kBufferSize]);
        }
    }

    // Streams one input to standard output. Returns 0, the errno of a failed read, or -1 for a
    // failed write of the output (its errno in writeError()), which ends the run.
    int clean(int fd) {
        if (!utf8Sieve_) return cleanBytes(fd);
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
    // The byte path: a regular file is sieved straight from the page cache, piece by piece into
    // a buffer that stays in the processor's cache; other inputs are read into it. While one
    // buffer is written, the next is filled.
    int cleanBytes(int fd) {
        if (!writer_)
            writer_ =
                std::make_unique<OverlappedWriter>(STDOUT_FILENO, kPieceSize, ByteSieve::kSlack);
        MappedInput input(fd);
        while (input.more()) {
            char* out = writer_->next();
            std::size_t kept = 0;
            if (!input.consume(kPieceSize, [&](const char* data, std::size_t size) {
                    kept = byteSieve_.apply(data, size, out);
                }))
                break;
            if (const int error = writer_->submit(kept)) return writeFailed(error);
        }
        for (;;) {
            char* buffer = writer_->next();
            const ssize_t got = ::read(fd, buffer, kPieceSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                if (const int writeError = writer_->finish()) return writeFailed(writeError);
                return error;
            }
            if (got == 0) break;
            const std::size_t kept =
                byteSieve_.apply(buffer, static_cast<std::size_t>(got), buffer);
            if (const int error = writer_->submit(kept)) return writeFailed(error);
        }
        if (const int error = writer_->finish()) return writeFailed(error);
        return 0;
    }

    int writeFailed(int error = errno) {
        writeError_ = error;
        return -1;
    }

    std::unique_ptr<OverlappedWriter> writer_;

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

    std::vector<BatchItem> items;
    items.reserve(sources.size());
    for (std::u16string& source : sources) {
        std::u16string output = OutputPathFor(outputFolder, source);
        items.push_back({std::move(source), std::move(output)});
    }
    ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO), items.size());
    const RunSieves sieves(codePage, services);
    const unsigned workers =
        options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Failures and progress in list order, as one worker would give them.
    if (!items.empty()) progress.show(0, FileNameOfPath(items[0].source));
    const KeepOption keep = options.keep;
    const auto clean = [&](std::size_t index, Guard& itemGuard) {
        return CleanFile(itemGuard, items[index].source, items[index].output, sieves,
                         [keep] { return keep; })
            .bytesRead;
    };
    CleanItems(items, workers, services, clean, [&](std::size_t index, const ItemOutcome& outcome) {
        for (const std::string& failure : outcome.failures) {
            failed = true;
            std::fprintf(stderr, "tessaline-cli: %s: %s\n",
                         Utf8FromUtf16(items[index].source).c_str(), failure.c_str());
        }
        progress.add(outcome.bytesRead);
        if (index + 1 < items.size())
            progress.show(index + 1, FileNameOfPath(items[index + 1].source));
    });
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
