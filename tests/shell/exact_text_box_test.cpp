#include "shell/ui/exact_text_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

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

TEST(ExactTextBox, AVeryLongLineIsShownInPiecesThatEditLikeOneLine) {
    // A line past 65,536 characters is broken after its first blank there.
    const std::u16string head = std::u16string(65535, u'a') + u" ";
    const std::u16string text = head + u"bbbbbbbbbb";
    ExactTextBox box;
    box.show();
    box.setText(text);
    ASSERT_EQ(box.document()->blockCount(), 2);
    EXPECT_EQ(box.text(), text);
    box.selectAll();
    box.copy();
    EXPECT_EQ(ToU16(QApplication::clipboard()->text()), text);

    // From the end, ten steps left reach the start of the second piece; Backspace there removes
    // the blank before it.
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    for (int k = 0; k < 10; ++k)
        QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), std::u16string(65535, u'a') + u"bbbbbbbbbb");
    // One step left passes one character; Delete removes the next one, across the piece break.
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.text(), std::u16string(65534, u'a') + u"bbbbbbbbbb");
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.text(), std::u16string(65534, u'a') + u"bbbbbbbbb");
    // One step right passes one character too.
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClicks(&box, QStringLiteral("X"));
    EXPECT_EQ(box.text(), std::u16string(65534, u'a') + u"bXbbbbbbbb");
    // Shift and an arrow select one character across the break.
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
    box.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a"));
}

TEST(ExactTextBox, ShowsAHugeLineInPiecesAndStillGivesItBackExactly) {
    const std::u16string words = Words(150000);
    const std::u16string solid(140000, u'x');
    const std::u16string text = words + u"\r\n" + solid + u"\nend";
    ExactTextBox box;
    box.show();
    box.setText(text);
    EXPECT_EQ(box.document()->blockCount(), 3 + 2 + 1);
    EXPECT_LT(box.document()->firstBlock().length(), 2 * 65536 + 2);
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
