#include "shell/ui/exact_text_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>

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

    // Pasting lines adds breaks with the box's line end.
    box.setText(u"start\nend");
    box.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("p1\r\np2"));
    box.paste();
    EXPECT_EQ(box.text(), u"start\nendp1\np2");
    box.undo();
    EXPECT_EQ(box.text(), u"start\nend");
}

}  // namespace
}  // namespace tessaline

namespace tessaline {
namespace {

TEST(ExactTextBox, ShowsAVeryLongLineInPiecesAndStillGivesItBackExactly) {
    std::u16string words;
    for (int k = 0; words.size() < 50000; ++k)
        words += u"word" + Ascii16(std::to_string(k)) + u" ";
    const std::u16string solid(30000, u'x');
    const std::u16string text = words + u"\r\n" + solid + u"\nend";
    ExactTextBox box;
    box.show();
    box.setText(text);
    EXPECT_GT(box.document()->blockCount(), 15);
    EXPECT_LT(box.document()->firstBlock().length(), 2 * 4096 + 2);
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
