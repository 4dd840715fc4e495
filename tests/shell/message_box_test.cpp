#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "shell/ui/qt_platform_services.h"

namespace tessaline {
namespace {

// Shows a real message box and presses one key on it, as the user would. A box that does not
// answer the key is closed after a while, so the test never hangs.
MessageAnswer AnswerWithKey(MessageButtons buttons, Qt::Key key, bool* answeredTheKey) {
    *answeredTheKey = false;
    QTimer::singleShot(50, [key] {
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, key);
    });
    QTimer::singleShot(3000, [answeredTheKey] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            *answeredTheKey = true;  // still open: the key did nothing
            box->close();
        }
    });
    QtPlatformServices services;
    const MessageAnswer answer =
        services.showMessage(u"Question?", u"Tessaline", buttons, MessageIcon::None);
    *answeredTheKey = !*answeredTheKey;
    return answer;
}

TEST(MessageBox, AnswersReturnAndEscapeAsItsButtonsSay) {
    struct Case {
        MessageButtons buttons;
        Qt::Key key;
        MessageAnswer answer;
    } cases[] = {
        {MessageButtons::Ok, Qt::Key_Return, MessageAnswer::Ok},
        {MessageButtons::Ok, Qt::Key_Enter, MessageAnswer::Ok},
        {MessageButtons::Ok, Qt::Key_Escape, MessageAnswer::Ok},
        {MessageButtons::YesNo, Qt::Key_Return, MessageAnswer::Yes},
        {MessageButtons::YesNo, Qt::Key_Escape, MessageAnswer::No},
    };
    for (const Case& c : cases) {
        bool answered = false;
        const MessageAnswer answer = AnswerWithKey(c.buttons, c.key, &answered);
        EXPECT_TRUE(answered) << "key " << c.key;
        EXPECT_EQ(answer, c.answer) << "key " << c.key;
    }
}

}  // namespace
}  // namespace tessaline
