// Filter throughput: the UTF-16 filters on 64 Ki-character chunks and the byte sieve kernels.
// Also writes the generated input that bench/run times the command-line tool on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "batch/clean_file.h"
#include "cli/console_services.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/sieve.h"

namespace {

using namespace tessaline;
using Clock = std::chrono::steady_clock;

// At least size bytes of the words in random order, each followed by a blank, a CR LF (8 in
// 100) or, withControl, a control character (1 in 100).
std::string WordsInARow(std::span<const char* const> words, std::size_t size, unsigned seed,
                        bool withControl) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[random() % words.size()];
        const unsigned roll = random() % 100;
        text += roll < 8 ? "\r\n" : (withControl && roll < 9) ? "\x01" : " ";
    }
    return text;
}

// Western European prose in Windows-1252: mostly printable, with accents, curly quotes, tabs,
// CR LF line ends and the odd control character, so that the filters keep most and drop some.
std::string GenerateText(std::size_t size, unsigned seed) {
    static const char* const words[] = {"the",
                                        "Pok\xE9mon",
                                        "river",
                                        "\xD6land",
                                        "caf\xE9",
                                        "\x93quoted\x94",
                                        "na\xEFve",
                                        "data",
                                        "\x80"
                                        "12",
                                        "files",
                                        "tab\there",
                                        "end."};
    std::string text = WordsInARow(words, size, seed, true);
    text.resize(size);
    return text;
}

// Mixed UTF-8 prose: ASCII words with accents, curly quotes, the euro sign, emoji, Greek and
// CJK among them, tabs and CR LF line ends. Pieces are whole characters, cut only at the end.
std::string GenerateUtf8Text(std::size_t size, unsigned seed) {
    static const char* const words[] = {
        "the",         "Pok\u00E9mon", "river",
        "\u00D6land",  "caf\u00E9",    "\u201Cquoted\u201D",
        "na\u00EFve",  "data",         "\u20AC12",
        "files",       "tab\there",    "end.",
        "\U0001F600",  "\u6771\u4EAC", "\u03A9\u03BC\u03AD\u03B3\u03B1",
        "stra\u00DFe", "\u2014",       "r\u00E9sum\u00E9"};
    std::string text = WordsInARow(words, size, seed, false);
    // Cut back to a character boundary, then pad with blanks to the exact size.
    std::size_t end = std::min(size, text.size());
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    text.resize(size, ' ');
    return text;
}

// Plain ASCII prose, a file that is the same in every encoding.
std::string GenerateAsciiText(std::size_t size, unsigned seed) {
    static const char* const words[] = {"the",  "Pokemon",    "river",     "Oland",
                                        "cafe", "\"quoted\"", "naive",     "data",
                                        "12",   "files",      "tab\there", "end."};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        text += random() % 100 < 8 ? "\r\n" : " ";
    }
    text.resize(size);
    return text;
}

template <class Work>
double BestSeconds(int repeats, Work&& work) {
    double best = 1e9;
    for (int k = 0; k < repeats; ++k) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

int GenerateFile(const char* path, long mebibytes,
                 std::string (*generate)(std::size_t, unsigned) = GenerateText) {
    std::ofstream out(path, std::ios::binary);
    for (long k = 0; k < mebibytes; ++k) {
        const std::string block = generate(1 << 20, static_cast<unsigned>(k));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return out ? 0 : 1;
}

// count files whose sizes run evenly from smallest to largest KiB.
int GenerateFiles(const char* folder, int count, long smallestKiB, long largestKiB) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        const long size = (smallestKiB + (largestKiB - smallestKiB) * k / std::max(count - 1, 1))
                          << 10;
        const std::string text =
            GenerateText(static_cast<std::size_t>(size), static_cast<unsigned>(k));
        std::ofstream out(std::string(folder) + "/file" + std::to_string(k) + ".txt",
                          std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return 1;
    }
    return 0;
}

// A tree of folders (ten below each, level by level) holding files of 1 to 16 KiB spread evenly
// over them; every file name is unique in the tree.
int GenerateTree(const std::filesystem::path& root, int folders, int files) {
    std::vector<std::filesystem::path> made = {root};
    std::filesystem::create_directories(root);
    for (std::size_t parent = 0; static_cast<int>(made.size()) < folders; ++parent) {
        for (int k = 0; k < 10 && static_cast<int>(made.size()) < folders; ++k) {
            made.push_back(made[parent] / ("folder" + std::to_string(k)));
            std::filesystem::create_directory(made.back());
        }
    }
    std::mt19937 random(7);
    for (int k = 0; k < files; ++k) {
        const std::string text =
            GenerateText(1024 + random() % (15 * 1024), static_cast<unsigned>(k));
        std::ofstream out(
            made[static_cast<std::size_t>(k) % made.size()] / ("file" + std::to_string(k) + ".txt"),
            std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return 1;
    }
    return 0;
}

// The encoding decision against cleaning the same file, in rounds in which each of a pair goes
// first in turn: the batch run's CleanFile with the encoding found beforehand (nothing decided)
// and under Auto (the decision taken on trust at the first byte beyond ASCII, as the batch run
// and -o do), the window's load (ReadTextFile) likewise, and a whole-file look on its own (as
// --check and the runs through the text cleaner take it) against the cleaning. Every cleaning
// writes a new output, as a run into an output folder does: replacing one would add the flush
// of the old to the disk to the time.
int DecideAgainstCleaning(const char* path, int rounds) {
    ConsoleServices services;
    const std::u16string source = Utf16FromUtf8(path);
    const std::u16string output = source + u".cleaned";
    const std::filesystem::path outputPath = std::string(path) + ".cleaned";
    InputFile probe(source);
    const FileEncoding found = DecideFileEncoding(probe, EncodingRule::Auto);
    const EncodingRule foundRule = found.utf8 ? EncodingRule::Utf8 : EncodingRule::CodePage;
    const RunSieves given(CodePage::windows1252(), services, foundRule);
    const RunSieves automatic(CodePage::windows1252(), services, EncodingRule::Auto);
    Guard guard(services, u"in filter_bench ");
    const auto keep = [] { return std::optional(KeepOption::PrintableASCIIExtended); };
    const auto seconds = [](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto clean = [&](const RunSieves& sieves) {
        std::filesystem::remove(outputPath);
        return seconds([&] { CleanFile(guard, source, output, sieves, keep); });
    };
    const auto load = [&](EncodingRule rule) {
        return seconds([&] { ReadTextFile(source, CodePage::windows1252(), rule); });
    };
    std::vector<double> cleanDeciding, loadDeciding, scanFirst;
    std::printf(
        "  found %s; round: clean given, clean auto, load given, load auto, whole-file look (s);\n"
        "  clean auto/given - 1, load auto/given - 1, look/clean given\n",
        found.utf8 ? "UTF-8" : "code page text");
    for (int round = 1; round <= rounds; ++round) {
        const bool givenFirst = round % 2 == 1;
        double cleanGiven = 0, cleanAuto = 0, loadGiven = 0, loadAuto = 0;
        if (givenFirst) {
            cleanGiven = clean(given);
            cleanAuto = clean(automatic);
            loadGiven = load(foundRule);
            loadAuto = load(EncodingRule::Auto);
        } else {
            cleanAuto = clean(automatic);
            cleanGiven = clean(given);
            loadAuto = load(EncodingRule::Auto);
            loadGiven = load(foundRule);
        }
        const double scan = seconds([&] {
            InputFile file(source);
            DecideFileEncoding(file, EncodingRule::Auto);
        });
        cleanDeciding.push_back(cleanAuto / cleanGiven - 1);
        loadDeciding.push_back(loadAuto / loadGiven - 1);
        scanFirst.push_back(scan / cleanGiven);
        std::printf("    %d: %.4f  %.4f  %.4f  %.4f  %.4f;  %+.3f  %+.3f  %.3f\n", round,
                    cleanGiven, cleanAuto, loadGiven, loadAuto, scan, cleanDeciding.back(),
                    loadDeciding.back(), scanFirst.back());
    }
    std::filesystem::remove(outputPath);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf(
        "  median: the batch run deciding as it goes %+.3f, the load deciding as it goes %+.3f\n"
        "  (targets <= 0.10); a whole-file look first %.3f of cleaning\n",
        median(cleanDeciding), median(loadDeciding), median(scanFirst));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        return GenerateFile(argv[2], std::atol(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--generate-utf8") == 0) {
        return GenerateFile(argv[2], std::atol(argv[3]), GenerateUtf8Text);
    }
    if (argc == 4 && std::strcmp(argv[1], "--generate-ascii") == 0) {
        return GenerateFile(argv[2], std::atol(argv[3]), GenerateAsciiText);
    }
    if (argc == 4 && std::strcmp(argv[1], "--decide") == 0) {
        return DecideAgainstCleaning(argv[2], std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        // ReadTextFile of a whole file into its chunk list, as the single-text window loads it.
        std::size_t chunks = 0;
        std::size_t characters = 0;
        const double seconds = BestSeconds(3, [&] {
            const ChunkList list = ReadTextFile(Utf16FromUtf8(argv[2]), CodePage::windows1252());
            chunks = list.size();
            characters = 0;
            for (const auto& chunk : list)
                characters += chunk.size();
        });
        std::printf("ReadTextFile: %zu characters in %zu chunks, %.0f MB/s\n", characters, chunks,
                    characters / seconds / 1e6);
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "--generate-files") == 0) {
        return GenerateFiles(argv[2], std::atoi(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    }
    if (argc == 5 && std::strcmp(argv[1], "--generate-tree") == 0) {
        return GenerateTree(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    ConsoleServices services;
    const CodePage& page = CodePage::windows1252();

    const std::u16string chunk = page.decode(GenerateText(65536, 1));
    for (KeepOption option : {KeepOption::PrintableASCII, KeepOption::PrintableASCIIExtended}) {
        std::size_t kept = 0;
        const double seconds =
            BestSeconds(200, [&] { kept = KeepFilter(option, chunk, page, services).size(); });
        std::printf("%-28s 64 Ki characters in %7.1f us (%zu kept)\n",
                    option == KeepOption::PrintableASCII ? "KeepPrintableASCII"
                                                         : "KeepPrintableASCIIExtended",
                    seconds * 1e6, kept);
    }

    const std::string bytes = GenerateText(64 << 20, 2);
    std::string out(bytes.size() + ByteSieve::kSlack, '\0');
    ByteSieve sieve = ByteSieve::ForKeepOption(KeepOption::PrintableASCII, page, services);
    for (auto kernel :
         {ByteSieve::Kernel::Scalar, ByteSieve::Kernel::Avx2, ByteSieve::Kernel::Avx512}) {
        if (!ByteSieve::kernelSupported(kernel)) continue;
        sieve.forceKernel(kernel);
        const double seconds =
            BestSeconds(5, [&] { sieve.apply(bytes.data(), bytes.size(), out.data()); });
        std::printf("byte sieve %-16s %8.0f MB/s\n", sieve.kernelName(),
                    bytes.size() / seconds / 1e6);
    }
    return 0;
}
