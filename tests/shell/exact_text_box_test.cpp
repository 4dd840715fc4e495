#include "shell/ui/exact_text_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

#include "shell/ui/qt_text.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

TEST(ExactTextBox, GivesBackExactlyWhatWasPutIn) {
    const std::u16string texts[] = {
        u"",
        u"one line",
        u"crlf\r\nlf\nlone cr\rend",
        u"\r\n\r\n\n\r\r\n",
        std::u16string(u"nul\0inside", 10),
        u"separators \u2028 and \u2029 and \uFDD0 \uFDD1",
        u"trailing line end\r\n",
        u"Pok\u00E9mon becomes Pokemon \r\n\tand \u00D6land becomes Oland",
        u"surrogates \U0001F600 and a lone half \xD800 and U+FFFF \uFFFF and nbsp \u00A0",
    };
    ExactTextBox box;
    for (const auto& text : texts) {
        box.setText(text);
        EXPECT_EQ(box.text(), text) << Utf8FromUtf16(text);
        EXPECT_EQ(box.isEmpty(), text.empty());
    }
}

TEST(ExactTextBox, ANewLineTakesTheLineEndTheBoxAlreadyUses) {
    ExactTextBox box;
    box.show();
    struct Case {
        std::u16string text;
        std::u16string lineEnd;
    } cases[] = {{u"ab", u"\r\n"}, {u"a\nb", u"\n"}, {u"a\rb", u"\r"}, {u"a\r\nb\nc", u"\r\n"}};
    for (const Case& c : cases) {
        box.setText(c.text);
        box.moveCursor(QTextCursor::End);
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClicks(&box, QStringLiteral("z"));
        EXPECT_EQ(box.text(), c.text + c.lineEnd + u"z") << Utf8FromUtf16(c.text);
    }
}

TEST(ExactTextBox, EditsAcrossLinesKeepTheOtherLineEnds) {
    ExactTextBox box;
    box.show();
    box.setText(u"a\rb\nc\r\nd");
    // Join the second and third lines: the LF between them goes, the others stay.
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(3);  // "a", break, "b", then the break after b
    cursor.deleteChar();
    box.setTextCursor(cursor);
    EXPECT_EQ(box.text(), u"a\rbc\r\nd");

    // Replace a selection spanning two breaks with typed text.
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);  // "a", break, "bc", break
    box.setTextCursor(cursor);
    QTest::keyClicks(&box, QStringLiteral("X"));
    EXPECT_EQ(box.text(), u"Xd");

    // Pasted lines keep their own line ends in a box that uses another.
    box.setText(u"start\nend");
    box.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("p1\r\np2"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), u"start\nendp1\r\np2");
    box.undo();
    EXPECT_EQ(box.text(), u"start\nend");
}

TEST(ExactTextBox, PastedAndDroppedTextKeepsItsOwnLineEnds) {
    ExactTextBox box;
    box.show();
    struct Case {
        std::u16string before, pasted, after;
    } cases[] = {
        {u"", u"a\nb\nc", u"a\nb\nc"},
        {u"", u"lone\rcr\r", u"lone\rcr\r"},
        {u"x\r\ny", u"1\n2\r3\r\n4", u"x\r\ny1\n2\r3\r\n4"},
        {u"", u"mixed\r\n\n\r\u2029end", u"mixed\r\n\n\r\u2029end"},
    };
    for (const Case& c : cases) {
        box.setText(c.before);
        box.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(ToQString(c.pasted));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.text(), c.after) << Utf8FromUtf16(c.pasted);

        box.setText(c.before);
        QMimeData dropped;
        dropped.setText(ToQString(c.pasted));
        const QPoint at = box.viewport()->rect().bottomRight() - QPoint(4, 4);
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &drop);
        EXPECT_EQ(box.text(), c.after) << "dropped " << Utf8FromUtf16(c.pasted);
    }
    // A new line typed afterwards takes the line end the pasted text brought.
    box.setText(u"");
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.text(), u"a\nb\n");
}

}  // namespace
}  // namespace tessaline

namespace tessaline {
namespace {

// A line of words of the given length, without a line end.
std::u16string Words(std::size_t length) {
    std::u16string words;
    for (int k = 0; words.size() < length; ++k)
        words += u"word" + Ascii16(std::to_string(k)) + u" ";
    words.resize(length);
    return words;
}

TEST(ExactTextBox, ALongLineIsOneParagraphWrappedAtTheBoxEdge) {
    ExactTextBox box;
    box.resize(520, 148);
    box.show();
    const std::u16string line = Words(60000);
    box.setText(line + u"\r\nnext");
    QApplication::processEvents();
    ASSERT_EQ(box.document()->blockCount(), 2);
    // Every row but the last is filled to the edge, less at most one word.
    const QTextLayout* layout = box.document()->firstBlock().layout();
    const qreal width = box.viewport()->width();
    const qreal word = box.fontMetrics().horizontalAdvance(QStringLiteral("word99999 "));
    ASSERT_GT(layout->lineCount(), 100);
    for (int k = 0; k + 1 < layout->lineCount(); ++k)
        EXPECT_GT(layout->lineAt(k).naturalTextWidth(), width - word - 12) << "row " << k;

    // Backspace in the middle of the line removes one character, as anywhere else.
    box.moveCursor(QTextCursor::Start);
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(4097);
    box.setTextCursor(cursor);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), line.substr(0, 4096) + line.substr(4097) + u"\r\nnext");
}

// Where each row of the box's one line starts, counted in characters of that line, across the
// pieces it is shown in.
std::vector<int> ShownRowStarts(ExactTextBox& box) {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(box.document()->documentLayout());
    std::vector<int> starts;
    int offset = 0;
    for (QTextBlock block = box.document()->firstBlock(); block.isValid(); block = block.next()) {
        layout->ensureBlockLayout(block);
        for (int k = 0; k < block.layout()->lineCount(); ++k)
            starts.push_back(offset + block.layout()->lineAt(k).textStart());
        offset += static_cast<int>(block.text().size());
    }
    return starts;
}

// Where each row starts when the whole line is one paragraph of the box's width.
std::vector<int> WholeLineRowStarts(const ExactTextBox& box, const std::u16string& line) {
    QTextLayout layout(ToQString(line), box.document()->defaultFont());
    layout.setTextOption(box.document()->defaultTextOption());
    const qreal width = box.viewport()->width() - 2 * box.document()->documentMargin();
    std::vector<int> starts;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        starts.push_back(row.textStart());
    }
    layout.endLayout();
    return starts;
}

// Equal texts, or where they part (long texts are not worth printing whole).
::testing::AssertionResult SameText(const std::u16string& got, const std::u16string& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    const auto parted = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    const std::size_t at = static_cast<std::size_t>(parted.first - got.begin());
    const std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::AssertionFailure()
           << "texts of " << got.size() << " and " << wanted.size() << " characters part at " << at
           << ": \"" << Utf8FromUtf16(got.substr(from, 40)) << "\" and \""
           << Utf8FromUtf16(wanted.substr(from, 40)) << "\"";
}

// Equal row starts, or the first that differs.
::testing::AssertionResult SameRows(const std::vector<int>& got, const std::vector<int>& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    const auto parted = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    const auto at = parted.first - got.begin();
    return ::testing::AssertionFailure()
           << got.size() << " and " << wanted.size() << " rows; row " << at << " starts at "
           << (parted.first != got.end() ? *parted.first : -1) << " and "
           << (parted.second != wanted.end() ? *parted.second : -1);
}

class LongLine : public ::testing::Test {
protected:
    void SetUp() override {
        box.resize(520, 640);
        box.show();
        QApplication::processEvents();
    }
    // Document position of the start of the second piece of the line, brought into view.
    int secondPiece() {
        putCursor(box.document()->firstBlock().next().position());
        QApplication::processEvents();
        return box.document()->firstBlock().next().position();
    }
    // Scrolls from the top to the bottom a page at a time, as a reader would.
    void readThrough() {
        QScrollBar* bar = box.verticalScrollBar();
        bar->setValue(0);
        QApplication::processEvents();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
        }
    }
    void putCursor(int position) {
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(position);
        box.setTextCursor(cursor);
    }
    ExactTextBox box;
};

TEST_F(LongLine, PiecesShowExactlyTheRowsOfTheWholeLine) {
    for (const std::u16string& line : {Words(100000), std::u16string(100000, u'x')}) {
        box.setText(line);
        ASSERT_GE(box.document()->blockCount(), 2);
        readThrough();
        EXPECT_TRUE(SameRows(ShownRowStarts(box), WholeLineRowStarts(box, line)));
        EXPECT_TRUE(SameText(box.text(), line));
    }
    // After edits near and at a break the rows are still those of the whole line.
    box.setText(Words(100000));
    putCursor(secondPiece());
    QTest::keyClicks(&box, QStringLiteral("a longer word "));
    putCursor(secondPiece() + 3);
    for (int k = 0; k < 30; ++k)
        QTest::keyClick(&box, Qt::Key_Backspace);
    readThrough();
    EXPECT_TRUE(SameRows(ShownRowStarts(box), WholeLineRowStarts(box, box.text())));
    // So is text pasted into it that makes a piece far too long.
    QApplication::clipboard()->setText(ToQString(Words(70000)));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    readThrough();
    EXPECT_TRUE(SameRows(ShownRowStarts(box), WholeLineRowStarts(box, box.text())));
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.length(), 65536 + 1);
    // And after the rows change width.
    box.resize(400, 1200);
    QFont font = box.font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    box.setFont(font);
    readThrough();
    EXPECT_TRUE(SameRows(ShownRowStarts(box), WholeLineRowStarts(box, box.text())));
}

TEST_F(LongLine, EveryEditingKeyActsOnCharactersAtABreakAsInOneParagraph) {
    const std::u16string line = Words(70000);
    // The same keys in a box that holds the line as one paragraph.
    QPlainTextEdit reference;
    reference.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } keys[] = {{Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
                {Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace"},
                {Qt::Key_Delete, Qt::NoModifier, "Delete"},
                {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete"},
                {Qt::Key_X, Qt::NoModifier, "typing"},
                {Qt::Key_Left, Qt::NoModifier, "Left then typing"},
                {Qt::Key_Right, Qt::NoModifier, "Right then typing"},
                {Qt::Key_Left, Qt::ControlModifier, "Ctrl+Left then typing"},
                {Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right then typing"}};
    for (const Key& key : keys) {
        // Either side of the break, and a character before and after it.
        for (int offset : {-2, -1, 0, 1}) {
            box.setText(line);
            const int position = secondPiece() + offset;
            const int inText = position - (offset >= 0 ? 1 : 0);
            putCursor(position);
            reference.setPlainText(ToQString(line));
            QTextCursor cursor = reference.textCursor();
            cursor.setPosition(inText);
            reference.setTextCursor(cursor);
            for (QWidget* target :
                 {static_cast<QWidget*>(&box), static_cast<QWidget*>(&reference)}) {
                QTest::keyClick(target, key.key, key.modifiers);
                if (key.key == Qt::Key_Left || key.key == Qt::Key_Right)
                    QTest::keyClicks(target, QStringLiteral("Y"));
            }
            EXPECT_TRUE(SameText(box.text(), ToU16(reference.toPlainText())))
                << key.name << " at " << offset;
            // Undo gives the line back.
            QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(SameText(box.text(), line)) << key.name << " undone at " << offset;
        }
    }
}

TEST_F(LongLine, SelectionsAcrossABreakAreExact) {
    const std::u16string line = Words(70000);
    box.setText(line);
    const int start = secondPiece() - 1 - 5;  // five characters before the break
    putCursor(start);
    for (int k = 0; k < 10; ++k)
        QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    box.copy();
    EXPECT_EQ(ToU16(QApplication::clipboard()->text()), line.substr(start, 10));
    QTest::keyClicks(&box, QStringLiteral("Z"));
    EXPECT_TRUE(SameText(box.text(), line.substr(0, start) + u"Z" + line.substr(start + 10)));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameText(box.text(), line));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    const std::u16string replaced = line.substr(0, start) + u"Z" + line.substr(start + 10);
    EXPECT_TRUE(SameText(box.text(), replaced));
    // A second edit: undo and redo go one edit at a time.
    QTest::keyClick(&box, Qt::Key_Backspace, Qt::ControlModifier);
    const std::u16string twice = box.text();
    EXPECT_LT(twice.size(), replaced.size());
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameText(box.text(), replaced));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameText(box.text(), line));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(SameText(box.text(), replaced));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(SameText(box.text(), twice));
    // The context menu's Undo does as the key does.
    QTimer::singleShot(0, [] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("edit-undo")) action->trigger();
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                box.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(box.viewport(), &menuEvent);
    EXPECT_TRUE(SameText(box.text(), replaced));
}

TEST(ExactTextBox, ShowsAHugeLineInPiecesAndStillGivesItBackExactly) {
    const std::u16string words = Words(150000);
    const std::u16string solid(140000, u'x');
    const std::u16string text = words + u"\r\n" + solid + u"\nend";
    ExactTextBox box;
    box.show();
    box.setText(text);
    EXPECT_GE(box.document()->blockCount(), 3 + 3 + 1);  // pieces of 32,768 to 65,536
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.length(), 65536 + 1);
    EXPECT_EQ(box.text(), text);

    box.selectAll();
    box.copy();
    EXPECT_EQ(ToU16(QApplication::clipboard()->text()), text);

    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("!"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.text(), text + u"!\r\n");  // the box uses CR LF, its first line end
}

}  // namespace
}  // namespace tessaline
