/*
 * Tests the window dressing helpers: ApplySkin, ApplyButtonColours, ShortTitle, cursor loading,
 * the application icon and WindowPointer. SampleWindow builds a white window with one child of
 * each kind, so tests can see which controls take the button face background and which keep their
 * own palette. ApplySkin looks for x/o.cjs under the given folder. Without that file nothing
 * changes. With it, the plain controls are coloured first and the file's text then becomes the
 * window's style sheet, so a read failure throws Failure after the colours are already set.
 */
#include "shell/ui/dressing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "shell/failure.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/window_pointer.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::TempDir;

// A window with one control of each kind the dressing tells apart.
struct SampleWindow {
    // The white background lets a test tell an untouched window from one painted in the button
    // face colour.
    SampleWindow() {
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        // Qt parents own the children and delete them with the window. The radio button sits
        // inside the group box, so a nested control is covered as well.
        frame = new QGroupBox(&window);
        option = new QRadioButton(frame);
        check = new QCheckBox(&window);
        label = new QLabel(&window);
        text = new QPlainTextEdit(&window);
        button = new QPushButton(&window);
    }
    // Reads the Window role, the one the dressing changes.
    QColor background(QWidget* widget) const { return widget->palette().color(QPalette::Window); }

    QWidget window;
    QGroupBox* frame;
    QRadioButton* option;
    QCheckBox* check;
    QLabel* label;
    QPlainTextEdit* text;
    QPushButton* button;
};

TEST(ApplySkin, WithoutTheSkinFileTheWindowStaysWhite) {
    TempDir dir;
    SampleWindow sample;
    // The fresh folder has no x/o.cjs, so there is no skin.
    ApplySkin(&sample.window, dir.text());
    EXPECT_EQ(sample.background(&sample.window), QColor(Qt::white));
    EXPECT_TRUE(sample.window.styleSheet().isEmpty());
}

TEST(ApplySkin, WithTheSkinFileColoursThePlainControlsThenAppliesTheSkin) {
    TempDir dir;
    // write creates the x subfolder along with the file.
    dir.write("x/o.cjs", "QPushButton { border-radius: 4px; }");
    SampleWindow sample;
    // The text edit and button palettes are recorded beforehand to prove the dressing leaves them
    // alone.
    const QColor textBefore = sample.text->palette().color(QPalette::Base);
    const QColor buttonBefore = sample.button->palette().color(QPalette::Button);
    ApplySkin(&sample.window, dir.text());
    const QColor face = ButtonFaceColour();
    for (QWidget* painted :
         {&sample.window, static_cast<QWidget*>(sample.frame), static_cast<QWidget*>(sample.option),
          static_cast<QWidget*>(sample.check), static_cast<QWidget*>(sample.label)}) {
        EXPECT_EQ(sample.background(painted), face) << painted->metaObject()->className();
        // autoFillBackground must be on, or the palette colour would not be painted behind the
        // control.
        EXPECT_TRUE(painted->autoFillBackground());
    }
    EXPECT_EQ(sample.text->palette().color(QPalette::Base), textBefore);
    EXPECT_EQ(sample.button->palette().color(QPalette::Button), buttonBefore);
    EXPECT_FALSE(sample.text->autoFillBackground());
    EXPECT_FALSE(sample.button->autoFillBackground());
    // The style sheet is the file's text exactly as written.
    EXPECT_EQ(sample.window.styleSheet(), QStringLiteral("QPushButton { border-radius: 4px; }"));
}

TEST(ApplySkin, AnUnreadableSkinFailsAfterTheColours) {
    TempDir dir;
    // A folder at the skin path counts as no skin: no colours and no Failure.
    std::filesystem::create_directories(dir / "x/o.cjs/not-a-file");
    SampleWindow folderNotFile;
    ApplySkin(&folderNotFile.window, dir.text());  // a folder is no skin file: nothing happens
    EXPECT_EQ(folderNotFile.background(&folderNotFile.window), QColor(Qt::white));

    // Root can read a file with mode 0, so the locked case runs only for other users.
    if (::geteuid() != 0) {
        TempDir locked;
        ::chmod(locked.write("x/o.cjs", "QWidget {}").c_str(), 0);
        SampleWindow sample;
        EXPECT_THROW(ApplySkin(&sample.window, locked.text()), Failure);
        // The colours were applied before the failed read.
        EXPECT_EQ(sample.background(&sample.window), ButtonFaceColour());
    }
}

TEST(ApplyButtonColours, ColoursTheWindowWhetherOrNotThereIsASkin) {
    SampleWindow sample;
    ApplyButtonColours(&sample.window);
    EXPECT_EQ(sample.background(&sample.window), ButtonFaceColour());
    EXPECT_EQ(sample.background(sample.option), ButtonFaceColour());
    // ApplyButtonColours never touches the style sheet.
    EXPECT_TRUE(sample.window.styleSheet().isEmpty());
}

TEST(ShortTitle, DropsTheLastWordAndMoreWhileTooLong) {
    EXPECT_EQ(ShortTitle(u"Tessaline"), u"Tessaline");  // no blank: kept whole
    // Even a short title loses its last word when it has a blank.
    EXPECT_EQ(ShortTitle(u"Alpha Beta Gamma"), u"Alpha Beta");
    const std::u16string sixty = u"Remove every character that is not ASCII from your text files";
    ASSERT_GT(sixty.size(), 40u);
    // Words are dropped until the title fits 40 characters. Here four go, leaving exactly 40.
    EXPECT_EQ(ShortTitle(sixty), u"Remove every character that is not ASCII");
    // Once no blank is left, the single 50-character word stays even though it is too long.
    EXPECT_EQ(ShortTitle(std::u16string(50, u'x') + u" end"), std::u16string(50, u'x'));
}

TEST(Pointers, LoadTheShippedCursorAndIconWithTheirHotSpots) {
    // TESSALINE_ASSETS_DIR is a path string known at compile time.
    const std::u16string assets = Utf16FromUtf8(TESSALINE_ASSETS_DIR);
    const QCursor hand = LoadPointerFile(assets + u"/HAND-M.CUR");
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(hand.hotSpot(), QPoint(12, 1));
    const QCursor drag = LoadPointerFile(assets + u"/drag.ico");
    EXPECT_EQ(drag.hotSpot(), QPoint(16, 16));

    TempDir dir;
    dir.write("bogus.cur", "not a cursor at all");
    // Content that is not a cursor and a file that does not exist both throw Failure.
    EXPECT_THROW(LoadPointerFile(dir.text("bogus.cur")), Failure);
    EXPECT_THROW(LoadPointerFile(dir.text("missing.cur")), Failure);
}

TEST(ApplicationIcon, HasEverySize) {
    const QList<QSize> sizes = ApplicationIcon().availableSizes();
    for (int size : {32, 48, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(WindowPointer, HoverRulesLeaveTheBusyPointerAlone) {
    QWidget window;
    WindowPointer pointer(&window);
    // Hovering a button switches to the Custom kind. With no picture set yet, the window shows a
    // plain arrow.
    pointer.overButton();
    EXPECT_EQ(pointer.kind(), WindowPointer::Kind::Custom);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);  // no picture: a plain arrow
    pointer.overBackground();
    EXPECT_EQ(pointer.kind(), WindowPointer::Kind::Default);

    // Busy installs an application-wide override cursor with the wait shape.
    pointer.set(WindowPointer::Kind::Busy);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Hover changes are ignored while busy.
    pointer.overButton();
    pointer.overBackground();
    EXPECT_TRUE(pointer.isBusy());
    // Leaving Busy removes the override cursor again.
    pointer.set(WindowPointer::Kind::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once a picture is set, hovering a button shows it.
    pointer.setCustomPicture(QCursor(Qt::PointingHandCursor));
    pointer.overButton();
    EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace tessaline
