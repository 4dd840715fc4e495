#include "filter/transliteration.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "shell/failure.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

void AppendTo(const icu::UnicodeString& text, int32_t length, std::u16string& out) {
    out.append(reinterpret_cast<const char16_t*>(text.getBuffer()),
               static_cast<std::size_t>(length));
}

}  // namespace

struct Transliteration::State {
    std::unique_ptr<icu::Transliterator> transliterator;
    icu::UnicodeString pending;
};

Transliteration::Transliteration() : state_(std::make_unique<State>()) {
    UErrorCode status = U_ZERO_ERROR;
    state_->transliterator.reset(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !state_->transliterator)
        throw Failure(kInvalidProcedureCall, Ascii16("ICU has no Latin-ASCII transliterator"));
}

Transliteration::~Transliteration() = default;

void Transliteration::feed(std::u16string_view piece, std::u16string& out) {
    state_->pending.append(reinterpret_cast<const UChar*>(piece.data()),
                           static_cast<int32_t>(piece.size()));
    UTransPosition position{0, state_->pending.length(), 0, state_->pending.length()};
    UErrorCode status = U_ZERO_ERROR;
    state_->transliterator->transliterate(state_->pending, position, status);
    if (U_FAILURE(status)) throw Failure(kInvalidProcedureCall);
    // Up to position.start the text is settled; the rest may still change with what follows.
    AppendTo(state_->pending, position.start, out);
    state_->pending.remove(0, position.start);
}

void Transliteration::finish(std::u16string& out) {
    UTransPosition position{0, state_->pending.length(), 0, state_->pending.length()};
    state_->transliterator->finishTransliteration(state_->pending, position);
    AppendTo(state_->pending, state_->pending.length(), out);
    state_->pending.remove();
}

std::u16string Transliteration::apply(std::u16string_view text) {
    icu::UnicodeString value(reinterpret_cast<const UChar*>(text.data()),
                             static_cast<int32_t>(text.size()));
    state_->transliterator->transliterate(value);
    std::u16string out;
    AppendTo(value, value.length(), out);
    return out;
}

}  // namespace tessaline
