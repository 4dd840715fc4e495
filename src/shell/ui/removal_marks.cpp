/*
 * Highlights, in a plain text box, each character that the chosen keep set lacks, and names that
 * character in a tooltip. Changes to the document, the scroll bars, the viewport's size or
 * visibility and the keep option all restart one zero-interval single-shot timer, so any number of
 * them within one pass of the event loop lead to a single refresh. refresh marks only the
 * characters in view, as extra selections of the box. With no keep option nothing is marked and no
 * tooltip is shown.
 */
#include "shell/ui/removal_marks.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

#include "shell/character_name.h"

namespace tessaline {

RemovalMarks::RemovalMarks(QPlainTextEdit* box, const CodePage& codePage)
    : QObject(box),
      box_(box),
      viewport_(box->viewport()),
      printableASCII_(PrintableASCIISet(codePage)),
      printableASCIIExtended_(PrintableASCIIExtendedSet(codePage)) {
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(0);
    connect(&refreshTimer_, &QTimer::timeout, this, &RemovalMarks::refresh);
    // Restarting the timer rather than refreshing at once folds a burst of changes into one
    // refresh.
    auto later = [this] { refreshTimer_.start(); };
    connect(box_->document(), &QTextDocument::contentsChanged, this, later);
    connect(box_->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(box_->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
    // Resize, show and tooltip events go to the viewport, not to the box itself.
    viewport_->installEventFilter(this);
}

void RemovalMarks::setKeepOption(std::optional<KeepOption> option) {
    if (!option)
        keep_ = nullptr;
    else
        keep_ = *option == KeepOption::PrintableASCII ? &printableASCII_ : &printableASCIIExtended_;
    refreshTimer_.start();
}

bool RemovalMarks::removes(int position) const {
    const QChar ch = box_->document()->characterAt(position);
    // A paragraph break is never counted as removed, and with no keep set nothing is.
    return keep_ && ch != QChar::ParagraphSeparator && !keep_->contains(ch.unicode());
}

void RemovalMarks::refresh() {
    QList<QTextEdit::ExtraSelection> marks;
    if (keep_ && !box_->document()->isEmpty()) {
        const QRect area = box_->viewport()->rect();
        QTextDocument* document = box_->document();
        // The range is widened by one character at each end so that characters cut off at the
        // edges are still marked, then clamped to the document's first position and to its last
        // one, before the final paragraph break.
        const int first = std::max(0, box_->cursorForPosition(area.topLeft()).position() - 1);
        const int last = std::min(document->characterCount() - 1,
                                  box_->cursorForPosition(area.bottomRight()).position() + 1);
        QTextCursor visible(document);
        visible.setPosition(first);
        visible.setPosition(last, QTextCursor::KeepAnchor);
        const QString text = visible.selectedText();  // block breaks read as U+2029
        QTextCharFormat format;
        format.setBackground(Colour());
        auto marked = [&](qsizetype i) {
            return text[i] != QChar::ParagraphSeparator && !keep_->contains(text[i].unicode());
        };
        // Consecutive marked characters share one selection: in "aXYb" with X and Y not kept, one
        // mark covers first + 1 to first + 3. Setting i to end skips a character already known to
        // be kept, or past the end.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!marked(i)) continue;
            qsizetype end = i + 1;
            while (end < text.size() && marked(end))
                ++end;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(document);
            mark.cursor.setPosition(first + static_cast<int>(i));
            mark.cursor.setPosition(first + static_cast<int>(end), QTextCursor::KeepAnchor);
            mark.format = format;
            marks.append(mark);
            i = end;
        }
    }
    // Replaces every earlier mark; an empty list clears them all.
    box_->setExtraSelections(marks);
}

// Returns the position of the character under a point, or -1 when the point lies over no
// character.
int RemovalMarks::characterAt(QPoint point) const {
    QTextDocument* document = box_->document();
    const int position = box_->cursorForPosition(point).position();
    auto rectBefore = [&](int at) {
        QTextCursor cursor(document);
        cursor.setPosition(at);
        return box_->cursorRect(cursor);
    };
    // cursorForPosition gives the nearest gap between characters, so the character under the point
    // can be either the one after that gap or the one before it.
    for (int candidate : {position, position - 1}) {
        // Only real characters count, not the paragraph break that ends the document.
        if (candidate < 0 || candidate >= document->characterCount() - 1) continue;
        const QRect left = rectBefore(candidate);
        const QRect next = rectBefore(candidate + 1);
        // The last character of a wrapped line ends where its own width ends.
        const int right = next.top() == left.top()
                              ? next.left()
                              : left.left() + box_->fontMetrics().horizontalAdvance(
                                                  document->characterAt(candidate));
        if (point.y() >= left.top() && point.y() <= left.bottom() && point.x() >= left.left() &&
            point.x() < right)
            return candidate;
    }
    return -1;
}

char32_t RemovalMarks::codePointAt(int position) const {
    const QTextDocument* document = box_->document();
    const QChar ch = document->characterAt(position);
    // Either half of a surrogate pair gives the whole code point; a surrogate without its partner
    // is returned on its own.
    if (ch.isHighSurrogate()) {
        const QChar low = document->characterAt(position + 1);
        if (low.isLowSurrogate()) return QChar::surrogateToUcs4(ch, low);
    } else if (ch.isLowSurrogate() && position > 0) {
        const QChar high = document->characterAt(position - 1);
        if (high.isHighSurrogate()) return QChar::surrogateToUcs4(high, ch);
    }
    return ch.unicode();
}

bool RemovalMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_) {
        // Both change which characters are in view.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            refreshTimer_.start();
        } else if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int position = characterAt(help->pos());
            // Over a kept character, or over no character, any tooltip showing is hidden instead.
            if (position >= 0 && removes(position)) {
                QToolTip::showText(help->globalPos(),
                                   QString::fromStdString(CodePointAndName(codePointAt(position))),
                                   box_->viewport());
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessaline
