// Filter throughput: the UTF-16 filters on 64 Ki-character chunks and the byte sieve kernels.
// Also writes the generated input that bench/run times the command-line tool on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/console_services.h"
#include "files/text_file.h"
#include "filter/byte_sieve.h"
#include "filter/sieve.h"

namespace {

using namespace tessaline;
using Clock = std::chrono::steady_clock;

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
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        const unsigned roll = random() % 100;
        text += roll < 8 ? "\r\n" : roll < 9 ? "\x01" : " ";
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

int GenerateFile(const char* path, long mebibytes) {
    std::ofstream out(path, std::ios::binary);
    for (long k = 0; k < mebibytes; ++k) {
        const std::string block = GenerateText(1 << 20, static_cast<unsigned>(k));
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        return GenerateFile(argv[2], std::atol(argv[3]));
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
