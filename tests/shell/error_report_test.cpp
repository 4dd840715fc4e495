/*
 * Tests the error report text and its message box, the Guard that runs numbered steps and reports
 * any exception instead of letting it escape, and the mapping from errno values to runtime error
 * numbers and descriptions. FakeServices records each box's title, buttons, icon and text, so the
 * tests can count reports and compare them. A Guard carries on after a failed step, and a test()
 * whose check throws counts as true, so the guarded block still runs.
 */
#include "shell/error_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "support/fake_services.h"

namespace tessaline {
namespace {

using testing::FakeServices;

// The location ends in a blank, so "at line N" follows it directly.
const std::u16string kLocation = u"in Tessaline2021/08/31.Form1.Form_Load ";

TEST(ErrorReport, BuildsTheMessageByteForByte) {
    // The message is the description, CRLF, the location, "at line" and the number, then two CRs
    // and a fixed request line.
    EXPECT_EQ(ErrorReportMessage(u"File not found", kLocation, 106),
              u"File not found\r\nin Tessaline2021/08/31.Form1.Form_Load at line 106\r\r"
              u"Please email screenshot of this message to support@brindlecote.example");
    // An empty description still starts with the line break.
    EXPECT_EQ(ErrorReportMessage(u"", kLocation, 100).substr(0, 4), u"\r\nin");
}

TEST(ErrorReport, ShowsAWarningBoxTitledApplicationError) {
    FakeServices services;
    ShowErrorReport(services, u"Disk full", kLocation, 122);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].title, u"Application Error");
    EXPECT_EQ(services.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(services.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(services.messages[0].text, ErrorReportMessage(u"Disk full", kLocation, 122));
}

TEST(Guard, ReportsEachFailingStepAndGoesOnWithTheNext) {
    FakeServices services;
    std::vector<int> ran;
    Guard guard(services, kLocation);
    guard.step(100, [&] { throw Failure(kFileNotFound); });
    guard.step(102, [&] { ran.push_back(102); });
    guard.step(122, [&] { throw Failure(kPermissionDenied); });
    guard.step(124, [&] { ran.push_back(124); });

    EXPECT_EQ(ran, (std::vector<int>{102, 124}));
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, ErrorReportMessage(u"File not found", kLocation, 100));
    EXPECT_EQ(services.messages[1].text, ErrorReportMessage(u"Permission denied", kLocation, 122));
    // reportCount matches the number of boxes shown.
    EXPECT_EQ(guard.reportCount(), 2);
}

TEST(Guard, AFailingTestRunsTheBlockItGuards) {
    FakeServices services;
    Guard guard(services, kLocation);
    bool blockRan = false;
    // The check throws, so test reports it and returns true, and the block runs.
    if (guard.test(110, [&]() -> bool { throw Failure(kTypeMismatch); })) blockRan = true;
    EXPECT_TRUE(blockRan);
    // A check that returns false without throwing gives false and shows nothing.
    EXPECT_FALSE(guard.test(114, [] { return false; }));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, ErrorReportMessage(u"Type mismatch", kLocation, 110));
}

TEST(Guard, AFailureInsideALoopBodyLeavesTheLoopGoing) {
    FakeServices services;
    Guard guard(services, kLocation);
    std::vector<int> written;
    for (int item = 1; item <= 3; ++item) {
        // Only item 2 fails here. Step 124 still runs for it, and the loop finishes with one
        // report.
        guard.step(118, [&] {
            if (item == 2) throw Failure(kFileNotFound);
        });
        guard.step(124, [&] { written.push_back(item); });
    }
    EXPECT_EQ(written, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(services.messages.size(), 1u);
}

TEST(Guard, ReportsForeignExceptionsInTheRuntimesWords) {
    FakeServices services;
    Guard guard(services, kLocation);
    // bad_alloc is reported as "Out of memory", and other standard exceptions are reported in
    // their what() text.
    guard.step(100, [] { throw std::bad_alloc(); });
    guard.step(102, [] { throw std::runtime_error("skin component failed"); });
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_EQ(services.messages[0].text, ErrorReportMessage(u"Out of memory", kLocation, 100));
    EXPECT_EQ(services.messages[1].text,
              ErrorReportMessage(u"skin component failed", kLocation, 102));
}

TEST(Guard, ShowsNothingOnTheNormalPath) {
    FakeServices services;
    Guard guard(services, kLocation);
    // step returns true when nothing is thrown.
    EXPECT_TRUE(guard.step(100, [] {}));
    EXPECT_TRUE(guard.test(102, [] { return true; }));
    EXPECT_TRUE(services.messages.empty());
}

struct ErrnoCase {
    int error;
    bool folderMissing;
    int number;
    const char16_t* words;
};

TEST(Failure, FileSystemErrorsTakeTheRuntimesNumbersAndWords) {
    // folderMissing separates a missing parent folder from a missing file, turning ENOENT from 53
    // into 76.
    const ErrnoCase cases[] = {
        {ENOENT, false, 53, u"File not found"},
        {ENOENT, true, 76, u"Path not found"},
        {ENOTDIR, false, 76, u"Path not found"},
        {EACCES, false, 70, u"Permission denied"},
        {EROFS, false, 70, u"Permission denied"},
        {EISDIR, false, 75, u"Path/File access error"},
        {ENOSPC, false, 61, u"Disk full"},
        {EIO, false, 57, u"Device I/O error"},
        {ENAMETOOLONG, false, 52, u"Bad file name or number"},
        {ENOMEM, false, 7, u"Out of memory"},
    };
    for (const ErrnoCase& c : cases) {
        const Failure failure = FailureFromErrno(c.error, c.folderMissing);
        EXPECT_EQ(failure.number(), c.number) << c.error;
        EXPECT_EQ(failure.description(), c.words) << c.error;
    }
    // DescriptionOf gives the words for a bare number.
    EXPECT_EQ(DescriptionOf(5), u"Invalid procedure call or argument");
    EXPECT_EQ(DescriptionOf(13), u"Type mismatch");
}

}  // namespace
}  // namespace tessaline
