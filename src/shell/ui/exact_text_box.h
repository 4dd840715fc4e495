#pragma once

#include <QPlainTextEdit>

class QContextMenuEvent;
class QKeyEvent;
class QResizeEvent;
class QShowEvent;
class QTextBlock;
#include <cstdint>
#include <optional>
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
// characters, which no ordinary text has, is held as paragraphs (pieces) of 32,768 to 65,536
// characters. Each break between pieces that comes into view is moved to where a row of the whole
// line ends there, so the pieces show the rows one paragraph would. Such a break stands for no
// character: every editing key acts on the characters either side of it, and copying from the box
// gives the exact text.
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
    // A long line is shown as paragraphs of kPiece to kMaxPiece characters.
    static constexpr int kPiece = 32768;
    static constexpr int kMaxPiece = 2 * kPiece;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    // Where the first piece of a long line ends.
    static int PieceEnd(QStringView line);
    // The width rows are laid out in; 0 while the box has none (no wrapping).
    qreal rowWidth() const;
    // Cuts a piece of blocks first to last that grew too long, and drops an emptied one.
    void recut(int first, int last);
    // Moves each break that stands for nothing in view to where a row of the whole line ends.
    void fitVisibleBreaks();
    // Where the last row of a piece starts when one paragraph would end that row elsewhere.
    std::optional<int> misplacedLastRow(const QTextBlock& block) const;
    void removeDisplayBreakAt(QTextCursor& edit, int position);
    void endFit(QTextCursor& edit, bool undoable);
    // Undo and redo act on the user's edits, passing over the moves of breaks next to them.
    bool fitIsNextToUndo() const;
    void forgetUndoneFits();
    void undoEdit();
    void redoEdit();
    void insertDisplayBreakAt(QTextCursor& edit, int position);
    bool isDisplayBreakAfter(int blockNumber) const;
    // True when the paragraph break at this document position stands for no character.
    bool isDisplayBreakAt(int position) const;
    // Raw document text with each paragraph break spelt as it stood, the first one
    // being break number firstBreak.
    std::u16string exactText(const QString& raw, std::size_t firstBreak) const;

    void onContentsChange(int position, int charsRemoved, int charsAdded);

    std::vector<LineEnd> lineEnds_;  // one per paragraph break, in order
    // Blocks an edit touched since the last cut, or -1.
    int editedFirst_ = -1;
    int editedLast_ = -1;
    bool cutting_ = false;       // the box itself moves breaks that stand for nothing
    bool undoing_ = false;       // an undo or redo key is at work
    std::vector<int> fitSteps_;  // the undo steps that end with moves of breaks
    LineEnd newLine_ = LineEnd::CrLf;
    int blockCount_ = 1;
    bool settingText_ = false;
    // Pasted or dropped text: the line ends of its paragraph breaks, until the document has
    // reported them all.
    std::vector<LineEnd> insertedBreaks_;
    std::size_t insertedTaken_ = 0;
};

}  // namespace tessaline
