/*
 * Checks how the program turns its command-line arguments into files and how AppWindows starts
 * with none, one or several of them. FileArguments takes every argument after the program name as
 * a file and resolves relative ones against the current folder. start then shows Form1 empty,
 * loads a single file straight into Text1, or hides Form1 and shows Form2 with the files listed.
 * The fixture records dialogs and messages, so the tests can prove that no open dialog was asked
 * for.
 */
#include "app/app_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "files/native_path.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/qt_text.h"
#include "support/window_fixture.h"

namespace tessaline {
namespace {

using AppWindowsTest = testing::WindowTest;

// Arguments that look like options, such as -platform and --, are still taken as relative file
// names. With argc 1 only the program name is there, so the list is empty.
TEST_F(AppWindowsTest, EveryArgumentIsAFileRelativeOnesFromTheCurrentFolder) {
    const std::u16string here = Utf16FromUtf8(std::filesystem::current_path().native());
    const char* argv[] = {"tessaline", "/tmp/a b.txt", "notes.txt", "-platform", "--", nullptr};
    EXPECT_EQ(FileArguments(5, argv),
              (std::vector<std::u16string>{u"/tmp/a b.txt", here + u"/notes.txt",
                                           here + u"/-platform", here + u"/--"}));
    EXPECT_TRUE(FileArguments(1, argv).empty());
    // A name that is no UTF-8 keeps its bytes, so the file it names is the one opened.
    const char* raw[] = {"tessaline", "/tmp/x\xff.txt", nullptr};
    EXPECT_EQ(NativePath(FileArguments(2, raw).at(0)), "/tmp/x\xff.txt");
}

TEST_F(AppWindowsTest, WithoutFilesTheSingleTextWindowStartsEmpty) {
    AppWindows windows(context);
    windows.start({});
    EXPECT_TRUE(windows.form1().isVisible());
    EXPECT_TRUE(windows.form1().Text1()->isEmpty());
    EXPECT_TRUE(services.openDialogs.empty());
}

TEST_F(AppWindowsTest, OneFileOpensInText1WithoutADialog) {
    dir.write("one.txt", "caf\xE9\r\nline two");
    AppWindows windows(context);
    // The loaded text keeps its CR LF line break, and no open dialog is recorded, so the file was
    // read without asking.
    windows.start({dir.text("one.txt")});
    EXPECT_TRUE(windows.form1().isVisible());
    EXPECT_EQ(windows.form1().Text1()->text(), u"caf\u00E9\r\nline two");
    EXPECT_TRUE(services.openDialogs.empty());
    EXPECT_TRUE(services.messages.empty());

    // A later "Load Text From Text File" asks again.
    windows.form1().PushButton4_Click();
    EXPECT_EQ(services.openDialogs.size(), 1u);
    EXPECT_EQ(windows.form1().Text1()->text(), u"caf\u00E9\r\nline two");
}

TEST_F(AppWindowsTest, AMissingFileIsReportedAsTheLoadCommandReportsIt) {
    AppWindows windows(context);
    // The failure is shown with the same Report text, source and number that the load button uses,
    // and the window is still shown afterwards.
    windows.start({dir.text("missing.txt")});
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text,
              Report(u"File not found", u"Form1.PushButton4_Click", 112));
    EXPECT_TRUE(windows.form1().isVisible());
}

TEST_F(AppWindowsTest, SeveralFilesOpenTheBatchWindowWithThemListed) {
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    AppWindows windows(context);
    // a.txt is passed twice and is listed twice, in argument order; Form1 stays hidden with Text1
    // empty.
    windows.start({dir.text("a.txt"), dir.text("b.txt"), dir.text("a.txt")});
    EXPECT_FALSE(windows.form1().isVisible());
    ASSERT_TRUE(windows.form2().isVisible());
    std::vector<std::u16string> listed;
    for (int row = 0; row < windows.form2().list().rowCount(); ++row)
        listed.push_back(ToU16(windows.form2().list().index(row).data().toString()));
    EXPECT_EQ(listed, (std::vector<std::u16string>{dir.text("a.txt"), dir.text("b.txt"),
                                                   dir.text("a.txt")}));
    EXPECT_TRUE(windows.form1().Text1()->isEmpty());
}

}  // namespace
}  // namespace tessaline
