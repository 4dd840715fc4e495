#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <optional>

#include "filter/codepage.h"
#include "filter/sieve.h"

class QPlainTextEdit;

namespace tessaline {

// Marks, in a text box, every character that the chosen keep option will remove, and names the
// marked character under the pointer in a tool tip ("U+00E9 LATIN SMALL LETTER E WITH ACUTE").
//
// Only the visible part of the document is marked (as extra selections, which leave the text,
// its undo history and its layout alone), so a text of many megabytes is marked as fast as a
// short one and typing stays immediate. The marks follow document positions: every edit, scroll
// or resize marks the visible part again once pending events have been handled.
class RemovalMarks : public QObject {
    Q_OBJECT
public:
    RemovalMarks(QPlainTextEdit* box, const CodePage& codePage);

    // The option whose removals are marked; none marks nothing.
    void setKeepOption(std::optional<KeepOption> option);

    // The background of a marked character.
    static QColor Colour() { return QColor(0xFF, 0xC8, 0x57); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool removes(int position) const;
    // The document position of the character drawn at a viewport point, or -1.
    int characterAt(QPoint point) const;
    char32_t codePointAt(int position) const;
    void refresh();

    QPlainTextEdit* box_;
    QWidget* viewport_;  // compared as is: it sends events while the box is being destroyed
    CharacterSet printableASCII_;
    CharacterSet printableASCIIExtended_;
    const CharacterSet* keep_ = nullptr;
    QTimer refreshTimer_;
};

}  // namespace tessaline
