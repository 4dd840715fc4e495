#include "batch/clean_file.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "files/atomic_file.h"
#include "files/input_file.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "filter/utf8_validator.h"
#include "shell/paths.h"

namespace tessaline {
namespace {

constexpr std::size_t kReadBytes = 16 * kChunkCharacters;
// Room for what a read's worth of UTF-8 becomes: a byte-order mark and a character cut by the
// previous read come in front of it.
constexpr std::size_t kUtf8OutBytes =
    kReadBytes + kUtf8ByteOrderMark.size() + 3 + ByteSieve::kSlack;
// Buffers for writing behind: a read and its sieved UTF-8, while the last one is written.
constexpr std::size_t kBehindBuffers = 4;
// Code page text is sieved where it is written while the writing thread has at most this many
// tasks waiting, and where it is read otherwise: reading is the larger share of the work, and
// sieving is best done by whichever thread would wait.
constexpr std::size_t kMostWaitingToSieveBehind = 2;
// How much of a file from its first byte beyond ASCII is looked at before it is taken for UTF-8.
constexpr std::size_t kFirstLook = 4096;

std::optional<FileIdentity> IdentityOf(std::u16string_view path) {
    struct stat info {};
    if (::stat(NativePath(path).c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// A buffer from a write-behind pool, handed back when it goes unless a task took it over.
class PoolBuffer {
public:
    explicit PoolBuffer(WriteBehind* pool) : pool_(pool) {}
    ~PoolBuffer() {
        if (data_) pool_->giveBack(data_);
    }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
    char* take() { return data_ = pool_->takeBuffer(); }
    char* release() { return std::exchange(data_, nullptr); }

private:
    WriteBehind* pool_;
    char* data_ = nullptr;
};

}  // namespace

std::unique_ptr<WriteBehind> NewWriteBehindForCleaning() {
    return std::make_unique<WriteBehind>(kUtf8OutBytes, kBehindBuffers);
}

RunOutputs::RunOutputs(std::vector<std::u16string> sources) : unlooked_(std::move(sources)) {}

void RunOutputs::lookAtSources() {
    // Only an output that exists can be a listed file; into a new folder no source is looked at.
    for (const std::u16string& source : unlooked_) {
        if (sourceIds_.count(source) != 0) continue;
        std::optional<FileIdentity> id = IdentityOf(source);
        // A file this run made was not there when the run began: the listed name was missing.
        const auto made = id ? outputs_.find(*id) : outputs_.end();
        if (made != outputs_.end() && made->second != source) id.reset();
        sourceIds_.emplace(source, id);
        if (id) sources_.emplace(*id, source);
    }
    unlooked_.clear();
    unlooked_.shrink_to_fit();
}

std::optional<FileIdentity> RunOutputs::sourceIdentity(std::u16string_view source) {
    const auto known = sourceIds_.find(source);
    if (known != sourceIds_.end()) return known->second;
    const std::optional<FileIdentity> id = IdentityOf(source);
    sourceIds_.emplace(std::u16string(source), id);
    if (id) sources_.emplace(*id, std::u16string(source));
    return id;
}

RunOutputs::Look RunOutputs::LookAt(std::u16string_view output) {
    const std::string native = NativePath(output);
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0) return {std::nullopt, errno == ENOENT};
    if (S_ISLNK(info.st_mode) && ::stat(native.c_str(), &info) != 0) return {};
    return {FileIdentity{info.st_dev, info.st_ino}, false};
}

std::optional<std::u16string> RunOutputs::check(std::u16string_view source,
                                                std::u16string_view output,
                                                std::optional<FileIdentity> target) {
    if (!target) return std::nullopt;
    lookAtSources();
    const auto listed = sources_.find(*target);
    if (listed != sources_.end() && sourceIdentity(source) != target) {
        std::u16string what = ShownPath(output) + u" is ";
        what += listed->second == output ? u"a listed file"
                                         : u"the listed file " + ShownPath(listed->second);
        throw Failure(kFileAlreadyExists, DescriptionOf(kFileAlreadyExists) + u": " + what + u"; " +
                                              ShownPath(source) + u" is not cleaned over it");
    }
    replaced_[std::u16string(output)] = *target;
    const auto earlier = outputs_.find(*target);
    if (earlier == outputs_.end() || earlier->second == source) return std::nullopt;
    return earlier->second;
}

void RunOutputs::written(std::u16string_view source, std::u16string_view output,
                         std::optional<FileIdentity> outputIdentity) {
    const std::optional<FileIdentity> target = outputIdentity ? outputIdentity : IdentityOf(output);
    const auto before = replaced_.find(output);
    // Only an output that existed can be its own source.
    const bool replacedAFile = before != replaced_.end();
    if (replacedAFile) {
        // The file the output replaced is gone, and its number may come back for a new file
        // of the run: it names nothing of the run any more.
        if (before->second != target) {
            outputs_.erase(before->second);
            sources_.erase(before->second);
        }
        replaced_.erase(before);
    }
    if (!target) return;
    outputs_[*target] = std::u16string(source);
    // A source cleaned in place is a new file now, and still a source no other file may replace.
    if (replacedAFile && sources_.count(*target) == 0 && IdentityOf(source) == target) {
        sources_.emplace(*target, std::u16string(source));
        sourceIds_[std::u16string(source)] = target;
    }
}

Failure OutputReplaced(std::u16string_view source, std::u16string_view output,
                       std::u16string_view earlierSource) {
    return Failure(kFileAlreadyExists, DescriptionOf(kFileAlreadyExists) + u": " +
                                           ShownPath(output) + u", the output of " +
                                           ShownPath(earlierSource) + u", is replaced by that of " +
                                           ShownPath(source));
}

std::u16string OutputPathFor(std::u16string_view outputFolder, std::u16string_view source) {
    std::u16string path(outputFolder);
    if (path.empty() || path.back() != Separator(PathStyle::Native))
        path += Separator(PathStyle::Native);
    return path + FileNameOfPath(source);
}

CleanOutcome CleanFile(Guard& guard, std::u16string_view source, std::u16string_view output,
                       const RunSieves& sieves,
                       const std::function<std::optional<KeepOption>()>& keepOption,
                       const CleanLines& lines, CommitGroup* group, bool outputKnownMissing,
                       WriteBehind* behind) {
    CleanOutcome outcome;
    // Only a new output is written behind: one that replaces a file goes to the commit group.
    if (!outputKnownMissing) behind = nullptr;
    std::unique_ptr<InputFile> file;
    if (!guard.step(lines.read, [&] { file = std::make_unique<InputFile>(source); }))
        return outcome;

    // Under Auto the encoding is decided when the first byte beyond ASCII turns up: what comes
    // before it is the same in both encodings. Any other rule decides at once.
    bool decided = sieves.rule != EncodingRule::Auto;
    if (decided &&
        !guard.step(lines.read, [&] { outcome.encoding = DecideFileEncoding(*file, sieves.rule); }))
        return outcome;
    Utf8Sieve utf8Ascii = sieves.utf8Ascii;
    Utf8Sieve utf8Extended = sieves.utf8Extended;

    // The buffers stay with the thread: taken fresh for every file, their pages would come
    // from the kernel (and be cleared by it) again and again.
    thread_local const std::unique_ptr<char[]> buffer(new char[kReadBytes + ByteSieve::kSlack]);
    // UTF-8 is filtered into a buffer of its own: a character cut by the end of a read comes
    // out with the next one.
    thread_local const std::unique_ptr<char[]> utf8Out(new char[kUtf8OutBytes]);
    std::unique_ptr<AtomicFileWriter> writer;
    // Writing behind, the writer is the background's: it is only reached through tasks.
    std::shared_ptr<OutputWrittenBehind> later;
    // A step of the writer's: here at once, or writing behind, queued after the steps before it
    // (its ticket comes back); the buffer it writes from (if any) is free again once it has run.
    // Behind, the writer goes after a failed step and after the last, and what it made goes with
    // a failed one.
    const auto writerStep = [&](std::function<void(AtomicFileWriter&)> step, char* buffer = nullptr,
                                bool last = false) -> std::size_t {
        if (!later) {
            step(*writer);
            return 0;
        }
        return behind->queue([later, step = std::move(step), behind, buffer, last] {
            if (!later->failure) {
                try {
                    step(*later->writer);
                } catch (const Failure& failure) {
                    later->failure = failure;
                }
            }
            if (later->failure || last) later->writer.reset();
            if (buffer) behind->giveBack(buffer);
        });
    };
    std::size_t skip = 0;
    bool anyChunk = false;
    int writeLine = lines.writeAscii;
    // Text that looks like UTF-8 where its first bytes beyond ASCII stand is cleaned as UTF-8
    // straight away, the rest checked as it is cleaned; a malformed byte further on has the file
    // cleaned again from its start as code page text, over what was written.
    bool onTrust = false;
    Utf8Validator trusted;
    bool startOver = false;
    // At the end: a character cut short there is malformed too.
    const auto trustBrokenAtEnd = [&] {
        if (!onTrust) return false;
        trusted.finish();
        return !trusted.valid();
    };
    // Chunk by chunk; an empty file is one empty chunk. The kept text of the chunks of one read
    // is packed to the front of the buffer (each chunk's result lands behind its source) and
    // handed to the file in one write.
    for (bool first = true;; first = false) {
        if (std::exchange(startOver, false)) {
            if (!guard.step(lines.read, [&] {
                    file->seek(0);
                    if (writer || later) writerStep([](AtomicFileWriter& w) { w.startOver(); });
                }))
                return outcome;
            outcome.encoding = kCodePageText;
            outcome.bytesRead = 0;
            onTrust = false;
            skip = 0;
            anyChunk = false;
            first = true;
        }
        PoolBuffer readBehind(behind);
        PoolBuffer utf8Behind(behind);
        char* const in = behind ? readBehind.take() : buffer.get();
        std::size_t got = 0;
        if (!guard.step(lines.read, [&] { got = file->read(in, kReadBytes); })) return outcome;
        outcome.bytesRead += got;
        if (got == 0 && !first) {
            startOver = trustBrokenAtEnd();
            if (startOver) continue;
            break;
        }
        const std::string_view piece(in, got);
        if (!decided && first && piece.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
            outcome.encoding = {true, true};
            decided = true;
        }
        if (!decided) {
            const std::size_t nonAscii = FirstNonAsciiByte(piece);
            if (nonAscii < got) {
                Utf8Validator look;
                look.feed(piece.substr(nonAscii, kFirstLook));
                if (!look.valid()) {
                    outcome.encoding = kCodePageText;
                } else if (file->readToItsSize() || got < kReadBytes) {
                    // The whole file is in hand: decided on the spot.
                    if (!guard.step(lines.read, [&] {
                            outcome.encoding =
                                DecideFromFirstNonAscii(*file, piece.substr(nonAscii));
                        }))
                        return outcome;
                } else {
                    outcome.encoding = kUtf8Text;
                    onTrust = true;
                }
                decided = true;
            }
        }
        if (onTrust) {
            trusted.feed(piece);
            if (!trusted.valid()) {
                startOver = true;
                continue;
            }
        }
        const bool utf8 = outcome.encoding.utf8;
        char* const out = !utf8 ? in : behind ? utf8Behind.take() : utf8Out.get();
        std::size_t at = 0;
        std::size_t packed = 0;
        if (first && outcome.encoding.byteOrderMark) {
            // The mark belongs to the encoding, not to the text: it goes round the filter.
            skip = std::min(kUtf8ByteOrderMark.size(), got);
            at = skip;
        }
        bool written = false;
        // Writing behind, code page text may be sieved there too, just before it is written.
        struct Chunk {
            const ByteSieve* sieve;
            std::size_t at;
            std::size_t size;
        };
        std::vector<Chunk> sieveBehind;
        do {
            const std::size_t size = std::min(kChunkCharacters, got - at);
            if (const std::optional<KeepOption> option = keepOption()) {
                const bool ascii = *option == KeepOption::PrintableASCII;
                writeLine = ascii ? lines.writeAscii : lines.writeExtended;
                if (utf8) {
                    packed += (ascii ? utf8Ascii : utf8Extended).apply(in + at, size, out + packed);
                } else if (behind && behind->backlog() < kMostWaitingToSieveBehind) {
                    sieveBehind.push_back({&sieves.of(*option), at, size});
                } else {
                    packed += sieves.of(*option).apply(in + at, size, out + packed);
                }
                written = true;
            }
            at += size;
        } while (at < got);
        if (written) {
            // A chunk that cannot be written ends this file: the old output stays as it was.
            const bool ok = guard.step(writeLine, [&] {
                if (!writer && !later) {
                    auto made = std::make_unique<AtomicFileWriter>(
                        output, AtomicFileWriter::Durability::FlushedWhenReplacing,
                        file->permissions() & 0777,
                        outputKnownMissing ? AtomicFileWriter::Known::KnownMissing
                                           : AtomicFileWriter::Known::Nothing);
                    if (behind) {
                        later = std::make_shared<OutputWrittenBehind>();
                        later->writer = std::move(made);
                    } else {
                        writer = std::move(made);
                    }
                    if (skip > 0)
                        writerStep([](AtomicFileWriter& w) { w.write(kUtf8ByteOrderMark); });
                }
                // Behind, the buffer (out) goes with the step.
                if (later) (utf8 ? utf8Behind : readBehind).release();
                writerStep(
                    [out, packed, chunks = std::move(sieveBehind)](AtomicFileWriter& w) {
                        std::size_t size = packed;
                        for (const Chunk& chunk : chunks)
                            size += chunk.sieve->apply(out + chunk.at, chunk.size, out + size);
                        w.write(std::string_view(out, size));
                    },
                    later ? out : nullptr);
            });
            if (!ok) return outcome;
            anyChunk = true;
        }
        if (got < kReadBytes) {
            startOver = trustBrokenAtEnd();
            if (startOver) continue;
            break;
        }
    }
    if (!anyChunk) return outcome;
    if (later) {
        later->ticket = writerStep([](AtomicFileWriter& w) { w.commit(); }, nullptr, true);
        outcome.writtenBehind = std::move(later);
        return outcome;
    }
    if (group && writer->replacesExistingFile()) {
        group->add(std::move(writer), {std::u16string(source), std::u16string(output)});
        return outcome;
    }
    if (guard.step(writeLine, [&] { writer->commit(); })) {
        outcome.written = true;
        outcome.output = writer->identity();
    }
    return outcome;
}

}  // namespace tessaline
