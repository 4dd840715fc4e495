/*
 * Cleans or checks byte streams fed in pieces of any size, text by text. TextDecoder turns bytes
 * into UTF-16. For UTF-8 it holds back a character cut at the end of a piece, and it turns each
 * malformed byte into a marker from U+DC80 to U+DCFF. For each text, TextCleaner takes one of
 * three paths: the Utf8Sieve alone (UTF-8 with no transliteration or counting), the ByteSieve
 * (code page text without transliteration), or decoding, optional transliteration and the
 * per-character filter. CheckScanner uses the same decoder and keep set to report each character
 * that cleaning would remove, with its line and column. Callers set the encoding between texts,
 * feed the pieces and then call finish.
 */
#include "filter/text_cleaner.h"

#include <algorithm>
#include <cstdio>

#include "filter/transliteration.h"
#include "shell/character_name.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

// For example, U+1F600 less 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 &
// 0x3FF is 0x200, giving 0xDE00.
void AppendUtf16(char32_t codePoint, std::u16string& out) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

// A kept character is one code unit of the Basic Multilingual Plane.
void AppendUtf8(char16_t unit, std::string& out) {
    // For example, U+00E9 becomes 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The character starting at text[i] and how many code units it takes.
char32_t CharacterAt(std::u16string_view text, std::size_t i, std::size_t& units) {
    const char16_t unit = text[i];
    // A high surrogate with no low one after it, and any lone low surrogate (including a
    // malformed-byte marker), counts as one unit of its own.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    units = 1;
    return unit;
}

std::u16string KeepSet(KeepOption keep, const CodePage& codePage) {
    return keep == KeepOption::PrintableASCII ? PrintableASCIISet(codePage)
                                              : PrintableASCIIExtendedSet(codePage);
}

}  // namespace

// ---- TextDecoder ---------------------------------------------------------------------------

void TextDecoder::feed(std::string_view piece, std::u16string& out) {
    // Each byte decodes to exactly one unit, so nothing is ever held back in this encoding.
    if (encoding_ == TextEncoding::CodePage) {
        codePage_.decodeAppend(piece, out);
        return;
    }
    std::size_t start = 0;
    if (!carry_.empty()) {
        // The held-back start of a character and enough of the piece to end it.
        const std::string joined = carry_ + std::string(piece.substr(0, 4));
        const auto* data = reinterpret_cast<const unsigned char*>(joined.data());
        // Only positions inside the held bytes start a character here, but a character may run on
        // into the up to four bytes taken from the piece.
        const std::size_t stop = decodeUtf8(data, joined.size(), 0, carry_.size(), out);
        if (stop < carry_.size()) {  // still unfinished: the piece was shorter than 4 bytes
            carry_ = joined.substr(stop);
            return;
        }
        // Turns the end position in joined into a position in the piece. For example, with 2 held
        // bytes of a 3-byte character, stop is 3, so the piece resumes at byte 1.
        start = stop - carry_.size();
        carry_.clear();
    }
    const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t stop = decodeUtf8(data, piece.size(), start, piece.size(), out);
    // The unfinished tail waits for the next piece; it is empty when everything decoded.
    carry_.assign(piece.substr(stop));
}

void TextDecoder::finish(std::u16string& out) {
    for (const char byte : carry_)
        out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(byte));
    carry_.clear();
}

std::size_t TextDecoder::decodeUtf8(const unsigned char* data, std::size_t size, std::size_t from,
                                    std::size_t stopAt, std::u16string& out) const {
    std::size_t i = from;
    while (i < stopAt) {
        if (data[i] < 0x80) {
            out += static_cast<char16_t>(data[i++]);
            continue;
        }
        char32_t codePoint = 0;
        // DecodeUtf8 sees the whole rest of the buffer, not just up to stopAt. A result of 0 means
        // the character needs more bytes, so the current position is returned for the caller to
        // hold back.
        const int length = DecodeUtf8(data + i, size - i, codePoint);
        if (length == 0) return i;
        if (length < 0) {
            // An invalid byte becomes one marker, and decoding moves on by that single byte.
            out += static_cast<char16_t>(0xDC00 + data[i++]);
        } else {
            AppendUtf16(codePoint, out);
            i += static_cast<std::size_t>(length);
        }
    }
    return i;
}

// ---- Labels and tallies --------------------------------------------------------------------

CharacterLabel LabelOf(char32_t character) {
    if (TextDecoder::IsMalformedByte(character)) {
        char code[8];
        // Undoes the marker offset, so U+DCFF is labelled "0xFF".
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(character - 0xDC00));
        return {code, "<malformed UTF-8 byte>"};
    }
    char code[16];
    // %04X pads to at least four digits; code points past U+FFFF print five or six, which still
    // fit the buffer.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return {code, CharacterName(character)};
}

void RemovalTally::add(const RemovalTally& other) {
    for (const auto& [character, count] : other.counts)
        counts[character] += count;
}

// ---- TextCleaner ---------------------------------------------------------------------------

TextCleaner::TextCleaner(const CleanerSettings& settings, const CodePage& codePage,
                         PlatformServices& services)
    : settings_(settings),
      codePage_(codePage),
      byteSieve_(ByteSieve::ForKeepOption(settings.keep, codePage, services)),
      kept_(KeepSet(settings.keep, codePage)),
      decoder_(settings.encoding, codePage),
      services_(services) {
    if (settings.transliterate) transliteration_ = std::make_unique<Transliteration>();
    // Chooses the path for the first text; the byte-order mark defaults to false.
    setEncoding(settings.encoding);
}

void TextCleaner::setEncoding(TextEncoding encoding, bool byteOrderMark) {
    settings_.encoding = encoding;
    decoder_.setEncoding(encoding);
    // The three bytes of the UTF-8 byte-order mark.
    markBytesLeft_ = byteOrderMark ? 3 : 0;
    const bool sieveAlone =
        encoding == TextEncoding::Utf8 && !settings_.transliterate && !settings_.countRemoved;
    // An existing Utf8Sieve is kept when the next text can use it too.
    if (!sieveAlone)
        utf8Sieve_.reset();
    else if (!utf8Sieve_)
        utf8Sieve_ = std::make_unique<Utf8Sieve>(settings_.keep, codePage_, services_);
}

TextCleaner::~TextCleaner() = default;

void TextCleaner::feed(std::string_view piece, std::string& out) {
    // The mark is copied unchanged even when it is split: a first piece of 2 bytes leaves 1 to
    // pass through with the next piece.
    if (markBytesLeft_ > 0) {
        const std::size_t mark = std::min(markBytesLeft_, piece.size());
        out.append(piece.substr(0, mark));
        piece.remove_prefix(mark);
        markBytesLeft_ -= mark;
    }
    if (utf8Sieve_) {
        utf8Sieve_->feed(piece, out);
        return;
    }
    if (settings_.encoding == TextEncoding::CodePage && !transliteration_) {
        const std::size_t at = out.size();
        // Gives the byte sieve the piece's length plus ByteSieve::kSlack to write into, then
        // shrinks out to the count apply returns.
        out.resize(at + piece.size() + ByteSieve::kSlack);
        out.resize(at + byteSieve_.apply(piece.data(), piece.size(), out.data() + at));
        // Every byte is counted, kept or not; takeRemoved later keeps only the counts of bytes the
        // sieve drops.
        if (settings_.countRemoved) {
            for (const char byte : piece)
                ++byteCounts_[static_cast<unsigned char>(byte)];
        }
        return;
    }
    decoded_.clear();
    decoder_.feed(piece, decoded_);
    if (transliteration_) {
        transliterated_.clear();
        transliteration_->feed(decoded_, transliterated_);
        filter(transliterated_, out);
    } else {
        filter(decoded_, out);
    }
}

void TextCleaner::finish(std::string& out) {
    // On this path nothing is appended to out when the text ends.
    if (utf8Sieve_) {
        utf8Sieve_->finish();
        return;
    }
    decoded_.clear();
    // Flushes held bytes as markers; the transliteration then sees them, and its finish releases
    // the word it held back.
    decoder_.finish(decoded_);
    if (transliteration_) {
        transliterated_.clear();
        transliteration_->feed(decoded_, transliterated_);
        transliteration_->finish(transliterated_);
        filter(transliterated_, out);
    } else {
        filter(decoded_, out);
    }
}

void TextCleaner::filter(std::u16string_view text, std::string& out) {
    const bool utf8 = settings_.encoding == TextEncoding::Utf8;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t character = CharacterAt(text, i, units);
        // Only a single-unit character can be kept, so a surrogate pair is always removed.
        if (units == 1 && kept_.contains(text[i])) {
            if (utf8)
                AppendUtf8(text[i], out);
            else
                out += static_cast<char>(codePage_.encode(text[i]));
        } else if (settings_.countRemoved) {
            // A removed pair is counted under its whole code point, and a malformed byte under its
            // marker.
            ++removed_.counts[character];
        }
        i += units;
    }
}

RemovalTally TextCleaner::takeRemoved() {
    // Only the byte-sieve path fills byteCounts_. Each removed byte's count moves to the character
    // the code page decodes it to.
    for (int byte = 0; byte < 256; ++byte) {
        if (byteCounts_[byte] != 0 && !byteSieve_.keeps(static_cast<unsigned char>(byte)))
            removed_.counts[codePage_.decode(static_cast<unsigned char>(byte))] +=
                byteCounts_[byte];
    }
    byteCounts_.fill(0);
    RemovalTally taken;
    // Hands over the tally and leaves removed_ empty for the next period.
    std::swap(taken, removed_);
    return taken;
}

// ---- CheckScanner --------------------------------------------------------------------------

CheckScanner::CheckScanner(const CleanerSettings& settings, const CodePage& codePage)
    : kept_(KeepSet(settings.keep, codePage)), decoder_(settings.encoding, codePage) {
    if (settings.transliterate) transliteration_ = std::make_unique<Transliteration>();
}

CheckScanner::~CheckScanner() = default;

void CheckScanner::setEncoding(TextEncoding encoding, bool byteOrderMark) {
    decoder_.setEncoding(encoding);
    // Unlike the cleaner, which copies the mark, the scanner skips it: it takes no line or column
    // and is never reported.
    markBytesLeft_ = byteOrderMark ? 3 : 0;
}

void CheckScanner::feed(std::string_view piece, const FindingHandler& found) {
    if (markBytesLeft_ > 0) {
        const std::size_t mark = std::min(markBytesLeft_, piece.size());
        piece.remove_prefix(mark);
        markBytesLeft_ -= mark;
    }
    // Runs of ASCII are looked at byte by byte; only the rest is decoded, each stretch together
    // with the ASCII byte after it, which ends any character the stretch leaves unfinished.
    std::size_t at = 0;
    while (at < piece.size()) {
        // While a character waits for its remaining bytes, those bytes must go through the
        // decoder, so the byte-by-byte ASCII path is skipped.
        if (!decoder_.holdsPartialCharacter()) {
            for (; at < piece.size(); ++at) {
                const auto byte = static_cast<unsigned char>(piece[at]);
                if (byte >= 0x80) break;
                if (byte == '\n') {
                    ++at_.line;
                    at_.column = 1;
                    continue;
                }
                // The membership test first spares the call to removes for each kept ASCII byte.
                if (!kept_.contains(byte) && removes(byte)) report(byte, found);
                ++at_.column;
            }
            if (at == piece.size()) break;
        }
        std::size_t end = at;
        while (end < piece.size() && static_cast<unsigned char>(piece[end]) >= 0x80)
            ++end;
        // Adds the ASCII byte after the stretch, so its position and any newline are counted
        // through scan. For example, C3 A9 0A decodes as "é\n". A stretch that reaches the piece's
        // end may leave a character held back for the next feed.
        if (end < piece.size()) ++end;
        decoded_.clear();
        decoder_.feed(piece.substr(at, end - at), decoded_);
        scan(found);
        at = end;
    }
}

void CheckScanner::report(char32_t character, const FindingHandler& found) {
    at_.character = character;
    found(at_);
}

void CheckScanner::finish(const FindingHandler& found) {
    decoded_.clear();
    decoder_.finish(decoded_);
    scan(found);
    // Resets line, column and character for the next text.
    at_ = Finding{};
}

void CheckScanner::scan(const FindingHandler& found) {
    for (std::size_t i = 0; i < decoded_.size();) {
        std::size_t units = 1;
        const char32_t character = CharacterAt(decoded_, i, units);
        i += units;
        // A newline moves to the next line at column 1; every other character, a malformed byte
        // included, takes one column.
        if (character == u'\n') {
            ++at_.line;
            at_.column = 1;
            continue;
        }
        if (removes(character)) report(character, found);
        ++at_.column;
    }
}

bool CheckScanner::removes(char32_t character) {
    if (character < 0x10000 && kept_.contains(static_cast<char16_t>(character))) return false;
    // Without transliteration, a character outside the keep set is always removed, and a malformed
    // byte is removed even with it.
    if (!transliteration_ || TextDecoder::IsMalformedByte(character)) return true;
    const auto known = transliterationKeeps_.find(character);
    if (known != transliterationKeeps_.end()) return !known->second;
    std::u16string one;
    AppendUtf16(character, one);
    const std::u16string spelled = transliteration_->apply(one);
    // A character counts as kept only when its spelling is non-empty and each unit is in the keep
    // set and is not a surrogate; for example, a letter spelled as "e" is no finding.
    bool keeps = !spelled.empty();
    for (const char16_t unit : spelled)
        keeps = keeps && kept_.contains(unit) && !IsHighSurrogate(unit) && !IsLowSurrogate(unit);
    // The result is cached per code point, so each distinct character goes through the
    // transliteration at most once.
    transliterationKeeps_[character] = keeps;
    return !keeps;
}

}  // namespace tessaline
