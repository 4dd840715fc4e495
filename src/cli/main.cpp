// tessaline-cli: the program's filters for scripts and pipelines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/environment.h"
#include "batch/clean_file.h"
#include "batch/clean_text_file.h"
#include "batch/parallel_run.h"
#include "cli/check.h"
#include "cli/console_services.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/text_modes.h"
#include "files/atomic_file.h"
#include "files/descriptor_io.h"
#include "files/folder_walk.h"
#include "files/handover.h"
#include "files/native_path.h"
#include "files/overlapped_writer.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "filter/utf8_validator.h"
#include "shell/brief_lock.h"
#include "shell/failure.h"
#include "shell/paths.h"

namespace {

using namespace tessaline;
using cli::Options;

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kPieceSize = std::size_t{512} << 10;
// What a piece of a file taken for UTF-8 gives when the file turns out to be code page text.
constexpr std::ptrdiff_t kRedo = -2;

class Cleaner {
public:
    Cleaner(const Options& options, const CodePage& codePage, PlatformServices& services)
        : byteSieve_(ByteSieve::ForKeepOption(options.keep, codePage, services)),
          keep_(options.keep),
          codePage_(codePage),
          services_(services),
          buffer_(new char[kBufferSize]) {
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
        if (utf8Sieve_) utf8Sieve_->finish();
        FileEncoding encoding = given.value_or(kCodePageText);
        bool decided = given.has_value();
        if (decided && !encoding.utf8) return cleanBytes(fd);
        bool first = true;
        // Taken for UTF-8 at its first byte beyond ASCII, a file may still turn out to be code
        // page text further on: it is then cleaned again as code page text from the piece that
        // held that byte, over the output from there (its ASCII start is the same in both). So
        // valid UTF-8 is looked at once, not first whole and then again while it is cleaned.
        // Only where standard output is a file that ends where this output goes; into anything
        // else the rest of the file is looked at before it is cleaned.
        bool speculating = false;
        off_t cutAt = 0;
        off_t redoFrom = 0;
        // One piece of the input, at file offset offset, cleaned into out; returns the bytes
        // kept, -1 with the errno of a failed read in readError, or kRedo.
        const auto cleanPiece = [&](const char* data, std::size_t size, off_t offset, char* out,
                                    int& readError) -> std::ptrdiff_t {
            std::string_view piece(data, size);
            const bool atStart = std::exchange(first, false);
            const bool marked =
                atStart && piece.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
            if (!decided && marked) {
                encoding = {true, true};
                decided = true;
            }
            std::size_t kept = 0;
            if (!decided) {
                // Pure ASCII so far, the same in both encodings.
                const std::size_t nonAscii = byteSieve_.applyToAsciiRun(data, size, out, kept);
                if (nonAscii == size) return static_cast<std::ptrdiff_t>(kept);
                // Code page text mostly shows itself within a few bytes: the rest of this piece
                // is looked at first (the look gives up at the first malformed byte).
                Utf8Validator rest;
                rest.feed(piece.substr(nonAscii));
                if (!rest.valid()) {
                    encoding = kCodePageText;
                } else if (mayCutBackOutput(cutAt)) {
                    speculating = true;
                    utf8Sieve().clearMalformed();
                    redoFrom = offset;
                    encoding = kUtf8Text;
                } else {
                    // The rest of the file is looked at from the end of this piece on.
                    const off_t resumeAt = ::lseek(fd, 0, SEEK_CUR);
                    if (resumeAt < 0 ||
                        ::lseek(fd, offset + static_cast<off_t>(size), SEEK_SET) < 0) {
                        readError = errno;
                        return -1;
                    }
                    encoding = DecideFromFirstNonAscii(piece.substr(nonAscii), fd, readError);
                    if (readError == 0 && ::lseek(fd, resumeAt, SEEK_SET) < 0) readError = errno;
                    if (readError != 0) return -1;
                }
                decided = true;
                piece.remove_prefix(nonAscii);
            }
            if (!encoding.utf8)
                return static_cast<std::ptrdiff_t>(
                    kept + byteSieve_.apply(piece.data(), piece.size(), out + kept));
            if (marked) {
                std::memcpy(out, kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size());
                kept = kUtf8ByteOrderMark.size();
                piece.remove_prefix(kUtf8ByteOrderMark.size());
            }
            kept += utf8Sieve().apply(piece.data(), piece.size(), out + kept);
            // A malformed byte shows the guess was wrong. (The ASCII filter, which does not look,
            // gives the same in both encodings.)
            if (speculating && utf8Sieve_->malformedSeen()) return kRedo;
            return static_cast<std::ptrdiff_t>(kept);
        };
        // Read into a buffer, not mapped: unmapping a finished window interrupts the writer
        // thread on its processor, which costs more than the copy. The output is written while
        // the next piece is cleaned.
        OverlappedWriter& writer = overlappedWriter();
        std::ptrdiff_t kept = 0;
        while (kept != kRedo) {
            const ssize_t got = ::read(fd, buffer_.get(), kPieceSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return finishAfterReadError(errno);
            }
            if (got == 0) break;
            int readError = 0;
            const off_t offset = ::lseek(fd, 0, SEEK_CUR);
            kept = cleanPiece(buffer_.get(), static_cast<std::size_t>(got),
                              offset < 0 ? 0 : offset - static_cast<off_t>(got), writer.next(),
                              readError);
            if (kept == kRedo) break;
            if (kept < 0) return finishAfterReadError(readError);
            if (const int error = writer.submit(static_cast<std::size_t>(kept)))
                return writeFailed(error);
            if (decided && !encoding.utf8) return cleanBytes(fd);  // the rest goes the byte path
        }
        if (speculating && kept != kRedo) {
            utf8Sieve_->finish();  // a character cut short by the end is malformed too
            if (utf8Sieve_->malformedSeen()) kept = kRedo;
        }
        if (kept == kRedo) {
            // Code page text after all: written over what the guess wrote, and what is left of
            // that cut off at the end. (Not cut first: a file cut to nothing is written out to
            // the disk whole when it is closed, which costs as much as the cleaning.)
            utf8Sieve_->finish();
            if (const int error = writer.finish()) return writeFailed(error);
            if (::lseek(STDOUT_FILENO, cutAt, SEEK_SET) < 0) return writeFailed();
            int result = ::lseek(fd, redoFrom, SEEK_SET) < 0 ? errno : cleanBytes(fd);
            struct stat info {};
            const off_t end = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
            if (end < 0 || ::fstat(STDOUT_FILENO, &info) != 0 ||
                (info.st_size > end && ::ftruncate(STDOUT_FILENO, end) != 0)) {
                if (result != -1) result = writeFailed();
            }
            return result;
        }
        if (const int error = writer.finish()) return writeFailed(error);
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
            given = DecideFileEncoding(fd, readError);
            if (readError != 0) return readError;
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
            if (const int error = WriteFully(STDOUT_FILENO, out)) return writeFailed(error);
        }
        out.clear();
        text_->finish(out);
        if (const int error = WriteFully(STDOUT_FILENO, out)) return writeFailed(error);
        return 0;
    }

    // The byte path: each piece is read into the buffer the writer takes next and sieved where
    // it lies, while the writer thread writes the piece before.
    int cleanBytes(int fd) {
        OverlappedWriter& writer = overlappedWriter();
        for (;;) {
            char* buffer = writer.next();
            const ssize_t got = ::read(fd, buffer, kPieceSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return finishAfterReadError(errno);
            }
            if (got == 0) break;
            const std::size_t kept =
                byteSieve_.apply(buffer, static_cast<std::size_t>(got), buffer);
            if (const int error = writer.submit(kept)) return writeFailed(error);
        }
        if (const int error = writer.finish()) return writeFailed(error);
        return 0;
    }

    // Room for the UTF-8 sieve's held-back character as well as the byte sieve's slack.
    OverlappedWriter& overlappedWriter() {
        if (!writer_)
            writer_ = std::make_unique<OverlappedWriter>(STDOUT_FILENO, kPieceSize,
                                                         3 + ByteSieve::kSlack);
        return *writer_;
    }

    // True, with the offset in at, when standard output is a regular file that ends where the
    // next output goes and may be cut back there: nobody else appends to it (no O_APPEND) and
    // nothing of it lies beyond. Everything submitted so far is written first.
    bool mayCutBackOutput(off_t& at) {
        struct stat info {};
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(STDOUT_FILENO, &info) != 0 ||
            !S_ISREG(info.st_mode) || writer_->finish() != 0)
            return false;
        at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
        return at >= 0 && ::fstat(STDOUT_FILENO, &info) == 0 && at == info.st_size;
    }

    // Writes what was cleaned before a failed read; returns that read's errno.
    int finishAfterReadError(int error) {
        if (const int writeError = writer_->finish()) return writeFailed(writeError);
        return error;
    }

    int writeFailed(int error = errno) {
        writeError_ = error;
        return -1;
    }

    std::unique_ptr<OverlappedWriter> writer_;

    int writeError_ = 0;
    ByteSieve byteSieve_;
    // Made when a first input turns out UTF-8: a run over code page text has no need of it.
    Utf8Sieve& utf8Sieve() {
        if (!utf8Sieve_) utf8Sieve_.emplace(keep_, codePage_, services_);
        return *utf8Sieve_;
    }

    KeepOption keep_;
    const CodePage& codePage_;
    PlatformServices& services_;
    std::optional<Utf8Sieve> utf8Sieve_;
    std::unique_ptr<char[]> buffer_;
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

// With --tree, the folder below the output folder that a file goes to.
std::u16string OutputFolderFor(const std::u16string& outputFolder,
                               const std::u16string& subfolder) {
    std::u16string path = outputFolder;
    if (subfolder.empty()) return path;
    if (path.empty() || path.back() != u'/') path += u'/';
    return path + subfolder;
}

// With --tree the folders below a folder PATH are made below the output folder as needed, each
// once a run, whichever worker needs it first.
class FolderMaker {
public:
    explicit FolderMaker(std::u16string outputFolder) : outputFolder_(std::move(outputFolder)) {}

    void make(const std::u16string& subfolder) {
        if (subfolder.empty()) return;
        const std::lock_guard<BriefLock> lock(lock_);
        if (made_.count(subfolder) != 0) return;
        std::u16string path = outputFolder_;
        if (path.empty() || path.back() != u'/') path += u'/';
        for (std::size_t start = 0, slash;
             (slash = subfolder.find(u'/', start)) != std::u16string::npos; start = slash + 1) {
            path += subfolder.substr(start, slash + 1 - start);
            if (made_.count(subfolder.substr(0, slash + 1)) != 0) continue;
            if (::mkdir(NativePath(path).c_str(), 0777) != 0 && errno != EEXIST)
                throw FailureForPath(errno, path);
            made_.insert(subfolder.substr(0, slash + 1));
        }
    }

private:
    std::u16string outputFolder_;
    BriefLock lock_;
    std::unordered_set<std::u16string> made_;
};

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

    std::vector<BatchItem> items;
    items.reserve(sources.size());
    for (const cli::Source& source : sources) {
        std::u16string output =
            OutputPathFor(OutputFolderFor(outputFolder, source.subfolder), source.path);
        items.push_back({source.path, std::move(output)});
    }
    std::vector<std::u16string> paths;
    for (const BatchItem& item : items)
        paths.push_back(item.source);
    RunOutputs outputs(std::move(paths));
    BriefLock outputsLock;  // the workers share what the run has written
    FolderMaker folders(outputFolder);
    ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO), items.size());
    const RunSieves sieves(codePage, services, rule);
    const unsigned workers = cli::NeedsTextCleaner(options) ? 1u
                             : options.jobs != 0            ? options.jobs
                                                            : ProcessorsToRunOn();
    const KeepOption keep = options.keep;
    // Transliteration and the report go through one text cleaner, which serves one file at a
    // time: those runs have one worker.
    std::unique_ptr<TextCleaner> text;
    std::vector<std::optional<RemovalTally>> removedFrom;  // per item, once it is written
    if (cli::NeedsTextCleaner(options)) {
        text = std::make_unique<TextCleaner>(cli::CleanerSettingsFor(options), codePage, services);
        removedFrom.resize(items.size());
    }
    RemovalTally removed;
    const auto clean = [&](std::size_t index, Guard& itemGuard, CommitGroup& group,
                           WriteBehind* behind) {
        const BatchItem& item = items[index];
        std::optional<std::u16string> earlier;
        bool outputMissing = false;
        if (!itemGuard.step(0, [&] {
                folders.make(sources[index].subfolder);
                if (group.pendingFor(item.output)) group.commitAll();
                const RunOutputs::Look look = RunOutputs::LookAt(item.output);
                outputMissing = look.nothingThere;
                const std::lock_guard<BriefLock> lock(outputsLock);
                earlier = outputs.check(item.source, item.output, look.identity);
            })) {
            return CleanOutcome{};
        }
        if (earlier)
            itemGuard.step(0, [&] { throw OutputReplaced(item.source, item.output, *earlier); });
        const CleanOutcome outcome =
            text ? CleanFileThrough(itemGuard, item.source, item.output, *text, rule,
                                    Replacing::Copy)
                 : CleanFile(
                       itemGuard, item.source, item.output, sieves, [keep] { return keep; }, {},
                       &group, outputMissing, behind);
        // What a file that failed lost is no part of the report.
        if (text) {
            RemovalTally fromFile = text->takeRemoved();
            if (outcome.written) removedFrom[index] = std::move(fromFile);
        }
        if (outcome.written) {
            const std::lock_guard<BriefLock> lock(outputsLock);
            outputs.written(item.source, item.output, outcome.output);
        }
        return outcome;
    };
    // Replaced files are made durable a group at a time, before their renames; outputs written
    // behind are committed there.
    const auto committed = [&](std::size_t index, const Failure* failure) {
        if (failure) return;
        const std::lock_guard<BriefLock> lock(outputsLock);
        outputs.written(items[index].source, items[index].output);
    };
    // Failures and progress in list order, as one worker gives them.
    if (!items.empty()) progress.show(0, FileNameOfPath(items[0].source));
    CleanItems(items, workers, services, clean, committed,
               [&](std::size_t index, const ItemOutcome& outcome) {
                   for (const Failure& failure : outcome.failures) {
                       failed = true;
                       cli::ReportFailure(items[index].source, failure);
                   }
                   if (options.report && removedFrom[index]) {
                       cli::PrintRemovalTable("Removed from " + ShownPathUtf8(items[index].source),
                                              *removedFrom[index]);
                       removed.add(*removedFrom[index]);
                   }
                   progress.add(outcome.bytesRead);
                   if (index + 1 < items.size())
                       progress.show(index + 1, FileNameOfPath(items[index + 1].source));
               });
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
