#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/input_file.h"
#include "files/text_encoding.h"
#include "files/write_behind.h"
#include "filter/byte_sieve.h"
#include "filter/utf8_sieve.h"
#include "shell/error_report.h"

namespace tessaline {

// Where the batch run writes a source file: the output folder, a separator when it has none at
// its end, and the source's file name.
std::u16string OutputPathFor(std::u16string_view outputFolder, std::u16string_view source);

// Keeps a batch run from destroying what it has not read and from replacing files in silence.
// The identities of all listed sources are taken when the run starts; an output that is another
// listed source (waiting to be read, or a source already cleaned in place) is refused, so no
// source is ever replaced by another file's content; an output that an earlier item of the run
// wrote is replaced, as the batch window's rule has it, but said.
class RunOutputs {
public:
    explicit RunOutputs(std::vector<std::u16string> sources);

    // Before source is cleaned into output. Throws Failure ("File already exists", naming both
    // files) when output is another listed source: nothing may be written then. Otherwise the
    // earlier source whose output this one replaces, if any.
    std::optional<std::u16string> check(std::u16string_view source, std::u16string_view output) {
        return check(source, output, LookAt(output).identity);
    }
    // The same with the output looked at beforehand (outside any lock the record is under).
    std::optional<std::u16string> check(std::u16string_view source, std::u16string_view output,
                                        std::optional<FileIdentity> outputNow);
    struct Look {
        std::optional<FileIdentity> identity;  // of the file the output names, links followed
        bool nothingThere = false;             // not even a link
    };
    static Look LookAt(std::u16string_view output);
    // After source was cleaned into output; outputIdentity, where known, saves looking again.
    void written(std::u16string_view source, std::u16string_view output,
                 std::optional<FileIdentity> outputIdentity = std::nullopt);

private:
    std::optional<FileIdentity> sourceIdentity(std::u16string_view source);
    void lookAtSources();  // once, when the first existing output is met

    std::vector<std::u16string> unlooked_;  // the listed files, until they are looked at

    std::map<std::u16string, std::optional<FileIdentity>, std::less<>> sourceIds_;
    std::map<FileIdentity, std::u16string> sources_;
    std::map<FileIdentity, std::u16string> outputs_;
    std::map<std::u16string, FileIdentity, std::less<>> replaced_;  // by outputs being written
};

// The failure reported when an output replaces the output an earlier file of the run wrote.
Failure OutputReplaced(std::u16string_view source, std::u16string_view output,
                       std::u16string_view earlierSource);

// The sieves of a run, made once from the keep filters for the run's code page: for code page
// text and for UTF-8, and how each file's encoding is chosen.
struct RunSieves {
    RunSieves(const CodePage& codePage, PlatformServices& services, EncodingRule encodingRule)
        : ascii(ByteSieve::ForKeepOption(KeepOption::PrintableASCII, codePage, services)),
          extended(
              ByteSieve::ForKeepOption(KeepOption::PrintableASCIIExtended, codePage, services)),
          utf8Ascii(KeepOption::PrintableASCII, codePage, services),
          utf8Extended(KeepOption::PrintableASCIIExtended, codePage, services),
          rule(encodingRule) {}
    const ByteSieve& of(KeepOption option) const {
        return option == KeepOption::PrintableASCII ? ascii : extended;
    }
    ByteSieve ascii;
    ByteSieve extended;
    // Copied for each file, which then holds its own unfinished character.
    Utf8Sieve utf8Ascii;
    Utf8Sieve utf8Extended;
    EncodingRule rule;
};

// The guarded lines the steps of cleaning one file are reported on.
struct CleanLines {
    int read = 118;
    int writeAscii = 124;
    int writeExtended = 128;
};

// A new output that is written and committed behind the cleaning: how that went, to be looked
// at once the task of the ticket has run.
struct OutputWrittenBehind {
    std::size_t ticket = 0;
    std::optional<Failure> failure;            // none: the output holds the cleaned text
    std::unique_ptr<AtomicFileWriter> writer;  // the background's own until it is done
};

struct CleanOutcome {
    bool written = false;  // the output file now holds the cleaned text
    std::uint64_t bytesRead = 0;
    FileEncoding encoding;               // what the file was read and written in
    std::optional<FileIdentity> output;  // the file written, when it was committed at once
    std::shared_ptr<OutputWrittenBehind> writtenBehind;  // still being written (written is false)
};

// A pool of buffers and a thread for CleanFile to write new outputs behind its cleaning.
std::unique_ptr<WriteBehind> NewWriteBehindForCleaning();

// Cleans one file into its output path, chunk by chunk of 65,536 characters (bytes, for UTF-8):
// keepOption is asked before every chunk (no option: nothing is written for that chunk). The
// file's encoding is chosen by the run's rule, on the whole file, and the output is written in
// it, a byte-order mark kept. The output is written beside
// its target and takes its place only when complete, so a failure part-way (a read or a write)
// leaves the old output, or the source itself when they are the same file, as it was. A file
// that cannot be read writes nothing. Failures are reported through the guard and end the work
// on this file. Memory stays at a few chunks whatever the size. A new output is no more readable
// than its source (its mode, less the umask); an output that replaces an existing file is on
// disk before it does.
// With a commit group, an output that replaces an existing file is handed to the group when
// complete (written stays false; the group tells when it is committed). outputKnownMissing: a
// look just before found nothing at the output, which is then not looked at again.
// With a write-behind from NewWriteBehindForCleaning, a new output (known missing) is written
// and committed there while the caller goes on: the outcome's writtenBehind tells how it went,
// and failures of writing go there instead of to the guard.
CleanOutcome CleanFile(Guard& guard, std::u16string_view source, std::u16string_view output,
                       const RunSieves& sieves,
                       const std::function<std::optional<KeepOption>()>& keepOption,
                       const CleanLines& lines = {}, CommitGroup* group = nullptr,
                       bool outputKnownMissing = false, WriteBehind* behind = nullptr);

}  // namespace tessaline
