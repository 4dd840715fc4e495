// The text cleaner and the check of tessaline-cli: pieces of any size give what the whole gives,
// only kept characters come out, the check finds exactly what the cleaner removes, and without
// transliteration the cleaner gives the bytes of the byte and UTF-8 sieves.
#include "filter/text_cleaner.h"
#include "fuzz_support.h"

using namespace tessaline;

namespace {

struct Outcome {
    std::string out;
    std::uint64_t removed = 0;
    std::uint64_t found = 0;
    std::map<char32_t, std::uint64_t, RemovalTally::Order> tally;
};

Outcome Run(const CleanerSettings& settings, const CodePage& page, const std::string& bytes,
            std::size_t piece) {
    TextCleaner cleaner(settings, page, fuzz::Services());
    CheckScanner check(settings, page);
    Outcome outcome;
    const auto found = [&](const Finding&) { ++outcome.found; };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string_view part = std::string_view(bytes).substr(at, piece);
        cleaner.feed(part, outcome.out);
        check.feed(part, found);
    }
    cleaner.finish(outcome.out);
    check.finish(found);
    outcome.tally = cleaner.takeRemoved().counts;
    for (const auto& [character, count] : outcome.tally)
        outcome.removed += count;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const CodePage& page = input.codePage();
    const std::uint8_t flags = input.byte();
    CleanerSettings settings;
    settings.keep = flags & 1 ? KeepOption::PrintableASCII : KeepOption::PrintableASCIIExtended;
    settings.encoding = flags & 2 ? TextEncoding::Utf8 : TextEncoding::CodePage;
    settings.transliterate = (flags & 4) != 0;
    settings.countRemoved = true;
    const std::size_t piece = 1 + input.byte() % 7;
    const std::string bytes = input.rest();

    const Outcome whole = Run(settings, page, bytes, bytes.size() + 1);
    const Outcome pieces = Run(settings, page, bytes, piece);
    FUZZ_CHECK(pieces.out == whole.out);
    FUZZ_CHECK(pieces.tally == whole.tally);
    FUZZ_CHECK(pieces.found == whole.found);

    // Only kept characters come out: cleaning the output again changes nothing.
    CleanerSettings again = settings;
    again.transliterate = false;
    const Outcome twice = Run(again, page, whole.out, whole.out.size() + 1);
    FUZZ_CHECK(twice.out == whole.out);
    FUZZ_CHECK(twice.removed == 0);

    // Transliteration leaves ASCII as it is.
    bool ascii = true;
    for (const char byte : bytes)
        ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
    if (ascii && settings.transliterate) {
        CleanerSettings plain = settings;
        plain.transliterate = false;
        FUZZ_CHECK(Run(plain, page, bytes, piece).out == whole.out);
    }

    if (!settings.transliterate) {
        FUZZ_CHECK(whole.found == whole.removed);
        // The fast paths give the same bytes.
        CleanerSettings plain = settings;
        plain.countRemoved = false;
        FUZZ_CHECK(Run(plain, page, bytes, piece).out == whole.out);
    }
    return 0;
}
