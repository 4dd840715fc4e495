/*
 * Exercises the batch window Form2 on a WindowTest fixture, which provides context, settings,
 * services and a scratch folder dir. It checks layout, painting, accessibility, tab order, stored
 * settings, the add-files dialog, drops and folder walks, list editing, drag reordering, sample
 * loading and the hover pointer. Each test opens a fresh form through open(), which constructs it
 * on the fixture's context and then calls Form_Load. Fake services queue dialog answers and record
 * every message and dialog shown. Results are read back through services.messages, settings and
 * the list's items.
 */
#include "batch/form2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "shell/helpers.h"
#include "shell/ui/dressing.h"
#include "shell/ui/qt_text.h"
#include "shell/web_addresses.h"
#include "support/as_nobody.h"
#include "support/window_fixture.h"

namespace tessaline {
namespace {

using testing::TempDir;
using testing::WindowTest;
namespace fs = std::filesystem;

class Form2Test : public WindowTest {
protected:
    // Calls ResetProgramEndingForTests after every test, so the next test does not start with what
    // it clears.
    ~Form2Test() override { ResetProgramEndingForTests(); }

    // Form_Load runs right after construction, as every test expects. It reads the stored settings
    // and fills the output folder.
    std::unique_ptr<Form2> open() {
        auto form = std::make_unique<Form2>(context);
        form->Form_Load();
        return form;
    }
    std::vector<std::u16string> items(Form2& form) { return form.list().items(); }
    // Builds mime data that carries local-file URLs, as a file manager's drop does. The caller
    // owns the result and passes .get() to the handlers.
    static std::unique_ptr<QMimeData> Files(const std::vector<fs::path>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
        data->setUrls(urls);
        return data;
    }
    // Gives the UTF-16 text of a path under the scratch folder, the form in which the list stores
    // its items.
    std::u16string path(const std::string& name) const { return dir.text(name); }
};

TEST_F(Form2Test, LaysOutEveryControlAsDesigned) {
    auto form = open();
    // Form_Load fills Text1 with the output folder, so it is cleared for its caption to compare as
    // empty.
    form->Text1()->clear();
    // Each row lists a control's name, caption, left, top, width, height and the container it sits
    // in.
    testing::ExpectLayout(
        *form,
        {
            {"ListView1", "", 120, 120, 7800, 2535, "Form2"},
            {"PushButton1", "Add File(s)", 120, 2750, 3840, 405, "Form2"},
            {"PushButton4", "Add All File(s) In Folder", 4080, 2750, 3840, 405, "Form2"},
            {"PushButton6", "Clear List", 120, 3260, 3840, 405, "Form2"},
            {"PushButton7", "Load Sample/Example Files", 4080, 3260, 3840, 405, "Form2"},
            {"Frame1", "Keep Options", 120, 3720, 7800, 1095, "Form2"},
            {"Option1", "Keep ASCII printable characters only", 240, 300, 3840, 255, "Frame1"},
            {"Option2", "Keep ASCII printable characters only and Extended ASCII characters", 240,
             650, 6735, 255, "Frame1"},
            {"PushButton3", "?", 6480, 600, 480, 345, "Frame1"},
            {"Frame3", "Save Results To This Folder", 120, 4890, 7800, 810, "Form2"},
            {"Text1", "", 240, 300, 6495, 345, "Frame3"},
            {"PushButton9", "...", 6840, 300, 720, 345, "Frame3"},
            {"PushButton2", "Start Removing", 120, 5820, 7800, 405, "Form2"},
            {"ProgressBar1", "Progress Bar", 120, 6340, 7800, 405, "Form2"},
        });
    EXPECT_EQ(form->size(), QSize(536, 453));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->ListView1()->toolTip(), ToQString(kListToolTip));
    EXPECT_EQ(form->ListView1()->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Text File(s)"));
    EXPECT_EQ(form->ListView1()->header()->sectionSize(0), 467);
    EXPECT_EQ(form->ProgressBar1()->minimum(), 0);
    EXPECT_EQ(form->ProgressBar1()->maximum(), 100);
    EXPECT_EQ(form->palette().color(QPalette::Window), ButtonFaceColour());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaline"));
}

TEST_F(Form2Test, TheProgressBarIsPaintedWhiteOnTheGreyWindow) {
    // Whatever the desktop's colour for the inside of entry fields.
    const QPalette desktop = QApplication::palette();
    QPalette tinted = desktop;
    tinted.setColor(QPalette::Base, QColor(0xe8, 0xf0, 0xe8));
    QApplication::setPalette(tinted);
    auto form = open();
    form->show();
    const QImage bar = form->ProgressBar1()->grab().toImage();
    // Inside the bar's border, left of its caption.
    int notWhite = 0;
    // Only x from 4 to 59 and a 4-pixel inset are checked, which stays inside the border and left
    // of the bar's caption.
    for (int y = 4; y < bar.height() - 4; ++y)
        for (int x = 4; x < 60; ++x)
            notWhite += bar.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_EQ(notWhite, 0);
    // The window's corner must not be white, so only the bar is painted white.
    EXPECT_NE(form->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
    QApplication::setPalette(desktop);
}

TEST_F(Form2Test, EveryControlHasAnAccessibleNameOfItsOwn) {
    auto form = open();
    form->show();
    testing::ExpectDistinctAccessibleNames(*form);
}

TEST_F(Form2Test, TabVisitsTheControlsInTheDesignedOrder) {
    auto form = open();
    // Ten steps from ListView1 come back to it. Option2 is never visited because, in an exclusive
    // radio group, Qt gives tab focus only to the checked button, here Option1.
    EXPECT_EQ(testing::TabVisits(form->ListView1(), 10),
              (std::vector<std::string>{"PushButton1", "PushButton4", "PushButton2", "PushButton6",
                                        "PushButton7", "Text1", "PushButton9", "Option1",
                                        "PushButton3", "ListView1"}));
}

TEST_F(Form2Test, LoadsTheOutputFolderAndOptionsAndStoresEveryChange) {
    auto first = open();
    EXPECT_EQ(first->Text1()->text(), QStringLiteral("/home/user/Desktop/"));
    EXPECT_TRUE(first->Option1()->isChecked());
    // Form_Load's own change to Text1 already writes the setting.
    EXPECT_EQ(settings.read(keys::kText1), u"/home/user/Desktop/");  // the load's change stores it
    first->Text1()->clear();
    // Each keystroke is stored at once, so the setting reads "/o" without any save step.
    QTest::keyClicks(first->Text1(), QStringLiteral("/o"));
    EXPECT_EQ(settings.read(keys::kText1), u"/o");
    first->Option2()->click();
    // The options are stored as the strings "True" and "False", one key per button.
    EXPECT_EQ(settings.read(keys::kOption1), u"False");
    EXPECT_EQ(settings.read(keys::kOption2), u"True");

    auto second = open();
    EXPECT_EQ(second->Text1()->text(), QStringLiteral("/o"));
    EXPECT_TRUE(second->Option2()->isChecked());
    EXPECT_TRUE(services.messages.empty());
}

// With no desktop folder, Text1 stays empty. The stored "nonsense" option value gives a second
// report, after the first, in the order Form_Load meets them.
TEST_F(Form2Test, WithoutADesktopTheOutputFolderStaysEmpty) {
    services.desktop.clear();
    settings.write(keys::kText1, u"/stored/");
    settings.write(keys::kOption1, u"nonsense");
    auto form = open();
    EXPECT_TRUE(form->Text1()->text().isEmpty());
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text,
              Report(u"Invalid procedure call or argument", u"Form2.Form_Load", 114));
    EXPECT_EQ(services.messages[1].text, Report(u"Type mismatch", u"Form2.Form_Load", 116));
}

TEST_F(Form2Test, AddFilesTakesOneOrSeveralFromTheDialog) {
    auto form = open();
    const std::u16string nul(1, u'\0');
    // Each click takes the next answer. The empty answer adds nothing. A single path is added as
    // it is. A NUL-separated answer names a folder first, then files joined to it, so "/" with
    // "one.txt" gives "/one.txt". The repeated "/data/one.txt" is added again, making seven items.
    services.fileAnswers = {u"", u"/data/one.txt",
                            u"/" + nul + u"one.txt" + nul + u"two.txt" + nul + u"three.txt",
                            u"/data/in" + nul + u"a.txt" + nul + u"b.txt", u"/data/one.txt"};
    for (int k = 0; k < 5; ++k)
        form->PushButton1_Click();
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/data/one.txt", u"/one.txt", u"/two.txt",
                                                         u"/three.txt", u"/data/in/a.txt",
                                                         u"/data/in/b.txt", u"/data/one.txt"}));
    const FileDialogState& shown = services.openDialogs.back();
    EXPECT_EQ(shown.title, u"Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(shown.filter, u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(shown.flags, 2621953u);

    // The next dialog fails as if its buffer were too small. The form shows its advice with no
    // icon and leaves the seven items as they were.
    services.dialogFailure = kFileDialogBufferTooSmall;
    form->PushButton1_Click();
    EXPECT_EQ(
        services.messages.back().text,
        u"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    EXPECT_EQ(services.messages.back().icon, MessageIcon::None);
    EXPECT_EQ(form->list().count(), 7u);
}

TEST_F(Form2Test, DropsAddFilesAsDroppedAndWalkFolders) {
    dir.write("loose/~temp.txt", "");
    dir.write("F/a.txt", "");
    dir.write("F/~skip.txt", "");
    dir.write("F/.hidden.txt", "");                           // exactly hidden + archive
    ::chmod(dir.write("F/.readonly.txt", "").c_str(), 0444);  // hidden + archive + read-only
    dir.write("F/\u03A9.txt", "");  // a name Windows-1252 cannot hold: listed all the same
    dir.write("F/sub/b.doc", "");
    dir.write("G/c.txt", "");
    // A link back up the tree. Each file appears once in the expected list, so the walk does not
    // follow it round.
    fs::create_directory_symlink("..", dir / "F/sub/loop");
    auto form = open();
    auto data = Files({dir / "loose/~temp.txt", dir / "F", dir / "G"});
    ASSERT_TRUE(form->acceptsDrag(data.get()));
    form->ListView1_Drop(data.get());
    std::vector<std::u16string> listed = items(*form);
    // Only items 1 and 2, the two files the walk may return in either order, are sorted.
    std::sort(listed.begin() + 1, listed.begin() + 3);
    // The loose dropped "~temp.txt" is kept, while "~skip.txt" and ".hidden.txt" inside a folder
    // are left out; "b.doc" is listed although it is not .txt.
    EXPECT_EQ(listed, (std::vector<std::u16string>{path("loose/~temp.txt"), path("F/.readonly.txt"),
                                                   path("F/a.txt"), path("F/\u03A9.txt"),
                                                   path("F/sub/b.doc"), path("G/c.txt")}));
    form->ListView1_Drop(Files({dir / "G"}).get());
    EXPECT_EQ(form->list().count(), 7u);  // dropped again, listed again

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    // Neither plain text nor a web URL is a local file, so neither drag is accepted.
    EXPECT_FALSE(form->acceptsDrag(&text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    EXPECT_FALSE(form->acceptsDrag(&web));
}

TEST_F(Form2Test, AnUnreadableDroppedFolderIsLeftOutSilently) {
    testing::AsNobody nobody([](const fs::path& root) {
        TempDir::put(root / "F/a.txt", "");
        TempDir::put(root / "F/locked/b.txt", "");
        TempDir::put(root / "F/open/c.txt", "");
        ::chmod((root / "F/locked").c_str(), 0);
    });
    // When AsNobody cannot run here, the test ends without checking anything.
    if (!nobody.runsHere()) return;
    const fs::path& root = nobody.folder();
    auto form = open();
    form->ListView1_Drop(Files({root / "F"}).get());
    EXPECT_EQ(items(*form),
              (std::vector<std::u16string>{Utf16FromUtf8((root / "F/a.txt").string()),
                                           Utf16FromUtf8((root / "F/open/c.txt").string())}));
    // The locked folder's file is missing, and no message says so.
    EXPECT_TRUE(services.messages.empty());
    ::chmod((root / "F/locked").c_str(), 0700);
}

TEST_F(Form2Test, RemovesTheSelectedItemUnlessBusy) {
    auto form = open();
    form->list().addMany({u"/x", u"/y", u"/z"});
    form->ListView1_KeyDown(Qt::Key_Delete);  // nothing selected: nothing happens
    EXPECT_EQ(form->list().count(), 3u);
    form->selectRow(1);
    // Only the Delete key removes. Any other key leaves the list alone.
    form->ListView1_KeyDown(Qt::Key_A);
    EXPECT_EQ(form->list().count(), 3u);
    // A real key event through QTest must reach the same Delete handling as the direct call.
    QTest::keyClick(form->ListView1(), Qt::Key_Delete);
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/x", u"/z"}));
    form->selectRow(0);
    // While the pointer shows Busy, neither a double click nor Clear List changes the list.
    form->pointer().set(WindowPointer::Kind::Busy);
    form->ListView1_DblClick();
    form->PushButton6_Click();
    EXPECT_EQ(form->list().count(), 2u);
    form->pointer().set(WindowPointer::Kind::Default);
    // With the pointer back to normal, a double click removes the selected row 0, "/x", leaving
    // "/z".
    form->ListView1_DblClick();
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/z"}));
    form->PushButton6_Click();
    EXPECT_EQ(form->list().count(), 0u);
}

TEST_F(Form2Test, DraggingAnItemMovesItOnePlaceAtATime) {
    auto form = open();
    form->show();
    // The duplicate "/Z" exists for the equal-text check at the end.
    form->list().addMany({u"/X", u"/Y", u"/Z", u"/Z"});
    auto centre = [&](int row) {
        return form->ListView1()->visualRect(form->list().index(row)).center();
    };
    form->ListView1_ItemClick(0);
    form->ListView1_MouseDown();
    // Each move onto a row's centre exchanges the dragged item with that row, moving it one place.
    // The selection follows it to row 2.
    form->ListView1_MouseMove(centre(1));
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/Y", u"/X", u"/Z", u"/Z"}));
    form->ListView1_MouseMove(centre(2));
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/Y", u"/Z", u"/X", u"/Z"}));
    EXPECT_EQ(form->selectedRow(), 2);
    form->ListView1_MouseUp();
    form->ListView1_MouseMove(centre(3));  // button released: nothing moves
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/Y", u"/Z", u"/X", u"/Z"}));

    form->ListView1_ItemClick(1);  // "/Z" over the other "/Z": equal texts are never exchanged
    form->ListView1_MouseDown();
    form->ListView1_MouseMove(centre(3));
    EXPECT_EQ(items(*form), (std::vector<std::u16string>{u"/Y", u"/Z", u"/X", u"/Z"}));
    form->ListView1_MouseUp();
}

TEST_F(Form2Test, ClickingAnItemShowsTheDragPointerUntilRelease) {
    auto form = open();
    form->list().addMany({u"/X", u"/Y"});
    QWidget* viewport = form->ListView1()->viewport();
    form->ListView1_ItemClick(0);
    // Without drag.ico the click keeps a plain arrow, and MouseUp then still works.
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);  // no drag.ico: a plain arrow
    form->ListView1_MouseUp();
    install("drag.ico", "drag.ico");
    form->ListView1_ItemClick(0);
    EXPECT_EQ(viewport->cursor().shape(), Qt::BitmapCursor);
    // The pointer from drag.ico takes its hot spot at (16, 16).
    EXPECT_EQ(viewport->cursor().hotSpot(), QPoint(16, 16));
    form->ListView1_MouseUp();
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Form2Test, DraggingNearTheListsEdgeScrollsIt) {
    auto form = open();
    form->show();
    std::vector<std::u16string> many;
    for (int k = 0; k < 60; ++k)
        many.push_back(u"/file" + Utf16FromUtf8(std::to_string(k)));
    form->list().addMany(many);
    QTreeView* view = form->ListView1();
    // Lets the view lay out its 60 rows before indexAt and visualRect are used.
    QApplication::processEvents();
    // Moving onto the row at the list's bottom edge brings the one below it into view.
    const QPoint bottom(10, view->viewport()->height() - 2);
    const int lastVisible = view->indexAt(bottom).row();
    ASSERT_GT(lastVisible, 0);
    // Dragging starts from the row just above that last row, so the move onto the edge row both
    // exchanges the items and scrolls.
    form->ListView1_ItemClick(lastVisible - 1);
    form->ListView1_MouseDown();
    form->ListView1_MouseMove(bottom);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    form->ListView1_MouseUp();
}

TEST_F(Form2Test, LoadsTheSampleFilesOnce) {
    dir.write("app/Samples/one.txt", "1");
    // The snapshot setting holds "|"-separated paths, scrambled in Windows-1252. Of these,
    // "/no/such.txt" does not exist and is not listed.
    settings.write(keys::kSnapshot, Scramble(path("app/Samples/one.txt") + u"|/no/such.txt",
                                             CodePage::windows1252()));
    auto form = open();
    form->PushButton7_Click();
    // The second click must add nothing more, so one item remains. The last message asks about
    // opening the sample folder.
    form->PushButton7_Click();
    EXPECT_EQ(items(*form), std::vector<std::u16string>{path("app/Samples/one.txt")});
    EXPECT_EQ(services.messages.back().text, kOpenSampleFolderQuestion);
}

TEST_F(Form2Test, HoverShowsTheHandOverButtonsOnly) {
    install("HAND-M.CUR", "HAND-M.CUR");
    auto form = open();
    // Installing HAND-M.CUR gives the window a custom pointer picture.
    EXPECT_TRUE(form->pointer().hasCustomPicture());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form->button(9), &enter);
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Custom);
    // A frame is not a button, so entering it sets the pointer back to the default.
    QApplication::sendEvent(form->findChild<QGroupBox*>(QStringLiteral("Frame3")), &enter);
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
}

}  // namespace
}  // namespace tessaline
