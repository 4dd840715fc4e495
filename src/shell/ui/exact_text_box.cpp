#include "shell/ui/exact_text_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "shell/ui/qt_text.h"

namespace tessaline {

namespace {
// Marks a block that continues the line of the block before it. The mark is part of the
// document's formats, so undo and redo bring it back with the break they bring back.
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

QTextBlockFormat ContinuationFormat(bool continues) {
    QTextBlockFormat format;
    if (continues) format.setProperty(kContinuesLine, true);
    return format;
}
}  // namespace

ExactTextBox::ExactTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setUndoRedoEnabled(true);
    connect(document(), &QTextDocument::contentsChange, this, &ExactTextBox::onContentsChange);
}

std::u16string_view ExactTextBox::Spelling(LineEnd end) {
    switch (end) {
        case LineEnd::CrLf:
            return u"\r\n";
        case LineEnd::Cr:
            return u"\r";
        case LineEnd::Lf:
            return u"\n";
        case LineEnd::ParagraphSeparator:
            return u"\u2029";
        case LineEnd::FrameStart:
            return u"\uFDD0";
        case LineEnd::FrameEnd:
            return u"\uFDD1";
        case LineEnd::Display:
            return u"";
    }
    return u"\r\n";
}

qreal ExactTextBox::rowWidth() const {
    // As the plain-text layout computes it from the viewport's width.
    const qreal width = viewport()->width() - 2 * document()->documentMargin();
    return width > 0 ? width : 0;
}

int ExactTextBox::PieceEnd(QStringView line) {
    // After the first blank past kPiece characters, or at kMaxPiece.
    const int end = std::min(static_cast<int>(line.size()), kMaxPiece);
    for (int i = kPiece - 1; i < end; ++i)
        if (line[i] == u' ') return i + 1;
    return end;
}

QString ExactTextBox::ForDocument(std::u16string_view text, std::vector<LineEnd>& breaks) {
    // The same characters break a paragraph here as in Qt's own text insertion; a line that runs
    // on too long is cut into pieces, with breaks that stand for nothing.
    breaks.clear();
    const QString whole = ToQString(text);
    QString display;
    display.reserve(whole.size());
    int lineStart = 0;
    auto lineEnd = [&](int at, int length, LineEnd kind) {
        while (at - lineStart > kMaxPiece) {
            const int cut = lineStart + PieceEnd(QStringView(whole).mid(lineStart, at - lineStart));
            display.append(QStringView(whole).mid(lineStart, cut - lineStart));
            display.append(QChar(u'\n'));
            breaks.push_back(LineEnd::Display);
            lineStart = cut;
        }
        display.append(QStringView(whole).mid(lineStart, at - lineStart));
        if (length > 0) {
            display.append(QChar(u'\n'));
            breaks.push_back(kind);
        }
        lineStart = at + length;
    };
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size; ++i) {
        switch (text[static_cast<std::size_t>(i)]) {
            case u'\r':
                if (i + 1 < size && text[static_cast<std::size_t>(i) + 1] == u'\n') {
                    lineEnd(i, 2, LineEnd::CrLf);
                    ++i;
                } else {
                    lineEnd(i, 1, LineEnd::Cr);
                }
                break;
            case u'\n':
                lineEnd(i, 1, LineEnd::Lf);
                break;
            case u'\u2029':
                lineEnd(i, 1, LineEnd::ParagraphSeparator);
                break;
            case u'\uFDD0':
                lineEnd(i, 1, LineEnd::FrameStart);
                break;
            case u'\uFDD1':
                lineEnd(i, 1, LineEnd::FrameEnd);
                break;
            default:
                break;
        }
    }
    lineEnd(size, 0, LineEnd::Display);
    return display;
}

void ExactTextBox::setText(const std::u16string& text) {
    const QString display = ForDocument(text, lineEnds_);
    newLine_ = LineEnd::CrLf;
    for (LineEnd end : lineEnds_) {
        if (end == LineEnd::CrLf || end == LineEnd::Cr || end == LineEnd::Lf) {
            newLine_ = end;
            break;
        }
    }
    settingText_ = true;
    setPlainText(display);
    QTextCursor edit(document());
    edit.beginEditBlock();  // one change for the layout, not one for each piece
    for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next()) {
        if (lineEnds_[static_cast<std::size_t>(block.blockNumber() - 1)] != LineEnd::Display)
            continue;
        edit.setPosition(block.position());
        edit.setBlockFormat(ContinuationFormat(true));
    }
    edit.endEditBlock();
    document()->clearUndoRedoStacks();
    fitSteps_.clear();
    settingText_ = false;
    blockCount_ = document()->blockCount();
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
    editedFirst_ = editedLast_ = -1;
    fitVisibleBreaks();
}

std::u16string ExactTextBox::exactText(const QString& raw, std::size_t firstBreak) const {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(raw.size()) + lineEnds_.size());
    const char16_t* data = reinterpret_cast<const char16_t*>(raw.utf16());
    const std::size_t size = static_cast<std::size_t>(raw.size());
    std::size_t start = 0;
    std::size_t breakIndex = firstBreak;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != u'\u2029') continue;
        text.append(data + start, i - start);
        text += Spelling(breakIndex < lineEnds_.size() ? lineEnds_[breakIndex] : newLine_);
        ++breakIndex;
        start = i + 1;
    }
    text.append(data + start, size - start);
    return text;
}

std::u16string ExactTextBox::text() const {
    return exactText(document()->toRawText(), 0);
}

QMimeData* ExactTextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    const std::size_t firstBreak =
        static_cast<std::size_t>(document()->findBlock(cursor.selectionStart()).blockNumber());
    data->setText(ToQString(exactText(cursor.selectedText(), firstBreak)));
    return data;
}

void ExactTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    // Pasted or dropped text keeps its own line ends, character for character.
    std::vector<LineEnd> breaks;
    const QString display = ForDocument(ToU16(source->text()), breaks);
    // The document reports the new breaks now, or after a drop's edit is complete.
    insertedBreaks_ = std::move(breaks);
    insertedTaken_ = 0;
    QTextCursor cursor = textCursor();
    editedFirst_ = editedLast_ = -1;
    forgetUndoneFits();
    cursor.insertText(display);
    setTextCursor(cursor);
    // The pasted text joins the line around it: cut its pieces where that line's rows are.
    if (editedFirst_ >= 0) recut(editedFirst_, editedLast_);
    ensureCursorVisible();
    fitVisibleBreaks();
}

bool ExactTextBox::isDisplayBreakAfter(int blockNumber) const {
    const auto number = static_cast<std::size_t>(blockNumber);
    return blockNumber >= 0 && number < lineEnds_.size() && lineEnds_[number] == LineEnd::Display;
}

bool ExactTextBox::isDisplayBreakAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    return block.isValid() && position == block.position() + block.length() - 1 &&
           isDisplayBreakAfter(block.blockNumber());
}

void ExactTextBox::removeDisplayBreakAt(QTextCursor& edit, int position) {
    const int number = document()->findBlock(position).blockNumber();
    edit.setPosition(position);
    edit.setPosition(position + 1, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    lineEnds_.erase(lineEnds_.begin() + number);
}

void ExactTextBox::insertDisplayBreakAt(QTextCursor& edit, int position) {
    const int number = document()->findBlock(position).blockNumber();
    edit.setPosition(position);
    edit.insertBlock(ContinuationFormat(true));
    lineEnds_.insert(lineEnds_.begin() + number, LineEnd::Display);
}

void ExactTextBox::recut(int first, int last) {
    cutting_ = true;
    QTextCursor edit(document());
    bool grouped = false;
    const bool undoable = document()->isUndoAvailable();
    for (QTextBlock block = document()->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last;) {
        const int number = block.blockNumber();
        const int length = block.length() - 1;
        // A typed or pasted line end inside a piece copies its mark: it starts a line of its own.
        const bool continues = isDisplayBreakAfter(number - 1);
        const bool needsMark = block.blockFormat().hasProperty(kContinuesLine) != continues;
        if ((needsMark || length > kMaxPiece || length == 0) && !grouped) {
            edit.beginEditBlock();
            grouped = true;
        }
        if (needsMark) {
            edit.setPosition(block.position());
            edit.setBlockFormat(ContinuationFormat(continues));
        }
        if (length > kMaxPiece) {
            // Grown too long to lay out quickly at every key.
            insertDisplayBreakAt(edit, block.position() + PieceEnd(block.text()));
            ++last;
        } else if (length == 0 && (isDisplayBreakAfter(number) || continues)) {
            // An emptied piece would show as an empty row.
            const int at = isDisplayBreakAfter(number) ? block.position() : block.position() - 1;
            removeDisplayBreakAt(edit, at);
            --last;
            block = document()->findBlock(at);
            continue;
        }
        block = document()->findBlockByNumber(number).next();
    }
    if (grouped) endFit(edit, undoable);
    blockCount_ = document()->blockCount();
    cutting_ = false;
}

std::optional<int> ExactTextBox::misplacedLastRow(const QTextBlock& block) const {
    // The rows of a piece are those one paragraph would have from the piece's start, but its last
    // row may end short of where one paragraph would end it. Lay out that row with what follows
    // it: if one paragraph would end it elsewhere, the row belongs at the start of the next piece.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    layout->ensureBlockLayout(block);
    const QTextLayout* rows = block.layout();
    if (rows->lineCount() == 0 || rowWidth() <= 0) return std::nullopt;
    const QString text = block.text();
    const int lastRow = rows->lineAt(rows->lineCount() - 1).textStart();
    QTextLayout probe(text.mid(lastRow) + block.next().text().left(4096),
                      document()->defaultFont());
    probe.setTextOption(document()->defaultTextOption());
    probe.beginLayout();
    QTextLine row = probe.createLine();
    row.setLineWidth(rowWidth());
    probe.endLayout();
    if (lastRow + row.textLength() == text.size()) return std::nullopt;
    return lastRow;
}

void ExactTextBox::endFit(QTextCursor& edit, bool undoable) {
    edit.endEditBlock();
    // Moving a break is an edit of the document. It leaves no trace when there is nothing to
    // undo; otherwise undo and redo pass over it together with the user's edit next to it.
    if (undoable)
        fitSteps_.push_back(document()->availableUndoSteps());
    else
        document()->clearUndoRedoStacks();
}

void ExactTextBox::forgetUndoneFits() {
    // A new edit drops what could be redone.
    const int steps = document()->availableUndoSteps();
    fitSteps_.erase(std::remove_if(fitSteps_.begin(), fitSteps_.end(),
                                   [steps](int step) { return step > steps; }),
                    fitSteps_.end());
}

bool ExactTextBox::fitIsNextToUndo() const {
    return std::find(fitSteps_.begin(), fitSteps_.end(), document()->availableUndoSteps()) !=
           fitSteps_.end();
}

void ExactTextBox::undoEdit() {
    undoing_ = true;
    while (document()->isUndoAvailable()) {
        const bool fit = fitIsNextToUndo();
        undo();
        if (!fit) break;
    }
    undoing_ = false;
}

void ExactTextBox::redoEdit() {
    undoing_ = true;
    std::optional<QTextCursor> edited;  // where the edit left the cursor
    while (document()->isRedoAvailable()) {
        redo();
        if (fitIsNextToUndo()) continue;  // a move of a break goes with the edit next to it
        if (edited) {
            undo();  // the edit after this one
            break;
        }
        edited = textCursor();
    }
    if (edited) setTextCursor(*edited);
    undoing_ = false;
}

void ExactTextBox::fitVisibleBreaks() {
    if (cutting_ ||
        std::find(lineEnds_.begin(), lineEnds_.end(), LineEnd::Display) == lineEnds_.end())
        return;
    cutting_ = true;
    const bool undoable = document()->isUndoAvailable();
    QTextCursor edit(document());
    bool moved = false;
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > viewport()->height()) break;
        if (!isDisplayBreakAfter(block.blockNumber())) continue;
        const std::optional<int> rowStart = misplacedLastRow(block);
        if (!rowStart) continue;
        if (!moved) edit.beginEditBlock();
        moved = true;
        removeDisplayBreakAt(edit, block.position() + block.length() - 1);
        if (*rowStart > 0) insertDisplayBreakAt(edit, block.position() + *rowStart);
    }
    if (moved) endFit(edit, undoable);
    blockCount_ = document()->blockCount();
    cutting_ = false;
}

void ExactTextBox::contextMenuEvent(QContextMenuEvent* event) {
    // The menu's Undo and Redo act as the keys do.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    for (QAction* action : menu->actions()) {
        const bool undoing = action->objectName() == QLatin1String("edit-undo");
        if (!undoing && action->objectName() != QLatin1String("edit-redo")) continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, undoing] {
            if (undoing)
                undoEdit();
            else
                redoEdit();
            fitVisibleBreaks();
        });
    }
    menu->exec(event->globalPos());
}

void ExactTextBox::scrollContentsBy(int dx, int dy) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    fitVisibleBreaks();
}

void ExactTextBox::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitVisibleBreaks();
}

void ExactTextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitVisibleBreaks();
}

void ExactTextBox::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    fitVisibleBreaks();
}

void ExactTextBox::keyPressEvent(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    editedFirst_ = editedLast_ = -1;
    // Keys that delete next to a break that stands for nothing act on the characters beyond it.
    if (!cursor.hasSelection()) {
        const bool back =
            event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord);
        const bool forward =
            event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord);
        if (back && position > 1 && isDisplayBreakAt(position - 1)) {
            cursor.setPosition(position - 1);
            setTextCursor(cursor);
        } else if (forward && isDisplayBreakAt(position) &&
                   position + 1 < document()->characterCount() - 1) {
            cursor.setPosition(position + 1);
            setTextCursor(cursor);
        }
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (event->matches(QKeySequence::Undo))
            undoEdit();
        else
            redoEdit();
        fitVisibleBreaks();
        return;
    }
    forgetUndoneFits();
    QPlainTextEdit::keyPressEvent(event);
    if (editedFirst_ >= 0) recut(editedFirst_, editedLast_);
    fitVisibleBreaks();
    // A key that moved the cursor only across such a break moves it on as far again.
    const int moved = textCursor().position();
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        std::abs(moved - position) == 1 && isDisplayBreakAt(std::min(moved, position)))
        QPlainTextEdit::keyPressEvent(event);
}

std::u16string ExactTextBox::newLineEnd() const {
    return std::u16string(Spelling(newLine_));
}

void ExactTextBox::onContentsChange(int position, int charsRemoved, int charsAdded) {
    if (settingText_ || cutting_) return;
    const int newCount = document()->blockCount();
    {
        const int firstBlock = document()->findBlock(position).blockNumber();
        const int lastBlock =
            document()
                ->findBlock(std::min(position + charsAdded, document()->characterCount() - 1))
                .blockNumber();
        editedFirst_ = editedFirst_ < 0 ? firstBlock : std::min(editedFirst_, firstBlock);
        editedLast_ = std::max(editedLast_, lastBlock);
    }
    // Paragraph breaks in the added text; the removed ones follow from the change in count.
    int added = 0;
    if (charsAdded > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(std::min(position + charsAdded, document()->characterCount() - 1),
                           QTextCursor::KeepAnchor);
        added = static_cast<int>(cursor.selectedText().count(QChar::ParagraphSeparator));
    }
    int removed = added - (newCount - blockCount_);
    (void)charsRemoved;
    blockCount_ = newCount;
    const std::size_t first = std::min(
        static_cast<std::size_t>(document()->findBlock(position).blockNumber()), lineEnds_.size());
    removed = std::clamp(removed, 0, static_cast<int>(lineEnds_.size() - first));
    const std::vector<LineEnd> removedEnds(
        lineEnds_.begin() + static_cast<std::ptrdiff_t>(first),
        lineEnds_.begin() + static_cast<std::ptrdiff_t>(first) + removed);
    lineEnds_.erase(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                    lineEnds_.begin() + static_cast<std::ptrdiff_t>(first) + removed);
    if (added > 0 && insertedTaken_ + static_cast<std::size_t>(added) <= insertedBreaks_.size()) {
        // The document may take pasted text in several changes, each with its own breaks.
        const auto from = insertedBreaks_.begin() + static_cast<std::ptrdiff_t>(insertedTaken_);
        const auto to = from + added;
        insertedTaken_ += static_cast<std::size_t>(added);
        // A box without a line end of its own takes the first one pasted into it.
        auto isLineEnd = [](LineEnd end) {
            return end == LineEnd::CrLf || end == LineEnd::Cr || end == LineEnd::Lf;
        };
        if (std::none_of(lineEnds_.begin(), lineEnds_.end(), isLineEnd)) {
            const auto pasted = std::find_if(from, to, isLineEnd);
            if (pasted != to) newLine_ = *pasted;
        }
        lineEnds_.insert(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first), from, to);
        if (insertedTaken_ == insertedBreaks_.size()) insertedBreaks_.clear();
    } else if (undoing_) {
        // Undo and redo bring back breaks with their marks; the other line ends come back in the
        // order they went.
        auto reused = std::find_if(removedEnds.begin(), removedEnds.end(),
                                   [](LineEnd end) { return end != LineEnd::Display; });
        QTextBlock block = document()->findBlockByNumber(static_cast<int>(first) + 1);
        std::vector<LineEnd> ends;
        for (int k = 0; k < added; ++k, block = block.next()) {
            if (block.blockFormat().hasProperty(kContinuesLine)) {
                ends.push_back(LineEnd::Display);
            } else {
                ends.push_back(reused != removedEnds.end() ? *reused : newLine_);
                if (reused != removedEnds.end())
                    reused = std::find_if(reused + 1, removedEnds.end(),
                                          [](LineEnd end) { return end != LineEnd::Display; });
            }
        }
        lineEnds_.insert(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first), ends.begin(),
                         ends.end());
    } else {
        lineEnds_.insert(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                         static_cast<std::size_t>(added), newLine_);
    }
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
}

}  // namespace tessaline
