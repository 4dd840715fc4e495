/*
 * Drives Form2's batch clean from end to end against real files in a temporary folder. The
 * BatchRun fixture opens a loaded Form2 whose output folder, Text1, points at dir/out with a
 * trailing slash. Each test lists files, presses Start Conversion (PushButton2_Click), then reads
 * back the outputs and the messages the fixture recorded. services.onPendingEvents runs at the
 * pending-event pass the run makes once for each file, so tests can sample the bar, click, or
 * close the window mid-run. Two desktop classes below use Qt's real services instead, so the
 * painted progress bar can be grabbed from the screen.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <functional>
#include <set>

#include "batch/clean_file.h"
#include "batch/form2.h"
#include "shell/ui/qt_platform_services.h"
#include "shell/ui/qt_text.h"
#include "shell/web_addresses.h"
#include "support/window_fixture.h"

namespace tessaline {
namespace {

using testing::TempDir;
using testing::WindowTest;
namespace fs = std::filesystem;

class BatchRun : public WindowTest {
protected:
    // Clears the program-ending state that a test such as the close test leaves set, so the next
    // test does not start already ending.
    ~BatchRun() override { ResetProgramEndingForTests(); }

    // Text1 is set after Form_Load, so the test's output folder replaces whatever the load put
    // there.
    std::unique_ptr<Form2> open() {
        auto form = std::make_unique<Form2>(context);
        form->Form_Load();
        fs::create_directories(dir / "out");
        form->Text1()->setText(ToQString(dir.text("out") + u"/"));
        return form;
    }
    std::u16string path(const std::string& name) const { return dir.text(name); }
    // Message texts only, without titles, in the order they were shown, so a whole run's reports
    // compare in one check.
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> shown;
        for (const auto& message : services.messages)
            shown.push_back(message.text);
        return shown;
    }
};

// The empty list is checked before the folder: even a missing folder gives "No files added.".
// After that, each bad folder (missing, empty text, a regular file) is refused before any file is
// touched, and the bar keeps its idle caption.
TEST_F(BatchRun, RefusesAnEmptyListOrAMissingFolder) {
    auto form = open();
    form->Text1()->setText(QStringLiteral("/no/such/folder/"));
    form->PushButton2_Click();
    EXPECT_EQ(services.messages.back().text, u"No files added.");
    EXPECT_EQ(services.messages.back().title, u"Tessaline");

    dir.write("in/a.txt", "a");
    form->list().add(path("in/a.txt"));
    dir.write("not-a-folder", "");
    for (const std::u16string& folder :
         {std::u16string(u"/no/such/folder/"), std::u16string(), path("not-a-folder")}) {
        form->Text1()->setText(ToQString(folder));
        form->PushButton2_Click();
        EXPECT_EQ(services.messages.back().text,
                  u"Folder does not exist. Please select another folder.");
    }
    EXPECT_EQ(form->ProgressBar1()->text(), QStringLiteral("Progress Bar"));
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
}

TEST_F(BatchRun, CleansEveryFileWithProgressAndDone) {
    dir.write("in/one.txt", "Pok\xE9mon\tone\r\n");
    dir.write("in/two.txt", "");
    dir.write("in/three.txt", "\x80 three");
    dir.write("out/two.txt", "old output to be emptied");
    auto form = open();
    form->list().addMany({path("in/one.txt"), path("in/two.txt"), path("in/three.txt")});
    std::vector<std::pair<double, QString>> progress;
    // Sampled at each pass, after the bar shows the file about to be cleaned: three files give
    // 100/3, 200/3 and 100. At the first pass the pointer must not be busy.
    services.onPendingEvents = [&] {
        progress.emplace_back(form->progressValue(), form->ProgressBar1()->format());
        EXPECT_FALSE(form->pointer().isBusy() && progress.size() == 1);
    };
    form->PushButton2_Click();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0].first, 100.0 / 3, 1e-9);
    EXPECT_NEAR(progress[1].first, 200.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(progress[2].first, 100);
    EXPECT_EQ(progress[0].second, QStringLiteral("Processing: one.txt"));
    EXPECT_EQ(progress[2].second, QStringLiteral("Processing: three.txt"));
    // After the run the bar is back at 0 with its idle caption, and the pointer is back to the
    // default.
    EXPECT_EQ(form->progressValue(), 0);
    EXPECT_EQ(form->ProgressBar1()->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"Done."});
    // The option stored by default drops the tab and the byte above 0x7F but keeps CR LF. The
    // empty source empties the old output rather than leaving it.
    EXPECT_EQ(TempDir::read(dir / "out/one.txt"), "Pokmonone\r\n");
    EXPECT_EQ(TempDir::read(dir / "out/two.txt"), "");
    EXPECT_EQ(TempDir::read(dir / "out/three.txt"), " three");

    // Option2 keeps bytes above 0x7F but still drops the tab.
    form->Option2()->click();
    form->PushButton2_Click();
    EXPECT_EQ(TempDir::read(dir / "out/one.txt"), "Pok\xE9monone\r\n");
    EXPECT_EQ(TempDir::read(dir / "out/three.txt"), "\x80 three");
}

// With automatic detection, the file with a BOM keeps its BOM and is written back in its own
// encoding, losing the tab, the emoji and the CJK character. The file without one keeps its single
// high bytes.
TEST_F(BatchRun, EachFileIsCleanedInItsOwnEncoding) {
    context.encoding = {EncodingRule::Auto, false};
    dir.write("in/utf8.txt", "\xEF\xBB\xBFna\u00EFve \U0001F600\t\u20AC\u6771\n");
    dir.write("in/paged.txt", "na\xEFve \x80\t\n");
    auto form = open();
    form->list().addMany({path("in/utf8.txt"), path("in/paged.txt")});
    form->Option2()->click();
    form->PushButton2_Click();
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"Done."});
    EXPECT_EQ(TempDir::read(dir / "out/utf8.txt"), "\xEF\xBB\xBFna\u00EFve \u20AC\n");
    EXPECT_EQ(TempDir::read(dir / "out/paged.txt"), "na\xEFve \x80\n");
}

// 65537 bytes put the last bytes across a 65536-byte boundary. A high byte at 65535 and tabs every
// 7 bytes check that nothing is dropped or doubled at the seam.
TEST_F(BatchRun, AFileAcrossTheChunkBoundaryComesOutAsIfFilteredWhole) {
    std::string text(65537, 'x');
    for (std::size_t i = 0; i < text.size(); i += 7)
        text[i] = '\t';
    text[65535] = '\xE9';
    text[65536] = 'y';
    dir.write("in/big.txt", text);
    auto form = open();
    form->list().add(path("in/big.txt"));
    form->PushButton2_Click();
    std::string expected;
    for (char ch : text) {
        if (ch != '\t' && ch != '\xE9') expected += ch;
    }
    EXPECT_EQ(TempDir::read(dir / "out/big.txt"), expected);
}

TEST_F(BatchRun, OutputPathsFollowTheFolderText) {
    dir.write("a/same.txt", "from a");
    dir.write("b/same.txt", "from b\t");
    auto form = open();
    // The separator is missing here, yet outputs still land inside out/. The two same.txt files
    // share one output, so the later one's text wins.
    form->Text1()->setText(ToQString(path("out")));  // typed without its separator
    form->list().addMany({path("a/same.txt"), path("b/same.txt")});
    form->PushButton2_Click();
    EXPECT_EQ(TempDir::read(dir / "out/same.txt"), "from b");

    // The output folder is the source folder: the source is replaced by its cleaned text.
    dir.write("a/dirty.txt", "clean\x01 me\x7F");
    // Cleaning in place: the control bytes 0x01 and 0x7F are removed, and the source itself is
    // replaced.
    form->list().clear();
    form->list().add(path("a/dirty.txt"));
    form->Text1()->setText(ToQString(path("a") + u"/"));
    form->PushButton2_Click();
    EXPECT_EQ(TempDir::read(dir / "a/dirty.txt"), "clean me");
}

TEST_F(BatchRun, WithNeitherOptionStoredNothingIsWrittenUntilTheUserChoosesOne) {
    // Only a settings file edited by hand holds neither choice.
    settings.write(keys::kOption1, u"False");
    settings.write(keys::kOption2, u"False");
    dir.write("in/a.txt", "a\xE9");
    auto form = open();
    form->show();
    EXPECT_FALSE(form->Option1()->isChecked());
    EXPECT_FALSE(form->Option2()->isChecked());
    form->list().add(path("in/a.txt"));
    QTest::mouseClick(form->button(2), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"Done."});

    // A click still chooses one, and the pair stays exclusive.
    QTest::mouseClick(form->Option2(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(form->Option1(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(form->Option1()->isChecked());
    EXPECT_FALSE(form->Option2()->isChecked());
    QTest::mouseClick(form->button(2), Qt::LeftButton);
    EXPECT_EQ(TempDir::read(dir / "out/a.txt"), "a");
}

// The desktop's own services, with every message answered at once.
class QuietDesktop : public QtPlatformServices {
public:
    // Answers Ok without showing anything, so no message in a run waits for a user.
    MessageAnswer showMessage(const std::u16string&, const std::u16string&, MessageButtons,
                              MessageIcon) override {
        return MessageAnswer::Ok;
    }
};

// The desktop's own pending-event passes, each followed by a look at the screen.
class WatchedDesktop : public QuietDesktop {
public:
    std::function<void()> afterPendingEvents;
    std::function<void(const std::u16string&)> onMessage;

    // Qt's real pass runs first, so the hook sees the window after queued paints and input have
    // been handled.
    void processPendingEvents() override {
        QtPlatformServices::processPendingEvents();
        if (afterPendingEvents) afterPendingEvents();
    }
    // The text is passed on before answering, so a test can grab the screen at the moment "Done."
    // comes.
    MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                              MessageButtons buttons, MessageIcon icon) override {
        if (onMessage) onMessage(text);
        return QuietDesktop::showMessage(text, title, buttons, icon);
    }
};

// The progress bar's part of the window: as the screen shows it (the window as last painted), or
// as the window would paint it now.
QRect BarArea(Form2& form) {
    // The bar's rectangle in window coordinates: the bar's origin is mapped to the form, and the
    // bar's size is kept.
    return {form.ProgressBar1()->mapTo(&form, QPoint()), form.ProgressBar1()->size()};
}
QImage PaintedBar(Form2& form) {
    // Reads what the screen shows of the window, so a change not yet painted is not seen. BarNow
    // instead renders the widget as it is now.
    return form.screen()
        ->grabWindow(form.winId())
        .copy(BarArea(form))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage BarNow(Form2& form) {
    return form.grab(BarArea(form)).toImage().convertToFormat(QImage::Format_RGB32);
}
// The pixels where two pictures of the bar differ by more than the rounding of its gradient.
int PixelsApart(const QImage& one, const QImage& other) {
    // Pictures of different sizes count as wholly apart, and as at least 1, so even an empty
    // picture fails the check.
    if (one.size() != other.size()) return std::max(one.width() * one.height(), 1);
    int apart = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
            // A pixel counts once if any one channel differs by more than 8.
            apart += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                     std::abs(qBlue(a) - qBlue(b)) > 8;
        }
    return apart;
}

// How much of the bar is filled, in percent of its inside, read along a row above the caption:
// the fill is the highlight colour, the rest white.
double FilledPercent(const QImage& bar) {
    // Three pixels are cut from every side to skip the frame, and the row at a fifth of the height
    // stays above the centred caption. For example, 40 non-white pixels in a 100-pixel row give
    // 40.
    const QImage inside = bar.copy(bar.rect().adjusted(3, 3, -3, -3));
    const int y = inside.height() / 5;
    int filled = 0;
    for (int x = 0; x < inside.width(); ++x)
        filled += inside.pixelColor(x, y) != QColor(Qt::white);
    return 100.0 * filled / inside.width();
}

TEST_F(BatchRun, ALongRunKeepsThePaintedProgressUpToDateAndHandlesInputBetweenFiles) {
    WatchedDesktop desktop;
    // The fixture's settings and code page, but with the watched real desktop, so paints, grabs
    // and posted input are real.
    AppContext onTheDesktop{desktop,         settings,         CodePage::windows1252(),
                            dir.text("app"), [] { return 1; }, testing::kCodePageOnly};
    constexpr int kFiles = 60;
    auto name = [](int k) { return std::to_string(10 + k) + ".txt"; };
    // File 25 is large enough to stay on screen a while: it is shown before it is cleaned,
    // even with no refresh due.
    constexpr int kLarge = 25;
    // File 25 is 1 MiB; every file ends in a high byte and a tab, so each output shows which
    // option cleaned it.
    const std::string large(1 << 20, 'b');
    for (int k = 0; k < kFiles; ++k)
        dir.write("in/" + name(k), (k == kLarge ? large : "a") + "\xE9\t");
    Form2 form(onTheDesktop);
    form.Form_Load();
    fs::create_directories(dir / "out");
    form.Text1()->setText(ToQString(dir.text("out") + u"/"));
    for (int k = 0; k < kFiles; ++k)
        form.list().add(path("in/" + name(k)));
    form.show();
    QApplication::processEvents();
    ASSERT_GT(form.screen()->refreshRate(), 0);
    // Two frames in milliseconds, plus one for truncation: at 60 Hz, 2000 / 60 gives 33, so the
    // sleep is 34 ms.
    const unsigned long twoFrames =
        static_cast<unsigned long>(2000 / form.screen()->refreshRate()) + 1;

    // Every tenth pass lets two screen refreshes go by before the next file is started. A click
    // chooses the extended option after file 20, a Space typed on Option1 the ASCII one after
    // file 40: both wait in the queue for the next pass, as input during a file does.
    std::vector<double> painted;
    int pass = 0;
    desktop.afterPendingEvents = [&] {
        ++pass;
        const QImage bar = PaintedBar(form);
        painted.push_back(FilledPercent(bar));
        // Passes count from 1, so pass n shows file n-1. Each tenth pass follows a two-frame
        // sleep, and pass 26 is the large file's pass; both must already be painted.
        if (pass % 10 == 0 || pass == kLarge + 1) {
            // A refresh has come since the last look, or the file is large: the screen shows
            // this file's bar.
            EXPECT_EQ(PixelsApart(bar, BarNow(form)), 0) << "pass " << pass;
            EXPECT_EQ(form.ProgressBar1()->text(),
                      QString::fromStdString("Processing: " + name(pass - 1)));
        }
        // The click is posted during pass 20 (file 19) and handled in pass 21, before file 20 is
        // cleaned. So files 20 to 39 keep their high byte.
        if (pass == 20) {
            const QPointF at(8, form.Option2()->height() / 2);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    form.Option2(), new QMouseEvent(type, at, form.Option2()->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, {}));
        }
        // The Space keyed during pass 40 chooses Option1 from file 40 on.
        if (pass == 40) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(
                    form.Option1(), new QKeyEvent(type, Qt::Key_Space, {}, QStringLiteral(" ")));
        }
        // Passes 9, 19, 29 and so on sleep, so a screen refresh lands before the next look.
        if (pass % 10 == 9) QThread::msleep(twoFrames);
    };
    QImage atDone;
    desktop.onMessage = [&](const std::u16string& text) {
        if (text == u"Done.") atDone = PaintedBar(form);
    };
    form.PushButton2_Click();

    // One pass per file, whatever input arrived in between.
    ASSERT_EQ(painted.size(), static_cast<std::size_t>(kFiles));
    // The bar moves on as the run does, never back.
    EXPECT_TRUE(std::is_sorted(painted.begin(), painted.end()));
    // At least six distinct painted values show the bar was repainted during the run, not only at
    // its end.
    EXPECT_GE(std::set<double>(painted.begin(), painted.end()).size(), 6u);
    EXPECT_NEAR(painted.back(), 100, 1);
    // By "Done." the screen shows the bar at rest.
    ASSERT_FALSE(atDone.isNull());
    EXPECT_EQ(PixelsApart(atDone, BarNow(form)), 0);
    EXPECT_EQ(form.ProgressBar1()->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(FilledPercent(atDone), 0);

    for (int k = 0; k < kFiles; ++k) {
        // Files 20 to 39 ran under Option2 and keep the high byte. Every file loses its tab, the
        // large one included.
        const bool extended = k >= 20 && k < 40;
        EXPECT_EQ(TempDir::read(dir / "out" / name(k)),
                  (k == kLarge ? large : "a") + (extended ? "\xE9" : ""))
            << name(k);
    }
}

TEST_F(BatchRun, TheProgressBarShowsTheFileNameAsItIs) {
    // The % signs must appear literally, not be read as the progress bar's %p and %v placeholders.
    dir.write("in/rate%p 100%v%%.txt", "x");
    auto form = open();
    form->list().add(path("in/rate%p 100%v%%.txt"));
    QString shown;
    services.onPendingEvents = [&] { shown = form->ProgressBar1()->text(); };
    form->PushButton2_Click();
    EXPECT_EQ(shown, QStringLiteral("Processing: rate%p 100%v%%.txt"));
}

// A missing source and a read-only output are each reported and skipped. Their old outputs are
// left as they were, and the files after them are still cleaned.
TEST_F(BatchRun, FailuresAreReportedAndTheRunGoesOn) {
    dir.write("in/first.txt", "first");
    dir.write("in/locked.txt", "new");
    dir.write("in/last.txt", "last");
    ::chmod(dir.write("out/locked.txt", "read-only output").c_str(), 0444);
    dir.write("out/missing.txt", "earlier output of a file now gone");
    auto form = open();
    form->list().addMany(
        {path("in/first.txt"), path("in/missing.txt"), path("in/locked.txt"), path("in/last.txt")});
    form->PushButton2_Click();
    EXPECT_EQ(texts(),
              (std::vector<std::u16string>{
                  Report(u"File not found", u"Form2.PushButton2_Click", 118),
                  Report(u"Permission denied", u"Form2.PushButton2_Click", 124), u"Done."}));
    EXPECT_EQ(TempDir::read(dir / "out/first.txt"), "first");
    EXPECT_EQ(TempDir::read(dir / "out/missing.txt"), "earlier output of a file now gone");
    EXPECT_EQ(TempDir::read(dir / "out/locked.txt"), "read-only output");
    EXPECT_EQ(TempDir::read(dir / "out/last.txt"), "last");
}

TEST_F(BatchRun, NeverCleansOneListedFileOverAnotherAndSaysWhatItReplaces) {
    // The output folder is the dropped folder: src/a.txt must keep its own cleaned text.
    dir.write("src/a.txt", "top\t");
    dir.write("src/sub/a.txt", "below\t");
    auto form = open();
    form->Text1()->setText(ToQString(path("src") + u"/"));
    form->list().addMany({path("src/a.txt"), path("src/sub/a.txt")});
    form->PushButton2_Click();
    // The second file's output would land on src/a.txt, which is itself listed, so it is refused
    // and src/sub/a.txt stays uncleaned.
    EXPECT_EQ(texts(),
              (std::vector<std::u16string>{
                  Report(u"File already exists: " + path("src/a.txt") + u" is a listed file; " +
                             path("src/sub/a.txt") + u" is not cleaned over it",
                         u"Form2.PushButton2_Click", 116),
                  u"Done."}));
    EXPECT_EQ(TempDir::read(dir / "src/a.txt"), "top");
    EXPECT_EQ(TempDir::read(dir / "src/sub/a.txt"), "below\t");

    // Two files of one name into a separate folder: the later one wins, and it is said.
    services.messages.clear();
    dir.write("in/a/x.txt", "first");
    dir.write("in/b/x.txt", "second");
    form->Text1()->setText(ToQString(path("out") + u"/"));
    form->list().clear();
    form->list().addMany({path("in/a/x.txt"), path("in/b/x.txt")});
    form->PushButton2_Click();
    EXPECT_EQ(texts(),
              (std::vector<std::u16string>{
                  Report(u"File already exists: " + path("out/x.txt") + u", the output of " +
                             path("in/a/x.txt") + u", is replaced by that of " + path("in/b/x.txt"),
                         u"Form2.PushButton2_Click", 116),
                  u"Done."}));
    EXPECT_EQ(TempDir::read(dir / "out/x.txt"), "second");
}

TEST_F(BatchRun, ASpecialFileIsRefusedWithoutBlockingAndTheRunGoesOn) {
    ::alarm(30);  // a blocking open would freeze the window: let the test fail instead
    // A FIFO and a symlink to a character device are refused by their type without being read. The
    // alarm ends the test if an open blocks.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    dir.write("in/a.txt", "a\t");
    auto form = open();
    form->list().addMany({path("pipe.txt"), path("zero.txt"), path("in/a.txt")});
    form->PushButton2_Click();
    EXPECT_EQ(texts(), (std::vector<std::u16string>{
                           Report(u"Path/File access error: a named pipe, not a regular file",
                                  u"Form2.PushButton2_Click", 118),
                           Report(u"Path/File access error: a character device, not a regular file",
                                  u"Form2.PushButton2_Click", 118),
                           u"Done."}));
    EXPECT_EQ(TempDir::read(dir / "out/a.txt"), "a");
    EXPECT_FALSE(fs::exists(dir / "out/pipe.txt"));
    ::alarm(0);
}

TEST_F(BatchRun, ANameThatIsNoUtf8IsListedReadablyAndCleanedUnderItsOwnBytes) {
    // x\xFF.txt and x\xEF\xBF\xBD.txt (a real U+FFFD) are two files.
    dir.write("in/x\xFF.txt", "ff\t");
    dir.write("in/x\xEF\xBF\xBD.txt", "fffd\t");
    auto form = open();
    QMimeData data;
    // %FF in the URL names a file whose name is not valid UTF-8. The list shows it with a \xFF
    // escape, yet it is cleaned under its real bytes, apart from the file whose name holds a real
    // U+FFFD.
    data.setUrls({QUrl::fromEncoded(
        QByteArray::fromStdString("file://" + (dir / "in").string() + "/x%FF.txt"))});
    form->ListView1_Drop(&data);
    form->list().add(path("in/x\uFFFD.txt"));
    ASSERT_EQ(form->list().count(), 2u);
    EXPECT_EQ(form->list().data(form->list().index(0), Qt::DisplayRole).toString(),
              QString::fromStdString((dir / "in").string() + "/x\\xFF.txt"));
    form->PushButton2_Click();
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"Done."});
    EXPECT_EQ(TempDir::read(dir / "out/x\xFF.txt"), "ff");
    EXPECT_EQ(TempDir::read(dir / "out/x\xEF\xBF\xBD.txt"), "fffd");
}

TEST_F(BatchRun, ASecondStartIsRefusedAndClosingStopsBeforeTheNextFile) {
    dir.write("in/a.txt", "a");
    dir.write("in/b.txt", "b");
    auto form = open();
    form->list().addMany({path("in/a.txt"), path("in/b.txt")});
    int passes = 0;
    // Pass 1 tries a second start, which is refused while running. Pass 2 closes the window and
    // marks the program as ending, so b.txt is never cleaned and no "Done." is shown.
    services.onPendingEvents = [&] {
        if (++passes == 1) {
            form->PushButton2_Click();  // refused: the run in progress goes on
            EXPECT_TRUE(form->running());
        } else {
            form->close();  // the user closes the window while the run waits between files
            services.ending = ProgramEnding();
        }
    };
    form->PushButton2_Click();
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(fs::exists(dir / "out/a.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/b.txt"));
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(ProgramEnding());
}

TEST_F(BatchRun, AWriteFailingPartWayLeavesTheOldOutputAndTheSource) {
    const std::string source(300000, 's');
    dir.write("in/big.txt", source);
    dir.write("out/big.txt", "previous output");
    auto form = open();
    form->list().add(path("in/big.txt"));
    // SIGXFSZ is ignored so that passing the 100000-byte size limit fails the write with an error
    // instead of ending the process. The 300000-byte output then fails part way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    form->PushButton2_Click();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{
                           Report(u"Disk full", u"Form2.PushButton2_Click", 124), u"Done."}));
    EXPECT_EQ(TempDir::read(dir / "out/big.txt"), "previous output");
    EXPECT_EQ(TempDir::read(dir / "in/big.txt"), source);
    // No temporary file starting with .~tessaline- is left behind in the output folder.
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        EXPECT_EQ(entry.path().filename().string().rfind(".~tessaline-", 0), std::string::npos);
    }
}

TEST_F(BatchRun, AddAllFilesInFolder) {
    dir.write("F/a.txt", "");
    dir.write("F/b.doc", "");
    dir.write("F/~c.txt", "");
    dir.write("F/.d.txt", "");
    dir.write("F/sub/e.TXT", "");
    dir.write("F/f..txt", "");
    auto form = open();
    // Each press takes the next queued answers. An empty extension cancels before any folder
    // dialog. An empty folder cancels after the extension has been stored.
    services.inputAnswers = {u"", u"txt", u"txt", u".txt", u"*"};
    services.folderAnswers = {u"", path("F"), path("F"), path("F")};

    form->PushButton4_Click();  // extension prompt cancelled
    EXPECT_EQ(services.inputs.back().prompt, kExtensionPrompt);
    EXPECT_EQ(services.inputs.back().title, u"Tessaline");
    EXPECT_EQ(services.inputs.back().defaultText, u"*");
    EXPECT_TRUE(services.browses.empty());

    form->PushButton4_Click();  // folder dialog cancelled: the extension stays stored
    EXPECT_EQ(settings.read(keys::kExtension), u"txt");
    EXPECT_EQ(services.browses.back().title, u"Please select folder:");
    EXPECT_EQ(form->list().count(), 0u);

    // "txt" searches F and its subfolders, matching e.TXT regardless of case, and skips ~c.txt,
    // .d.txt and b.doc.
    form->PushButton4_Click();
    EXPECT_EQ(services.inputs.back().defaultText, u"txt");
    std::vector<std::u16string> listed = form->list().items();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::u16string>{path("F/a.txt"), path("F/f..txt"),
                                                   path("F/sub/e.TXT")}));
    EXPECT_EQ(settings.read(keys::kLastFolder), path("F"));

    form->list().clear();
    form->PushButton4_Click();  // ".txt" makes the pattern "*..txt"
    EXPECT_EQ(form->list().items(), std::vector<std::u16string>{path("F/f..txt")});
    // The folder dialog opens in the folder stored by the last search.
    EXPECT_EQ(services.browses.back().initialFolder, path("F"));

    form->list().clear();
    form->PushButton4_Click();
    // "*" lists a.txt, b.doc, f..txt and sub/e.TXT; ~c.txt and .d.txt are still skipped.
    EXPECT_EQ(form->list().count(), 4u);
    EXPECT_EQ(form->pointer().kind(), WindowPointer::Kind::Default);
}

TEST_F(BatchRun, ChoosingTheOutputFolder) {
    auto form = open();
    const QString before = form->Text1()->text();
    // A cancelled browse leaves Text1 alone. A chosen folder gains a trailing slash and is stored,
    // but the root "/" is not doubled. The next browse starts in the last folder without its
    // slash.
    services.folderAnswers = {u"", u"/srv/out", u"/"};
    form->PushButton9_Click();
    EXPECT_EQ(form->Text1()->text(), before);
    form->PushButton9_Click();
    EXPECT_EQ(form->Text1()->text(), QStringLiteral("/srv/out/"));
    EXPECT_EQ(settings.read(keys::kText1), u"/srv/out/");
    form->PushButton9_Click();
    EXPECT_EQ(form->Text1()->text(), QStringLiteral("/"));
    EXPECT_EQ(services.browses.back().initialFolder, u"/srv/out");
    EXPECT_EQ(settings.read(keys::kLastFolderDot), u"/");
    // PushButton3 opens the ASCII table page through the platform services.
    form->PushButton3_Click();
    EXPECT_EQ(services.openedUrls, std::vector<std::u16string>{std::u16string(kAsciiTablePage)});
}

}  // namespace
}  // namespace tessaline
