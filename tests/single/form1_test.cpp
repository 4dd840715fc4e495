/*
 * Tests Form1, the window that strips unwanted characters from one text, on the WindowTest
 * fixture's context of fake services, settings and code page. Each test builds a Form1, drives it
 * either by calling its click handlers directly or by sending real Qt mouse, key, enter and help
 * events, and then checks the widgets, the calls recorded by FakeServices and the stored settings.
 * Form1Test::open() runs Form_Load so start-up effects are already in place. The layout and
 * tab-order tests build the form without loading it. RemovalMarksTest adds pixel and tool tip
 * probes of Text1's viewport, which check the marks on characters the chosen option would remove.
 */
#include "single/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "shell/helpers.h"
#include "shell/ui/dressing.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/removal_marks.h"
#include "shell/web_addresses.h"
#include "support/window_fixture.h"

namespace tessaline {
namespace {

using testing::TempDir;
using testing::WindowTest;

class Form1Test : public WindowTest {
protected:
    // Builds a form whose batch-window callback counts into batchWindowOpened, then runs
    // Form_Load, so stored options, the pointer and any start-up messages are applied before the
    // test acts.
    std::unique_ptr<Form1> open() {
        auto form = std::make_unique<Form1>(context, [this] { ++batchWindowOpened; });
        form->Form_Load();
        return form;
    }
    // Only valid once at least one message was recorded: back() on the empty vector is undefined.
    const testing::FakeServices::Message& lastMessage() const { return services.messages.back(); }

    // Counts calls of the callback that open() gives Form1; PushButton10 is expected to raise it
    // to one.
    int batchWindowOpened = 0;
};

// Each row gives a control's name, caption, left, top, width, height and parent. The coordinates
// run past 7800 while the window is 536 pixels wide, so they are in the layout's own units, not
// pixels.
TEST_F(Form1Test, LaysOutEveryControlAsDesigned) {
    Form1 form(context, [] {});
    testing::ExpectLayout(
        form,
        {
            {"PushButton10", "Remove Non-Ascii From Multiple Text Files >", 120, 120, 7800, 405,
             "Form1"},
            {"Text1", "", 120, 650, 7800, 2220, "Form1"},
            {"PushButton4", "Load Text From Text File", 120, 2970, 3840, 405, "Form1"},
            {"PushButton9", "Help", 4080, 2970, 3840, 405, "Form1"},
            {"PushButton1", "Clear Text", 120, 3480, 3840, 405, "Form1"},
            {"PushButton8", "Load Sample/Example Data", 4080, 3480, 3840, 405, "Form1"},
            {"Frame1", "Keep Options", 120, 3930, 7800, 1095, "Form1"},
            {"Option1", "Keep ASCII printable characters only", 240, 300, 3840, 255, "Frame1"},
            {"Option2", "Keep ASCII printable characters and Extended ASCII characters", 240, 650,
             6135, 255, "Frame1"},
            {"PushButton11", "?", 6480, 600, 480, 345, "Frame1"},
            {"PushButton2", "Start Conversion", 120, 5160, 7800, 405, "Form1"},
            {"Text2", "", 120, 5690, 7800, 2220, "Form1"},
            {"PushButton6", "Save Results As Text File", 120, 8010, 3840, 405, "Form1"},
            {"PushButton3", "Print Results", 4080, 8010, 3840, 405, "Form1"},
            {"PushButton7", "Copy Results To Clipboard", 120, 8520, 3840, 405, "Form1"},
            {"PushButton5", "Clear Results", 4080, 8520, 3840, 405, "Form1"},
        });
    EXPECT_EQ(form.size(), QSize(536, 603));
    // Equal minimum and maximum sizes pin the window, so together with the missing maximize hint
    // it cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Option1 is checked on a bare construction already, before any Form_Load.
    EXPECT_TRUE(form.Option1()->isChecked());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
}

// The pixels of a widget's grab, over the given area of it, that are not pure white.
int NonWhitePixels(QWidget* widget, QRect area) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    // Both bounds are inclusive, matching QRect's right() and bottom(), so a QRect(1, 1, 6, 6)
    // visits 36 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) != QColor(Qt::white);
    return count;
}

TEST_F(Form1Test, WithoutTheSkinTheWindowFrameAndOptionButtonsArePaintedWhite) {
    auto form = open();
    form->show();
    // Beside each option's caption, and inside the frame away from its border and controls.
    for (QRadioButton* option : {form->Option1(), form->Option2()}) {
        // Sampling starts 24 pixels past the caption's text width, which leaves room for the
        // indicator drawn before the caption. Only the empty strip to the right of the caption is
        // checked.
        const int captionEnd = option->fontMetrics().horizontalAdvance(option->text()) + 24;
        EXPECT_EQ(NonWhitePixels(
                      option, QRect(captionEnd, 0, option->width() - captionEnd, option->height())),
                  0)
            << option->objectName().toStdString();
    }
    auto* frame = form->findChild<QGroupBox*>(QStringLiteral("Frame1"));
    // Button 11 ends lowest in the frame (600 + 345 design units, below Option2's 650 + 255), so
    // two pixels under it no control is drawn. The 4-pixel inset keeps the frame border out.
    const int belowOptions = form->button(11)->geometry().bottom() + 2;
    EXPECT_EQ(NonWhitePixels(frame, QRect(4, belowOptions, frame->width() - 8,
                                          frame->height() - belowOptions - 4)),
              0);
    // A 6 by 6 patch one pixel in from the form's corner samples the bare window background.
    EXPECT_EQ(NonWhitePixels(form.get(), QRect(1, 1, 6, 6)), 0);
}

TEST_F(Form1Test, EveryControlHasAnAccessibleNameOfItsOwn) {
    auto form = open();
    form->show();
    testing::ExpectDistinctAccessibleNames(*form);
}

TEST_F(Form1Test, TabVisitsTheControlsInTheDesignedOrder) {
    Form1 form(context, [] {});
    // Fourteen Tabs from Text1 come back to Text1, so the order wraps. Only Option1 appears
    // because Qt gives an exclusive radio group one tab stop, at its checked button.
    EXPECT_EQ(testing::TabVisits(form.Text1(), 14),
              (std::vector<std::string>{"Text2", "PushButton6", "PushButton3", "PushButton5",
                                        "PushButton7", "PushButton4", "PushButton1", "PushButton2",
                                        "PushButton9", "PushButton8", "PushButton10", "Option1",
                                        "PushButton11", "Text1"}));
}

TEST_F(Form1Test, StartsUpWithTheStoredOptionTitleAndPointer) {
    // With the hand pointer file installed, Form_Load can load a custom picture. The first-start
    // test below shows there is none without it.
    install("HAND-M.CUR", "HAND-M.CUR");
    // The options are stored as the strings "False" and "True", and Form_Load reads both keys.
    settings.write(keys::kOption1, u"False");
    settings.write(keys::kOption2, u"True");
    auto form = open();
    EXPECT_FALSE(form->Option1()->isChecked());
    EXPECT_TRUE(form->Option2()->isChecked());
    EXPECT_TRUE(form->pointer().hasCustomPicture());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaline"));
    // The program-wide ApplicationTitle is checked as well as the window title, so loading sets
    // both.
    EXPECT_EQ(ApplicationTitle(), u"Tessaline");
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(services.openedUrls.empty());
}

TEST_F(Form1Test, AFirstStartChoosesOption1AndHasNoHandWithoutItsFile) {
    auto form = open();
    EXPECT_TRUE(form->Option1()->isChecked());
    EXPECT_FALSE(form->Option2()->isChecked());
    EXPECT_FALSE(form->pointer().hasCustomPicture());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(Form1Test, ABadStoredOptionIsReportedAndStartUpGoesOn) {
    // Neither value is "True" or "False". Form_Load shows exactly one Type mismatch report and
    // still finishes, leaving Option2 checked.
    settings.write(keys::kOption1, u"maybe");
    settings.write(keys::kOption2, u"-1");
    auto form = open();
    ASSERT_EQ(services.messages.size(), 1u);
    // Report builds the expected text from a description, a procedure name and a number; the test
    // compares only its output.
    EXPECT_EQ(services.messages[0].text, Report(u"Type mismatch", u"Form1.Form_Load", 128));
    EXPECT_EQ(services.messages[0].title, u"Application Error");
    EXPECT_TRUE(form->Option2()->isChecked());
}

TEST_F(Form1Test, OpensTheHomePageWhenTheDrawIsSeven) {
    // With the fixture's draw at 7, Form_Load opens kHomePage. The form from this first open() is
    // destroyed at the end of the statement.
    draw = 7;
    open();
    EXPECT_EQ(services.openedUrls, std::vector<std::u16string>{std::u16string(kHomePage)});
    EXPECT_TRUE(services.messages.empty());

    // A desktop that cannot open it: reported as a start-up step, and start-up goes on.
    services.urlsOpen = false;
    // Now openUrl answers false. Form_Load shows one File not found report and still sets the
    // title and the option.
    auto form = open();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, Report(u"File not found", u"Form1.Form_Load", 108));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaline"));
    EXPECT_TRUE(form->Option1()->isChecked());

    // The ASCII code table says nothing when it cannot be opened.
    form->PushButton11_Click();
    EXPECT_EQ(services.messages.size(), 1u);
}

TEST_F(Form1Test, AnOptionClickStoresBothKeysForTheNextStart) {
    {
        auto form = open();
        form->Option2()->click();
        // One click writes both keys, so storage never holds the old choice beside the new one.
        EXPECT_EQ(settings.read(keys::kOption1), u"False");
        EXPECT_EQ(settings.read(keys::kOption2), u"True");
    }
    // The first form is gone at the block's end, so this Form_Load must read Option2 back from
    // settings.
    auto restarted = open();
    EXPECT_TRUE(restarted->Option2()->isChecked());
    restarted->Option1()->click();
    EXPECT_EQ(settings.read(keys::kOption1), u"True");
    EXPECT_EQ(settings.read(keys::kOption2), u"False");
}

TEST_F(Form1Test, StartConversionFiltersWithTheChosenOptionAndCodePage) {
    // The fields are the code page to convert with, whether Option2 (extended) is chosen, Text1's
    // input and Text2's expected result.
    struct Case {
        int codePage;
        bool extended;
        std::u16string input;
        std::u16string result;
    } cases[] = {
        {1252, false, std::u16string(kSampleText),
         u"Pokmon becomes Pokemon \r\nand land becomes Oland"},
        {1252, true, std::u16string(kSampleText),
         u"Pok\u00E9mon becomes Pokemon \r\nand \u00D6land becomes Oland"},
        {1253, false, std::u16string(kSampleText),
         u"Pokmon becomes Pokemon \r\nand land becomes Oland"},
        {1253, true, std::u16string(kSampleText),
         u"Pokmon becomes Pokemon \r\nand land becomes Oland"},
        {1253, true, u"\u03A9 x\u20AC", u"\u03A9 x\u20AC"},
        {1252, true, u"\t\t", u""},
        {1252, false, u"  \r\n", u"  \r\n"},
    };
    // Traced cases: under 1252 with Option2 the é and Ö are kept, but under 1253 they are dropped
    // while Ω and € stay. Two tabs become empty under either option. Option1 keeps spaces and
    // \r\n.
    for (const Case& c : cases) {
        // The code page comes from dereferencing find()'s result, so every codePage listed must be
        // one the program knows.
        AppContext paged{services,        settings,         *CodePage::find(c.codePage),
                         dir.text("app"), [] { return 1; }, EncodingPolicy{}};
        Form1 form(paged, [] {});
        form.Form_Load();
        (c.extended ? form.Option2() : form.Option1())->setChecked(true);
        form.Text1()->setText(c.input);
        form.PushButton2_Click();
        EXPECT_EQ(form.Text2()->text(), c.result) << c.codePage << " " << Utf8FromUtf16(c.input);
        // The conversion writes only Text2; Text1 keeps its input unchanged.
        EXPECT_EQ(form.Text1()->text(), c.input);
        EXPECT_EQ(lastMessage().text, u"Done.");
        EXPECT_EQ(lastMessage().title, u"Tessaline");
        EXPECT_EQ(lastMessage().icon, MessageIcon::None);
        // After each conversion the pointer is back to Default.
        EXPECT_EQ(form.pointer().kind(), WindowPointer::Kind::Default);
    }
}

TEST_F(Form1Test, StartConversionWithoutInputOrWithoutAnOption) {
    // Text1 is empty after loading, so the handler only shows the reminder and leaves the previous
    // Text2 result in place.
    auto form = open();
    form->Text2()->setText(u"old result");
    form->PushButton2_Click();
    EXPECT_EQ(lastMessage().text, u"You forgot to load text to convert.");
    EXPECT_EQ(form->Text2()->text(), u"old result");
}

TEST_F(Form1Test, WithNeitherOptionStoredStartConversionLeavesTheResultAlone) {
    // Only a settings file edited by hand holds neither choice.
    settings.write(keys::kOption1, u"False");
    settings.write(keys::kOption2, u"False");
    auto form = open();
    form->show();
    EXPECT_FALSE(form->Option1()->isChecked());
    EXPECT_FALSE(form->Option2()->isChecked());
    form->Text1()->setText(u"t\u00E9xt");
    form->Text2()->setText(u"old result");
    // The real mouse click goes through the button's signal rather than calling the handler. With
    // no option checked, Text2 keeps its text, yet Done. is still shown.
    QTest::mouseClick(form->button(2), Qt::LeftButton);
    EXPECT_EQ(form->Text2()->text(), u"old result");
    EXPECT_EQ(lastMessage().text, u"Done.");

    // A click chooses one; the pair stays exclusive.
    QTest::mouseClick(form->Option2(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(form->Option1(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(form->Option1()->isChecked());
    EXPECT_FALSE(form->Option2()->isChecked());
    QTest::mouseClick(form->button(2), Qt::LeftButton);
    EXPECT_EQ(form->Text2()->text(), u"txt");
}

TEST_F(Form1Test, ClearAndSampleCommands) {
    auto form = open();
    // PushButton1 clears Text1 and PushButton5 clears Text2. Clearing the already empty Text1 a
    // second time shows no message.
    form->PushButton8_Click();
    EXPECT_EQ(form->Text1()->text(), kSampleText);
    form->Text2()->setText(u"result");
    form->PushButton1_Click();
    form->PushButton5_Click();
    form->PushButton1_Click();
    EXPECT_TRUE(form->Text1()->isEmpty());
    EXPECT_TRUE(form->Text2()->isEmpty());
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(Form1Test, LoadTextFromTextFile) {
    auto form = open();
    // 65537 bytes with a byte above 0x7F at 65535 and a newline last, so the text runs past 65536.
    // The expected Text1 is these bytes decoded as Windows-1252.
    std::string bytes(65537, 'a');
    bytes[65535] = '\xE9';
    bytes[65536] = '\n';
    dir.write("in.txt", bytes);
    dir.write("empty.txt", "");

    form->Text1()->setText(u"kept");
    // fileAnswers is still empty, so FakeServices answers an empty name, which the form takes as a
    // cancel.
    form->PushButton4_Click();  // cancelled
    EXPECT_EQ(form->Text1()->text(), u"kept");
    ASSERT_EQ(services.openDialogs.size(), 1u);
    EXPECT_EQ(services.openDialogs[0].filter, u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");
    EXPECT_EQ(services.openDialogs[0].fileName, u"");

    // The next three loads use these answers in order: the large file, an empty file, then a file
    // that does not exist.
    services.fileAnswers = {dir.text("in.txt"), dir.text("empty.txt"), dir.text("missing.txt")};
    form->PushButton4_Click();
    EXPECT_EQ(form->Text1()->text(), CodePage::windows1252().decode(bytes));
    form->PushButton4_Click();
    // An empty file empties Text1 rather than keeping the earlier text.
    EXPECT_TRUE(form->Text1()->isEmpty());
    EXPECT_TRUE(services.messages.empty());

    // A file that cannot be read is reported, and the user's text stays.
    form->Text1()->setText(u"the user's own text");
    form->PushButton4_Click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text,
              Report(u"File not found", u"Form1.PushButton4_Click", 112));
    EXPECT_EQ(form->Text1()->text(), u"the user's own text");
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
}

TEST_F(Form1Test, ALoadAfterASaveReadsTheFirstOfSeveralChosenFiles) {
    auto form = open();
    dir.write("first.txt", "first file");
    dir.write("second.txt", "second file");
    // The save uses the same dialog state as loading and leaves the multi-select flag set.
    services.fileAnswers = {dir.text("saved.txt")};
    form->PushButton6_Click();
    // The save left the dialog allowing several files; the user picks two.
    services.fileAnswers = {dir.text("") + u'\0' + u"first.txt" + u'\0' + u"second.txt"};
    form->PushButton4_Click();
    EXPECT_EQ(services.openDialogs.back().flags & kDialogAllowMultiSelect, kDialogAllowMultiSelect);
    EXPECT_EQ(form->Text1()->text(), u"first file");
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(Form1Test, AUtf8FileShowsItsRealCharactersAndTheResultIsSavedAsUtf8OnAUtf8Locale) {
    // The Auto rule and the UTF-8 locale flag are set before open(), so the form starts with them.
    context.encoding = {EncodingRule::Auto, true};
    auto form = open();
    form->show();
    // utf8.txt starts with a byte order mark. paged.txt holds bytes that are not valid UTF-8, so
    // it must still load as code page text.
    dir.write("utf8.txt", "\xEF\xBB\xBFPok\u00E9mon \U0001F600 \u20AC\r\n\t\u03A9");
    dir.write("paged.txt", "Pok\xE9mon \x80");
    // Used in order by the first load, the save and the second load.
    services.fileAnswers = {dir.text("utf8.txt"), dir.text("saved.txt"), dir.text("paged.txt")};
    QTest::mouseClick(form->button(4), Qt::LeftButton);
    // The mark belongs to the file's encoding, not to its text.
    EXPECT_EQ(form->Text1()->text(), u"Pok\u00E9mon \U0001F600 \u20AC\r\n\t\u03A9");
    // toPlainText agrees with text() on the emoji, whose two UTF-16 code units are kept as one
    // character.
    EXPECT_TRUE(form->Text1()->toPlainText().startsWith(QStringLiteral("Pok\u00E9mon \U0001F600")));

    // The extended characters are the code page's, whatever the file's encoding.
    QTest::mouseClick(form->Option2(), Qt::LeftButton);
    QTest::mouseClick(form->button(2), Qt::LeftButton);
    // Option2 keeps é and €, the code page's characters, and drops the emoji, the tab and Ω. The
    // emoji's two surrounding spaces are left next to each other.
    EXPECT_EQ(form->Text2()->text(), u"Pok\u00E9mon  \u20AC\r\n");
    QTest::mouseClick(form->button(6), Qt::LeftButton);
    // The save appends \r\n to the result and writes UTF-8 bytes on a UTF-8 locale.
    EXPECT_EQ(TempDir::read(dir / "saved.txt"), "Pok\u00E9mon  \u20AC\r\n\r\n");

    // A Windows-1252 file still loads as code page text.
    QTest::mouseClick(form->button(4), Qt::LeftButton);
    EXPECT_EQ(form->Text1()->text(), u"Pok\u00E9mon \u20AC");
    for (const auto& message : services.messages)
        EXPECT_EQ(message.text, u"Done.");  // no error report on the way

    // Off a UTF-8 locale the result is saved as code page text.
    context.encoding.localeUtf8 = false;
    services.fileAnswers = {dir.text("saved.txt")};
    form->PushButton6_Click();
    EXPECT_EQ(TempDir::read(dir / "saved.txt"), "Pok\xE9mon  \x80\r\n\r\n");
}

// Text1's removal marks as the user meets them: painted backgrounds and hover tool tips.
class RemovalMarksTest : public Form1Test {
protected:
    // Showing and settling first gives the viewport a size and painted content before any grab or
    // hover.
    void SetUp() override {
        form = open();
        form->show();
        settle();
    }
    static void settle() {
        // Three passes let deferred layout and mark updates run, including work posted by an
        // earlier pass.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Where the character at a document position is drawn in Text1's viewport.
    QRect characterRect(int position) const {
        ExactTextBox* box = form->Text1();
        QTextCursor cursor(box->document());
        cursor.setPosition(position);
        const QRect before = box->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect after = box->cursorRect(cursor);
        // The cell spans from the cursor's left edge before the character to one pixel short of
        // its left edge after it, with the height of the first cursor rectangle.
        return QRect(QPoint(before.left(), before.top()),
                     QPoint(after.left() - 1, before.bottom()));
    }
    // Whether a good part of the character's cell is painted in the mark colour.
    bool painted(int position) const {
        const QRect rect = characterRect(position);
        const QImage image = form->Text1()->viewport()->grab().toImage();
        int marked = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                marked += image.pixelColor(x, y) == RemovalMarks::Colour();
        // More than a third of the cell must be mark colour; for a 10 by 18 cell that is over 60
        // pixels.
        return marked * 3 > rect.width() * rect.height();  // the glyph covers the rest
    }
    // The tool tip a hover over the character shows ("" for none).
    QString hover(int position) const {
        // A tip still showing is hidden and waited on for up to 2000 ms. If it stays, "stuck" is
        // returned, so the expectation fails with a telling value.
        if (QToolTip::isVisible()) {  // the last tip fades out first
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) return "stuck";
        }
        QWidget* viewport = form->Text1()->viewport();
        const QPoint point = characterRect(position).center();
        // A ToolTip help event at the cell's centre, carrying both local and global positions,
        // stands in for the user's hover pause.
        QHelpEvent event(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    std::unique_ptr<Form1> form;
};

TEST_F(RemovalMarksTest, MarksWhatTheChosenOptionRemovesAndNamesItOnHover) {
    QTest::mouseClick(form->button(8), Qt::LeftButton);  // Pok\u00E9mon ... \r\n\tand \u00D6land
    settle();
    // In the document \r\n is one block break. So the tab is at 25 and Ö at 30, one less than
    // their offsets in the string.
    const int e = 3, p = 0, tab = 25, o = 30;  // \r\n is one block break
    ASSERT_EQ(form->Text1()->document()->characterAt(o), QChar(u'\u00D6'));
    EXPECT_TRUE(painted(e));
    EXPECT_TRUE(painted(tab));
    EXPECT_TRUE(painted(o));
    EXPECT_FALSE(painted(p));
    EXPECT_EQ(hover(e), "U+00E9 LATIN SMALL LETTER E WITH ACUTE");
    // The tab has no character name, so its tip shows the control placeholder.
    EXPECT_EQ(hover(tab), "U+0009 <control-0009>");
    EXPECT_EQ(hover(o), "U+00D6 LATIN CAPITAL LETTER O WITH DIAERESIS");
    EXPECT_EQ(hover(p), "");

    // The extended option keeps the code page's characters: only the tab is left marked.
    QTest::mouseClick(form->Option2(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(form->Option2()->isChecked());
    settle();
    EXPECT_FALSE(painted(e));
    EXPECT_FALSE(painted(o));
    // The tab stays marked because Option2 removes it too, as the conversion cases show.
    EXPECT_TRUE(painted(tab));
    EXPECT_EQ(hover(e), "");

    QTest::mouseClick(form->Option1(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(painted(e));
}

TEST_F(RemovalMarksTest, FollowsTypingPastingAndClearing) {
    ExactTextBox* box = form->Text1();
    box->setFocus();
    // ÿ is typed third. It lies outside ASCII and is marked at position 2, while c at 3 is not.
    QTest::keyClicks(box, QString::fromUtf16(u"ab\u00FFc"));
    settle();
    ASSERT_EQ(box->text(), u"ab\u00FFc");
    EXPECT_TRUE(painted(2));
    EXPECT_FALSE(painted(3));
    EXPECT_EQ(hover(2), "U+00FF LATIN SMALL LETTER Y WITH DIAERESIS");

    // A character outside the BMP is two code units, both removed, named as one.
    QApplication::clipboard()->setText(QString::fromUtf16(u"\U0001F600x"));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    settle();
    ASSERT_EQ(box->text(), u"\U0001F600xab\u00FFc");
    EXPECT_EQ(hover(0), "U+1F600 GRINNING FACE");
    // Position 2 is now the pasted x, which is plain ASCII.
    EXPECT_FALSE(painted(2));
    EXPECT_TRUE(painted(5));  // \u00FF, moved on by the three pasted code units

    QTest::mouseClick(form->button(1), Qt::LeftButton);  // Clear Text
    settle();
    // The marks are expected as Text1's extra selections, and clearing the text must leave none.
    EXPECT_TRUE(box->extraSelections().isEmpty());
}

TEST_F(RemovalMarksTest, MarksWhatScrollsIntoViewInALongText) {
    std::string bytes;
    // 5000 lines make the text far taller than the box, so the dash is out of view until the
    // scroll bar is moved to its maximum.
    for (int line = 0; line < 5000; ++line)
        bytes += "plain line\r\n";
    bytes += "last \x97 line";  // an em dash in Windows-1252
    dir.write("long.txt", bytes);
    services.fileAnswers = {dir.text("long.txt")};
    QTest::mouseClick(form->button(4), Qt::LeftButton);
    settle();
    ExactTextBox* box = form->Text1();
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    settle();
    // characterCount() includes the closing paragraph separator, so minus one is the text length.
    // The dash sits 6 before that, ahead of " line".
    const int dash = box->document()->characterCount() - 1 - 6;
    ASSERT_EQ(box->document()->characterAt(dash), QChar(u'\u2014'));
    EXPECT_TRUE(painted(dash));
    // The space just before the dash stays unmarked, so marking is per character, not per line.
    EXPECT_FALSE(painted(dash - 1));
    EXPECT_EQ(hover(dash), "U+2014 EM DASH");
}

TEST_F(Form1Test, SaveResultsAsTextFile) {
    auto form = open();
    form->Text2()->setText(u"line one\r\nline \u20AC two");
    dir.write("existing.txt", "old content that is longer");
    // The answers, in order: an empty name as a cancel, an existing longer file, and a path whose
    // folder does not exist.
    services.fileAnswers = {u"", dir.text("existing.txt"), dir.text("no/such/folder/out.txt")};
    form->PushButton6_Click();  // cancelled
    EXPECT_EQ(TempDir::read(dir / "existing.txt"), "old content that is longer");
    form->PushButton6_Click();
    // The shorter result replaces all the old content. € is written as a code page byte and \r\n
    // is appended.
    EXPECT_EQ(TempDir::read(dir / "existing.txt"), "line one\r\nline \x80 two\r\n");
    ASSERT_EQ(services.saveDialogs.size(), 2u);
    EXPECT_EQ(services.saveDialogs[1].title, u"Save");
    EXPECT_EQ(services.saveDialogs[1].flags, 0x280201u);
    EXPECT_EQ(services.saveDialogs[1].filter, kTextFileFilter);

    form->PushButton6_Click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text,
              Report(u"Path not found", u"Form1.PushButton6_Click", 122));
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);

    // The dialog keeps what the save set: the next load shows the title "Save".
    form->PushButton4_Click();
    EXPECT_EQ(services.openDialogs.back().title, u"Save");

    form->Text2()->setText(u"");
    services.fileAnswers = {dir.text("empty-result.txt")};
    form->PushButton6_Click();
    // Even an empty result writes one line break.
    EXPECT_EQ(TempDir::read(dir / "empty-result.txt"), "\r\n");
}

TEST_F(Form1Test, PrintResults) {
    auto form = open();
    // With Text2 empty, nothing is sent and no document is ended.
    form->PushButton3_Click();  // nothing to print
    EXPECT_EQ(services.printedDocuments, 0);

    form->Text2()->setText(u"to paper");
    form->PushButton3_Click();
    // Printing appends \r\n to the text and ends exactly one document.
    EXPECT_EQ(services.printed, u"to paper\r\n");
    EXPECT_EQ(services.printedDocuments, 1);
    EXPECT_TRUE(services.messages.empty());

    services.hasPrinter = false;
    // Without a printer both printText and endPrintDocument throw. Two separate reports from the
    // handler are expected, and the pointer still ends at Default.
    form->PushButton3_Click();
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, Report(u"Printer error", u"Form1.PushButton3_Click", 110));
    EXPECT_EQ(services.messages[1].text, Report(u"Printer error", u"Form1.PushButton3_Click", 112));
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
}

TEST_F(Form1Test, CopyResultsToClipboard) {
    auto form = open();
    form->Text2()->setText(u"copied\r\ntext");
    // Each clear or set attempt uses up one failure. Three failures are outlasted by the handler's
    // retries, so the copy still succeeds and its message follows.
    services.clipboardFailures = 3;
    form->PushButton7_Click();
    EXPECT_EQ(services.clipboard, u"copied\r\ntext");
    EXPECT_EQ(lastMessage().text,
              u"Results have been copied to the clipboard.\r\rClick a text area where you normally "
              u"type and press Ctrl+V to paste the clipboard.");

    // A clipboard that stays busy: the failure is reported, and no message says it worked.
    services.clipboardFailures = 5000;
    // 5000 failures outlast the retries: only the failure report is added, giving two messages in
    // all and no second success message.
    form->PushButton7_Click();
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(lastMessage().text, Report(u"Can't open Clipboard", u"Form1.PushButton7_Click", 108));
}

TEST_F(Form1Test, HelpTableAndBatchWindow) {
    auto form = open();
    form->show();
    form->PushButton9_Click();
    EXPECT_EQ(lastMessage().text,
              u"Questions? Please contact Team Brindlecote at " + std::u16string(kContactPage));
    form->PushButton11_Click();
    EXPECT_EQ(services.openedUrls, std::vector<std::u16string>{std::u16string(kAsciiTablePage)});
    // The batch button calls the callback once and hides this form.
    form->PushButton10_Click();
    EXPECT_EQ(batchWindowOpened, 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Form1Test, ClosingTheWindowEndsTheProgram) {
    auto form = open();
    form->show();
    // ProgramEnding is a program-wide flag set by closing the window. ResetProgramEndingForTests
    // clears it so later tests start with it false.
    EXPECT_FALSE(ProgramEnding());
    form->close();
    EXPECT_TRUE(ProgramEnding());
    EXPECT_TRUE(services.messages.empty());
    ResetProgramEndingForTests();
}

TEST_F(Form1Test, HoverShowsTheHandOverButtonsButNeverWhileBusy) {
    install("HAND-M.CUR", "HAND-M.CUR");
    auto form = open();
    form->show();
    QEvent enter(QEvent::Enter);
    // An Enter event on a button switches to the custom hand; on Text1's viewport the pointer
    // returns to Default.
    QApplication::sendEvent(form->button(2), &enter);
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Custom);
    QApplication::sendEvent(form->Text1()->viewport(), &enter);
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
    // While the pointer is Busy, entering a button leaves it Busy. It is set back to Default
    // before the form is destroyed.
    form->pointer().set(WindowPointer::Kind::Busy);
    QApplication::sendEvent(form->button(2), &enter);
    EXPECT_TRUE(form->pointer().isBusy());
    form->pointer().set(WindowPointer::Kind::Default);
}

}  // namespace
}  // namespace tessaline
