#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessaline {

// ICU's Latin-ASCII transliteration: letters and signs that have an ASCII spelling get it
// (é to e, ß to ss, curly quotes to straight ones, the em dash to -); everything else is left
// as it is. Text may come in pieces of any size: the last word of a piece is held back, since a
// rule may look at its neighbouring letters.
class Transliteration {
public:
    Transliteration();  // throws Failure when ICU lacks the transliterator
    ~Transliteration();
    Transliteration(const Transliteration&) = delete;
    Transliteration& operator=(const Transliteration&) = delete;

    // Appends the transliteration of the next piece to out, as far as it is settled.
    void feed(std::u16string_view piece, std::u16string& out);
    // Ends the text: appends what was held back.
    void finish(std::u16string& out);

    // One short text at once, nothing held back.
    std::u16string apply(std::u16string_view text);

private:
    void transliterateWords(std::u16string_view text, std::u16string& out);

    struct State;  // ICU's transliterator and the text it holds back
    std::unique_ptr<State> state_;
};

}  // namespace tessaline
