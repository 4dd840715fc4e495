#include "shell/ui/exact_text_box.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    }
    return u"\r\n";
}

void ExactTextBox::setText(const std::u16string& text) {
    // The same characters break a paragraph here as in Qt's own text insertion.
    lineEnds_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case u'\r':
                if (i + 1 < text.size() && text[i + 1] == u'\n') {
                    lineEnds_.push_back(LineEnd::CrLf);
                    ++i;
                } else {
                    lineEnds_.push_back(LineEnd::Cr);
                }
                break;
            case u'\n':
                lineEnds_.push_back(LineEnd::Lf);
                break;
            case u'\u2029':
                lineEnds_.push_back(LineEnd::ParagraphSeparator);
                break;
            case u'\uFDD0':
                lineEnds_.push_back(LineEnd::FrameStart);
                break;
            case u'\uFDD1':
                lineEnds_.push_back(LineEnd::FrameEnd);
                break;
            default:
                break;
        }
    }
    newLine_ = LineEnd::CrLf;
    for (LineEnd end : lineEnds_) {
        if (end == LineEnd::CrLf || end == LineEnd::Cr || end == LineEnd::Lf) {
            newLine_ = end;
            break;
        }
    }
    settingText_ = true;
    setPlainText(ToQString(text));
    settingText_ = false;
    blockCount_ = document()->blockCount();
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
}

std::u16string ExactTextBox::text() const {
    const QString raw = document()->toRawText();
    std::u16string text;
    text.reserve(static_cast<std::size_t>(raw.size()) + lineEnds_.size());
    const char16_t* data = reinterpret_cast<const char16_t*>(raw.utf16());
    std::size_t start = 0;
    std::size_t breakIndex = 0;
    const std::size_t size = static_cast<std::size_t>(raw.size());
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
    lineEnds_.insert(lineEnds_.begin() + static_cast<std::ptrdiff_t>(first),
                     static_cast<std::size_t>(added), newLine_);
    lineEnds_.resize(static_cast<std::size_t>(blockCount_ - 1), newLine_);
}

}  // namespace tessaline
