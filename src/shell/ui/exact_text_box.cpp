#include "shell/ui/exact_text_box.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>

#include "shell/ui/qt_text.h"

namespace tessaline {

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

QString ExactTextBox::ForDocument(std::u16string_view text, std::vector<LineEnd>& breaks) {
    // The same characters break a paragraph here as in Qt's own text insertion; a line that runs
    // on too long gets a display-only break as well.
    breaks.clear();
    QString display;
    display.reserve(static_cast<qsizetype>(text.size()));
    std::size_t lineStart = 0;
    std::size_t copied = 0;
    auto lineEnd = [&](std::size_t at, std::size_t length, LineEnd kind) {
        breaks.push_back(kind);
        lineStart = at + length;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case u'\r':
                if (i + 1 < text.size() && text[i + 1] == u'\n') {
                    lineEnd(i, 2, LineEnd::CrLf);
                    ++i;
                } else {
                    lineEnd(i, 1, LineEnd::Cr);
                }
                continue;
            case u'\n':
                lineEnd(i, 1, LineEnd::Lf);
                continue;
            case u'\u2029':
                lineEnd(i, 1, LineEnd::ParagraphSeparator);
                continue;
            case u'\uFDD0':
                lineEnd(i, 1, LineEnd::FrameStart);
                continue;
            case u'\uFDD1':
                lineEnd(i, 1, LineEnd::FrameEnd);
                continue;
            default:
                break;
        }
        const std::size_t length = i + 1 - lineStart;
        if ((length >= kDisplayLine && text[i] == u' ') || length >= 2 * kDisplayLine) {
            // Show what came so far as its own paragraph; the break stands for nothing.
            display.append(ToQString(text.substr(copied, i + 1 - copied)));
            display.append(QChar(u'\n'));
            copied = i + 1;
            lineEnd(i + 1, 0, LineEnd::Display);
        }
    }
    display.append(ToQString(text.substr(copied)));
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
    settingText_ = false;
    blockCount_ = document()->blockCount();
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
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
    cursor.insertText(display);
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool ExactTextBox::isDisplayBreakAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const auto number = static_cast<std::size_t>(block.blockNumber());
    return block.isValid() && position == block.position() + block.length() - 1 &&
           number < lineEnds_.size() && lineEnds_[number] == LineEnd::Display;
}

void ExactTextBox::keyPressEvent(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    // Backspace and Delete next to a break that stands for nothing act on the character beyond.
    if (plain && !cursor.hasSelection()) {
        if (event->key() == Qt::Key_Backspace && position > 1 && isDisplayBreakAt(position - 1)) {
            cursor.setPosition(position - 1);
            cursor.deletePreviousChar();
            setTextCursor(cursor);
            return;
        }
        if (event->key() == Qt::Key_Delete && isDisplayBreakAt(position) &&
            position + 1 < document()->characterCount() - 1) {
            cursor.setPosition(position + 1);
            cursor.deleteChar();
            cursor.setPosition(position);
            setTextCursor(cursor);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    // An arrow key that only crossed such a break moves on by one character.
    const int moved = textCursor().position();
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        std::abs(moved - position) == 1 && isDisplayBreakAt(std::min(moved, position))) {
        QTextCursor further = textCursor();
        further.movePosition(
            moved > position ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
            event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                   : QTextCursor::MoveAnchor);
        setTextCursor(further);
    }
}

std::u16string ExactTextBox::newLineEnd() const {
    return std::u16string(Spelling(newLine_));
}

void ExactTextBox::onContentsChange(int position, int charsRemoved, int charsAdded) {
    if (settingText_) return;
    const int newCount = document()->blockCount();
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
    } else {
        lineEnds_.insert(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                         static_cast<std::size_t>(added), newLine_);
    }
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
}

}  // namespace tessaline
