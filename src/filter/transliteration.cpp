#include "filter/transliteration.h"

#include "shell/failure.h"
#include "shell/icu.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Words longer than this are worked on without waiting for their end.
constexpr std::size_t kLongestHeldWord = 1 << 16;

}  // namespace

struct Transliteration::State {
    const IcuFunctions* icu = nullptr;
    UTransliterator* transliterator = nullptr;
    std::u16string held;  // the last, maybe unfinished, word

    ~State() {
        if (transliterator) icu->closeTransliterator(transliterator);
    }
};

Transliteration::Transliteration() : state_(std::make_unique<State>()) {
    state_->icu = Icu();
    if (!state_->icu)
        throw Failure(kInvalidProcedureCall, Ascii16("ICU's libraries could not be loaded"));
    UErrorCode status = U_ZERO_ERROR;
    state_->transliterator = state_->icu->openTransliterator(u"Latin-ASCII", -1, UTRANS_FORWARD,
                                                             nullptr, 0, nullptr, &status);
    if (U_FAILURE(status) || !state_->transliterator)
        throw Failure(kInvalidProcedureCall, Ascii16("ICU has no Latin-ASCII transliterator"));
}

Transliteration::~Transliteration() = default;

// The rules look at neighbouring letters at most, never across a blank. So the text is taken a
// whole word at a time, and only words with a character beyond ASCII go through ICU, one word
// at a time: ICU is slow on long texts, where each replacement of another length moves the
// rest.
void Transliteration::feed(std::u16string_view piece, std::u16string& out) {
    std::u16string& held = state_->held;
    held.append(piece);
    std::size_t complete = held.size();
    while (complete > 0 && !IsBlank(held[complete - 1]))
        --complete;
    if (complete == 0 && held.size() > kLongestHeldWord) complete = held.size();
    transliterateWords(std::u16string_view(held).substr(0, complete), out);
    held.erase(0, complete);
}

void Transliteration::finish(std::u16string& out) {
    transliterateWords(state_->held, out);
    state_->held.clear();
}

void Transliteration::transliterateWords(std::u16string_view text, std::u16string& out) {
    const auto nextBeyondAscii = [&](std::size_t from) {
        while (from < text.size() && text[from] < 0x80)
            ++from;
        return from;
    };
    const auto wordEnd = [&](std::size_t from) {
        while (from < text.size() && !IsBlank(text[from]))
            ++from;
        return from;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t found = nextBeyondAscii(at);
        if (found == text.size()) {
            out.append(text.substr(at));
            break;
        }
        std::size_t start = found;
        while (start > at && !IsBlank(text[start - 1]))
            --start;
        out.append(text.substr(at, start - at));
        const std::size_t end = wordEnd(found);
        out += apply(text.substr(start, end - start));
        at = end;
    }
}

std::u16string Transliteration::apply(std::u16string_view text) {
    // ICU works in place; a result longer than the room given comes back cut short, with the
    // length it needs, and is done again with that room.
    std::u16string value;
    std::size_t room = text.size() + text.size() / 2 + 16;
    for (;;) {
        value.assign(text);
        value.resize(room);
        int32_t length = static_cast<int32_t>(text.size());
        int32_t limit = length;
        UErrorCode status = U_ZERO_ERROR;
        state_->icu->transliterate(state_->transliterator, value.data(), &length,
                                   static_cast<int32_t>(room), 0, &limit, &status);
        if (length >= 0 && static_cast<std::size_t>(length) > room) {
            room = static_cast<std::size_t>(length);
            continue;
        }
        if (U_FAILURE(status))
            throw Failure(kInvalidProcedureCall, Ascii16("ICU could not transliterate"));
        value.resize(static_cast<std::size_t>(length));
        return value;
    }
}

}  // namespace tessaline
