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
#include "batch/clean_text_file.h"
#include "cli/check.h"
#include "cli/console_services.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/text_modes.h"
#include "files/atomic_file.h"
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
          utf8Out_(new char[kBufferSize + 3 + ByteSieve::kSlack]) {
        if (cli::NeedsTextCleaner(options))
            text_ =
                std::make_unique<TextCleaner>(cli::CleanerSettingsFor(options), codePage, services);
    }

    // Streams one input in its encoding to standard output; a UTF-8 byte-order mark at its start
    // goes through. Without an encoding (a regular file under Auto) it is decided at the first
    // byte beyond ASCII, as the batch run does. Returns 0, the errno of a failed read, or -1 for
    // a failed write of the output (its errno in writeError()), which ends the run.
    int clean(int fd, std::optional<FileEncoding> given) {
        if (text_) return cleanText(fd, given);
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
    RemovalTally takeRemoved() { return text_ ? text_->takeRemoved() : RemovalTally{}; }

private:
    // Through the text cleaner (transliteration, a report): a regular file under Auto is looked
    // at whole first, then read again from its start.
    int cleanText(int fd, std::optional<FileEncoding> given) {
        if (!given) {
            int readError = 0;
            given = DecideEncoding(EncodingRule::Auto, [&](char* buffer, std::size_t size) {
                const std::size_t got = ReadFully(fd, buffer, size, readError);
                return readError == 0 ? got : 0;
            });
            if (readError != 0) return readError;
            if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
        }
        text_->setEncoding(given->utf8 ? TextEncoding::Utf8 : TextEncoding::CodePage,
                           given->byteOrderMark);
        std::string out;
        for (;;) {
            const ssize_t got = ::read(fd, buffer_.get(), kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                out.clear();
                text_->finish(out);
                return error;
            }
            if (got == 0) break;
            out.clear();
            text_->feed(std::string_view(buffer_.get(), static_cast<std::size_t>(got)), out);
            if (!WriteAll(STDOUT_FILENO, out.data(), out.size())) return writeFailed();
        }
        out.clear();
        text_->finish(out);
        if (!WriteAll(STDOUT_FILENO, out.data(), out.size())) return writeFailed();
        return 0;
    }

    int writeFailed() {
        writeError_ = errno;
        return -1;
    }

    int writeError_ = 0;
    ByteSieve byteSieve_;
    Utf8Sieve utf8Sieve_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> utf8Out_;
    std::unique_ptr<TextCleaner> text_;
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

// At most the last count characters of a text, cut between characters, never inside one.
std::u16string LastCharacters(const std::u16string& text, std::size_t count) {
    if (text.size() <= count) return text;
    std::size_t from = text.size() - count;
    if (text[from] >= 0xDC00 && text[from] <= 0xDFFF && text[from - 1] >= 0xD800 &&
        text[from - 1] <= 0xDBFF)
        ++from;  // not the second half of a pair
    return u"..." + text.substr(from);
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
        const std::string shown = Utf8FromUtf16(LastCharacters(ShownPath(name), 37));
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

// With --tree the folders below a folder PATH are made below the output folder as needed; the
// folder the file goes to.
std::u16string MakeFolders(const std::u16string& outputFolder, const std::u16string& subfolder) {
    std::u16string path = outputFolder;
    if (subfolder.empty()) return path;
    if (path.empty() || path.back() != u'/') path += u'/';
    for (std::size_t start = 0, slash;
         (slash = subfolder.find(u'/', start)) != std::u16string::npos; start = slash + 1) {
        path += subfolder.substr(start, slash + 1 - start);
        if (::mkdir(NativePath(path).c_str(), 0777) != 0 && errno != EEXIST)
            throw FailureForPath(errno, path);
    }
    return path;
}

// The batch run: every file of the paths cleaned into the output folder.
int RunBatch(const Options& options, const CodePage& codePage, EncodingRule rule,
             PlatformServices& services) {
    const std::u16string outputFolder = PathFromNative(options.outputFolder);
    if (!IsFolder(outputFolder)) {
        cli::ReportError(options.outputFolder, FileExists(outputFolder) ? ENOTDIR : ENOENT);
        return 2;
    }
    bool failed = false;
    std::u16string current;
    Guard guard(services, u"in tessaline-cli ");
    cli::ReportGuardFailures(guard, current, failed);
    const std::vector<cli::Source> sources = cli::CollectSources(options, guard, current, failed);

    std::vector<std::u16string> paths;
    for (const cli::Source& source : sources)
        paths.push_back(source.path);
    RunOutputs outputs(paths);
    // Replaced files are made durable a group at a time, before their renames.
    CommitGroup group([&](const CommitGroup::Item& item, const Failure* failure) {
        if (!failure) {
            outputs.written(item.source, item.output);
            return;
        }
        failed = true;
        cli::ReportFailure(item.source, *failure);
    });
    ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO), sources.size());
    const RunSieves sieves(codePage, services, rule);
    const KeepOption keep = options.keep;
    std::unique_ptr<TextCleaner> text;
    if (cli::NeedsTextCleaner(options))
        text = std::make_unique<TextCleaner>(cli::CleanerSettingsFor(options), codePage, services);
    RemovalTally removed;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        current = sources[i].path;
        progress.show(i, FileNameOfPath(current));
        std::u16string output;
        std::optional<std::u16string> earlier;
        if (!guard.step(0, [&] {
                output = OutputPathFor(MakeFolders(outputFolder, sources[i].subfolder), current);
                if (group.pendingFor(output)) group.commitAll();
                earlier = outputs.check(current, output);
            })) {
            continue;
        }
        if (earlier) guard.step(0, [&] { throw OutputReplaced(current, output, *earlier); });
        const CleanOutcome outcome =
            text ? CleanFileThrough(guard, current, output, *text, rule, Replacing::Copy)
                 : CleanFile(
                       guard, current, output, sieves, [keep] { return keep; }, {}, &group);
        if (outcome.written) outputs.written(current, output);
        progress.add(outcome.bytesRead);
        // What a file that failed lost is no part of the report.
        const RemovalTally fromFile = text ? text->takeRemoved() : RemovalTally{};
        if (options.report && outcome.written) {
            cli::PrintRemovalTable("Removed from " + ShownPathUtf8(current), fromFile);
            removed.add(fromFile);
        }
    }
    group.commitAll();
    progress.finish();
    if (options.report) cli::PrintRemovalTable("Removed in all", removed);
    return failed ? 1 : 0;
}

// An input that is the output itself (tessaline-cli f >> f) would grow without end: refused, as
// cat refuses it.
bool IsTheOutput(int fd) {
    struct stat in {};
    struct stat out {};
    return ::fstat(fd, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(in.st_mode) &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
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
    AtomicFileWriter::RemoveTemporaryFilesOnSignals();  // no half-written hidden file left
    const CodePage& codePage = *CodePage::find(codePageNumber);
    if (options.check) return cli::RunCheck(options, codePage, policy, services);
    if (options.inPlace) return cli::RunInPlace(options, codePage, policy.files, services);
    if (options.hasOutputFolder)
        return RunBatch(options, *CodePage::find(codePageNumber), policy.files, services);
    Cleaner cleaner(options, *CodePage::find(codePageNumber), services);

    int status = 0;
    for (const std::string& name : options.files) {
        const bool isStdin = name == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            cli::ReportFailure(name, FailureForPath(errno, PathFromNative(name)));
            status = 1;
            continue;
        }
        if (IsTheOutput(fd)) {
            cli::ReportFailure(isStdin ? "standard input" : name,
                               Failure(kPathFileAccessError, u"input file is output file"));
            if (!isStdin) ::close(fd);
            status = 1;
            continue;
        }
        const int error = cleaner.clean(fd, InputEncoding(fd, isStdin, policy));
        if (!isStdin) ::close(fd);
        if (error == -1) {
            cli::ReportError("standard output", cleaner.writeError());
            return 1;
        }
        if (error != 0) {
            cli::ReportError(isStdin ? "standard input" : name, error);
            status = 1;
        }
    }
    if (options.report) cli::PrintRemovalTable("Removed in all", cleaner.takeRemoved());
    return status;
}
