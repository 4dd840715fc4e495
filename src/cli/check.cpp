/*
 * Scans files and standard input for the characters cleaning would remove, printing one line per
 * finding and turning the outcome into an exit status. RunCheck walks the given paths in order.
 * Each file source is opened and its encoding decided inside a guard step, then read in 1 MiB
 * pieces that feed one shared CheckScanner. A "-" path is read from standard input in the policy's
 * encoding for text without a file. The found handler prints the shared name variable, so name is
 * set before any piece of that input is fed, and scanner.finish closes each input before the next
 * sets its encoding.
 */
#include "cli/check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "cli/messages.h"
#include "cli/text_modes.h"
#include "files/input_file.h"
#include "files/native_path.h"
#include "shell/unicode.h"

namespace tessaline::cli {
namespace {

// One buffer of this size serves both standard input and files: 1 << 20 is 1048576 bytes.
constexpr std::size_t kPieceBytes = 1 << 20;

// Reads standard input to its end, piece by piece; false (errno set) when a read fails.
template <class Piece>
bool ReadStandardInput(char* buffer, Piece&& piece) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, kPieceBytes);
        if (got < 0) {
            // A read interrupted by a signal is retried, not reported as a failure.
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        piece(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

}  // namespace

int RunCheck(const Options& options, const CodePage& codePage, const EncodingPolicy& policy,
             PlatformServices& services) {
    bool failed = false;
    std::u16string current;
    Guard guard(services, u"in tessaline-cli ");
    ReportGuardFailures(guard, current, failed);
    CheckScanner scanner(CleanerSettingsFor(options), codePage);
    const std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
    bool anyFound = false;
    std::string name;
    const CheckScanner::FindingHandler found = [&](const Finding& finding) {
        anyFound = true;
        // Quiet mode returns only after anyFound is set, so the exit status still tells of a
        // finding.
        if (options.quiet) return;
        const CharacterLabel label = LabelOf(finding.character);
        std::printf("%s:%llu:%llu: %s %s\n", name.c_str(),
                    static_cast<unsigned long long>(finding.line),
                    static_cast<unsigned long long>(finding.column), label.code.c_str(),
                    label.name.c_str());
    };
    const auto feed = [&](std::string_view piece) { scanner.feed(piece, found); };

    const auto checkFile = [&](const std::u16string& source) {
        current = source;
        name = ShownPathUtf8(source);
        std::unique_ptr<InputFile> file;
        // When opening the file or deciding its encoding fails, the file is skipped: the scanner
        // is neither fed nor finished for it.
        if (!guard.step(0, [&] {
                file = std::make_unique<InputFile>(source);
                const FileEncoding encoding = DecideFileEncoding(*file, policy.files);
                scanner.setEncoding(encoding.utf8 ? TextEncoding::Utf8 : TextEncoding::CodePage,
                                    encoding.byteOrderMark);
            }))
            return;
        guard.step(0, [&] {
            for (;;) {
                const std::size_t got = file->read(buffer.get(), kPieceBytes);
                feed(std::string_view(buffer.get(), got));
                // A short read is taken as the end: a 1048576-byte file gives one full piece, then
                // a zero-byte piece that is fed and ends the loop.
                if (got < kPieceBytes) break;
            }
        });
        scanner.finish(found);
    };

    // In the order given; "-" is standard input.
    Options one = options;
    for (const std::string& path : options.files) {
        if (path == "-") {
            name.assign(1, '-');  // (assigning the literal trips a GCC 12 false warning)
            const FileEncoding encoding = policy.unfiledText();
            scanner.setEncoding(encoding.utf8 ? TextEncoding::Utf8 : TextEncoding::CodePage);
            if (!ReadStandardInput(buffer.get(), feed)) {
                ReportError("standard input", errno);
                failed = true;
            }
            scanner.finish(found);
            continue;
        }
        // Each path is collected on its own, so sources come out in the order the paths were
        // given.
        one.files = {path};
        for (const Source& source : CollectSources(one, guard, current, failed))
            checkFile(source.path);
    }
    if (std::fflush(stdout) != 0) {
        ReportError("standard output", errno);
        return 2;
    }
    // Failure outranks findings: a run that found characters but could not read one file exits
    // with 2.
    return failed ? 2 : anyFound ? 1 : 0;
}

}  // namespace tessaline::cli
