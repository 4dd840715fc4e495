/*
 * Holds the code pages built from the generated tables in one process-wide registry. Each page
 * decodes bytes through its 256-entry table and encodes through a 64 KiB reverse table that it
 * builds on first use. The locale functions turn environment values into a page number, and
 * ChooseCodePage lets an override replace that number when it names a registered page.
 */
#include "filter/codepage.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

#include "filter/codepage_tables.h"

namespace tessaline {
namespace {

struct Registry {
    std::vector<CodePage> pages;
    // One reverse table per page, built on first use: a 64 KiB byte-per-character lookup.
    std::vector<std::unique_ptr<std::array<std::uint8_t, 65536>>> reverse;
    // One flag per page. The constructor sizes the vector and nothing resizes it, since a
    // once_flag cannot move.
    std::vector<std::once_flag> built;

    Registry() : built(detail::kCodePageTableCount) {
        // Reserving the exact count up front keeps the page addresses from find fixed, which
        // reverseTable relies on.
        pages.reserve(detail::kCodePageTableCount);
        for (std::size_t i = 0; i < detail::kCodePageTableCount; ++i) {
            pages.emplace_back(detail::kCodePageTables[i].number,
                               detail::kCodePageTables[i].toUnicode);
        }
        reverse.resize(pages.size());
    }
};

// A function-local static, so it is built on first use, and built once even when first uses race.
Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

CodePage::CodePage(int number, const char16_t (&toUnicode)[256]) : number_(number) {
    std::copy(std::begin(toUnicode), std::end(toUnicode), toUnicode_.begin());
}

const CodePage* CodePage::find(int number) {
    for (const CodePage& page : registry().pages) {
        if (page.number_ == number) return &page;
    }
    return nullptr;
}

const CodePage& CodePage::windows1252() {
    static const CodePage* page = find(1252);
    return *page;
}

std::vector<int> CodePage::supportedNumbers() {
    std::vector<int> numbers;
    for (const CodePage& page : registry().pages)
        numbers.push_back(page.number_);
    return numbers;
}

const std::array<std::uint8_t, 65536>& CodePage::reverseTable() const {
    Registry& reg = registry();
    // The page's index comes from its address, so this only works for pages that live in the
    // registry.
    const std::size_t index = static_cast<std::size_t>(this - reg.pages.data());
    // call_once makes concurrent first calls build the table only once; later calls just read it.
    std::call_once(reg.built[index], [&] {
        // 0 marks "not held"; only U+0000 really maps to byte 0, and it is checked apart.
        auto table = std::make_unique<std::array<std::uint8_t, 65536>>();
        table->fill(0);
        for (int byte = 1; byte < 256; ++byte) {
            (*table)[toUnicode_[byte]] = static_cast<std::uint8_t>(byte);
        }
        reg.reverse[index] = std::move(table);
    });
    return *reg.reverse[index];
}

std::optional<unsigned char> CodePage::tryEncode(char16_t ch) const {
    // ASCII units are returned as they are, without building the table.
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    const std::uint8_t byte = reverseTable()[ch];
    if (byte == 0) return std::nullopt;
    return byte;
}

std::u16string CodePage::decode(std::string_view bytes) const {
    std::u16string text;
    decodeAppend(bytes, text);
    return text;
}

void CodePage::decodeAppend(std::string_view bytes, std::u16string& out) const {
    const std::size_t start = out.size();
    // Sized once, then filled with one character per byte.
    out.resize(start + bytes.size());
    char16_t* dest = out.data() + start;
    for (const char byte : bytes)
        *dest++ = toUnicode_[static_cast<unsigned char>(byte)];
}

std::string CodePage::encode(std::u16string_view text) const {
    std::string bytes;
    encodeAppend(text, bytes);
    return bytes;
}

void CodePage::encodeAppend(std::u16string_view text, std::string& out) const {
    const auto& reverse = reverseTable();
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* dest = out.data() + start;
    for (const char16_t ch : text) {
        std::uint8_t byte = reverse[ch];
        // A lookup of 0 means the code page has no byte for the unit, except for U+0000, which
        // stays 0. One byte is written per UTF-16 unit.
        if (byte == 0 && ch != 0) byte = '?';
        *dest++ = static_cast<char>(byte);
    }
}

int CodePageForLocale(std::string_view locale) {
    // Windows picks by language (and script); the territory does not change the code page here.
    const std::size_t languageEnd = locale.find_first_of("_.@");
    const std::string_view language = locale.substr(0, languageEnd);
    const std::size_t at = locale.find('@');
    const std::string_view modifier = at == std::string_view::npos ? "" : locale.substr(at + 1);

    auto in = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), language) != names.end();
    };
    // Languages written in both scripts follow the script glibc gives them by default.
    if (in({"sr"})) return modifier == "latin" ? 1250 : 1251;
    if (in({"uz"})) return modifier == "cyrillic" ? 1251 : 1254;
    if (in({"az"})) return modifier == "cyrillic" ? 1251 : 1254;
    if (in({"bs"})) return modifier == "cyrillic" ? 1251 : 1250;
    if (in({"el"})) return 1253;
    if (in({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "ba", "sah", "tg", "cv", "os",
            "ce"})) {
        return 1251;
    }
    if (in({"cs", "sk", "pl", "hu", "sl", "hr", "ro", "sq", "tk", "hsb", "dsb", "szl"})) {
        return 1250;
    }
    if (in({"tr"})) return 1254;
    if (in({"he", "iw", "yi"})) return 1255;
    if (in({"ar", "fa", "ur", "ps", "ug", "ckb", "sd"})) return 1256;
    if (in({"lt", "lv", "et", "ltg"})) return 1257;
    if (in({"vi"})) return 1258;
    if (in({"th"})) return 874;
    // Any language not listed, such as "C" or "en", gets 1252.
    return 1252;
}

CodePageChoice ChooseCodePage(const char* override, const char* lcAll, const char* lcCtype,
                              const char* lang) {
    CodePageChoice choice;
    const char* locale = nullptr;
    // The first non-empty of lcAll, lcCtype and lang decides, in that order; with none of them
    // set, the number is 1252.
    for (const char* candidate : {lcAll, lcCtype, lang}) {
        if (candidate != nullptr && *candidate != '\0') {
            locale = candidate;
            break;
        }
    }
    choice.number = locale ? CodePageForLocale(locale) : 1252;

    if (override != nullptr && *override != '\0') {
        const std::string_view text(override);
        int number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The override must be a whole decimal number that names a registered page. "1250x" and "
        // 1250" fail, and so does a well-formed number with no table.
        if (error == std::errc() && end == text.data() + text.size() && CodePage::find(number)) {
            choice.number = number;
        } else {
            // On failure the locale's choice stands, and the warning lists every supported number.
            std::string supported;
            for (int n : CodePage::supportedNumbers()) {
                supported += (supported.empty() ? "" : ", ") + std::to_string(n);
            }
            choice.warning = "TESSALINE_CODEPAGE=\"" + std::string(text) +
                             "\" is not a supported code page (" + supported +
                             "); using code page " + std::to_string(choice.number) +
                             " from the locale.";
        }
    }
    return choice;
}

}  // namespace tessaline
