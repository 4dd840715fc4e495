#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// A multi-line text box that gives back exactly the text put into it. Qt's document turns every
// line end (CR LF, CR, LF) into a paragraph break; this box remembers which line end each break
// stood for, so text() returns CR LF, lone CR and lone LF as they came, with NUL, U+2028 and every
// other character untouched. A line break the user adds gets the line end the box already uses
// (CR LF when it has none yet).
//
// Qt lays out a paragraph whole, which takes seconds for a line of megabytes; the box therefore
// shows a very long line as paragraphs of a few thousand characters, broken after a blank where
// it can (where the wrap would break it anyway). Such a break stands for no character at all, and
// copying from the box gives the exact text too.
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
    static constexpr std::size_t kDisplayLine = 4096;

protected:
    QMimeData* createMimeDataFromSelection() const override;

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
    // Raw document text with each paragraph break spelt as it stood, the first one
    // being break number firstBreak.
    std::u16string exactText(const QString& raw, std::size_t firstBreak) const;

    void onContentsChange(int position, int charsRemoved, int charsAdded);

    std::vector<LineEnd> lineEnds_;  // one per paragraph break, in order
    LineEnd newLine_ = LineEnd::CrLf;
    int blockCount_ = 1;
    bool settingText_ = false;
};

}  // namespace tessaline
