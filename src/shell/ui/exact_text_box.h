#pragma once

#include <QPlainTextEdit>

class QKeyEvent;
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// A multi-line text box that gives back exactly the text put into it. Qt's document turns every
// line end (CR LF, CR, LF) into a paragraph break; this box remembers which line end each break
// stood for, so text() returns CR LF, lone CR and lone LF as they came, with NUL, U+2028 and every
// other character untouched. Pasted and dropped text keeps its own line ends; only a line break
// the user types gets the line end the box already uses (CR LF when it has none yet).
//
// Each line is one paragraph (block) of the document. Qt lays out a paragraph whole, which takes
// about half a second per megabyte and again after every key; so a line longer than 65,536
// characters, which no ordinary text has, is shown as paragraphs of that length, broken after a
// blank where it can. Such a break stands for no character: Backspace, Delete and the arrow keys
// step over it onto the neighbouring character, and copying from the box gives the exact text.
class ExactTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ExactTextBox(QWidget* parent = nullptr);

    void setText(const std::u16string& text);
    std::u16string text() const;
    bool isEmpty() const { return document()->isEmpty(); }

    // The line end a new line gets in this box.
    std::u16string newLineEnd() const;

private:
    // Lines longer than this are shown as paragraphs of about this length.
    static constexpr std::size_t kDisplayLine = 65536;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The characters a paragraph break stood for; Display stands for none (a long line shown in
    // pieces).
    enum class LineEnd : std::uint8_t {
        CrLf,
        Cr,
        Lf,
        ParagraphSeparator,
        FrameStart,
        FrameEnd,
        Display
    };
    static std::u16string_view Spelling(LineEnd end);
    // The text as the document holds it (one paragraph per line, very long lines in pieces) and
    // the line end each of its paragraph breaks stands for.
    static QString ForDocument(std::u16string_view text, std::vector<LineEnd>& breaks);
    // True when the paragraph break at this document position stands for no character.
    bool isDisplayBreakAt(int position) const;
    // Raw document text with each paragraph break spelt as it stood, the first one
    // being break number firstBreak.
    std::u16string exactText(const QString& raw, std::size_t firstBreak) const;

    void onContentsChange(int position, int charsRemoved, int charsAdded);

    std::vector<LineEnd> lineEnds_;  // one per paragraph break, in order
    LineEnd newLine_ = LineEnd::CrLf;
    int blockCount_ = 1;
    bool settingText_ = false;
    // Pasted or dropped text: the line ends of its paragraph breaks, until the document has
    // reported them all.
    std::vector<LineEnd> insertedBreaks_;
    std::size_t insertedTaken_ = 0;
};

}  // namespace tessaline
