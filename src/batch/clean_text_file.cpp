/*
 * Cleans one text file through the caller's TextCleaner into an output that replaces its target
 * only on commit. The encoding is decided once on the opened file and given to the cleaner. Pieces
 * of one mebibyte are then read, fed and written until a short read ends the file. Every step runs
 * under the guard, so any failure returns at once with written still false, and the cleaner is
 * finished on every path.
 */
#include "batch/clean_text_file.h"

#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "files/input_file.h"

namespace tessaline {
namespace {

// 1 << 20 is 1,048,576 bytes per read; a read that returns fewer marks the end of the file.
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

CleanOutcome CleanFileThrough(Guard& guard, std::u16string_view source, std::u16string_view output,
                              TextCleaner& cleaner, EncodingRule rule, Replacing replacing,
                              const CleanLines& lines) {
    CleanOutcome outcome;
    std::string cleaned;
    // Whatever happens, the cleaner ends this file.
    struct FinishCleaner {
        TextCleaner& cleaner;
        std::string& rest;
        // Runs on every return, including the early ones after a failed step; rest is cleared
        // first, so text left from an abandoned file is dropped before the cleaner ends it.
        ~FinishCleaner() {
            rest.clear();
            cleaner.finish(rest);
        }
    } finishAnyway{cleaner, cleaned};

    std::unique_ptr<InputFile> file;
    if (!guard.step(lines.read, [&] {
            file = std::make_unique<InputFile>(source);
            const FileEncoding encoding = DecideFileEncoding(*file, rule);
            cleaner.setEncoding(encoding.utf8 ? TextEncoding::Utf8 : TextEncoding::CodePage,
                                encoding.byteOrderMark);
        }))
        return outcome;
    const std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
    std::unique_ptr<AtomicFileWriter> writer;
    // In place, the new content is always flushed before it takes the source's place; a copy is
    // flushed only when it replaces an existing file.
    const auto durability = replacing == Replacing::InPlace
                                ? AtomicFileWriter::Durability::Flushed
                                : AtomicFileWriter::Durability::FlushedWhenReplacing;
    const auto write = [&] {
        return guard.step(lines.writeAscii, [&] {
            // The writer is made on the first write, so a file whose opening or first read fails
            // never creates an output; it takes the source's permissions.
            if (!writer)
                writer =
                    std::make_unique<AtomicFileWriter>(output, durability, file->permissions());
            writer->write(cleaned);
            cleaned.clear();
        });
    };
    for (;;) {
        std::size_t got = 0;
        if (!guard.step(lines.read, [&] { got = file->read(buffer.get(), kPieceBytes); }))
            return outcome;
        outcome.bytesRead += got;
        cleaner.feed(std::string_view(buffer.get(), got), cleaned);
        // A short read is the last piece: it is not written inside the loop, so that whatever
        // finish adds goes out in the same final write.
        if (got < kPieceBytes) break;
        if (!write()) return outcome;
    }
    cleaner.finish(cleaned);
    if (!write()) return outcome;
    // Only in place does the replacement get the source's modification time.
    if (replacing == Replacing::InPlace) writer->setModificationTime(file->modified());
    outcome.written = guard.step(lines.writeAscii, [&] { writer->commit(); });
    return outcome;
}

}  // namespace tessaline
