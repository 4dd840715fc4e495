#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "filter/byte_sieve.h"
#include "shell/error_report.h"

namespace tessaline {

// Where the batch run writes a source file: the output folder, a separator when it has none at
// its end, and the source's file name.
std::u16string OutputPathFor(std::u16string_view outputFolder, std::u16string_view source);

// The two byte sieves of a run, made once from the keep filters for the run's code page.
struct RunSieves {
    RunSieves(const CodePage& codePage, PlatformServices& services)
        : ascii(ByteSieve::ForKeepOption(KeepOption::PrintableASCII, codePage, services)),
          extended(
              ByteSieve::ForKeepOption(KeepOption::PrintableASCIIExtended, codePage, services)) {}
    const ByteSieve& of(KeepOption option) const {
        return option == KeepOption::PrintableASCII ? ascii : extended;
    }
    ByteSieve ascii;
    ByteSieve extended;
};

// The guarded lines the steps of cleaning one file are reported on.
struct CleanLines {
    int read = 118;
    int writeAscii = 124;
    int writeExtended = 128;
};

struct CleanOutcome {
    bool written = false;  // the output file now holds the cleaned text
    std::uint64_t bytesRead = 0;
};

// Cleans one file into its output path, chunk by chunk of 65,536 characters: keepOption is asked
// before every chunk (no option: nothing is written for that chunk). The output is written beside
// its target and takes its place only when complete, so a failure part-way (a read or a write)
// leaves the old output, or the source itself when they are the same file, as it was. A file
// that cannot be read writes nothing. Failures are reported through the guard and end the work
// on this file. Memory stays at a few chunks whatever the size.
CleanOutcome CleanFile(Guard& guard, std::u16string_view source, std::u16string_view output,
                       const RunSieves& sieves,
                       const std::function<std::optional<KeepOption>()>& keepOption,
                       const CleanLines& lines = {});

}  // namespace tessaline
