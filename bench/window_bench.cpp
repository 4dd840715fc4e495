// Large texts in the single-text window: loading a text into the input box with its removal marks,
// switching the keep option (marking again), typing one character, Start Conversion (read the
// box, filter, fill the result box) and showing the result, per MiB of text.
// Runs on Qt's offscreen platform unless told otherwise.
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <random>

#include "batch/form2.h"
#include "shell/ui/app_context.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/qt_platform_services.h"
#include "shell/ui/qt_text.h"
#include "single/form1.h"

using namespace tessaline;
using Clock = std::chrono::steady_clock;

namespace {

class QuietServices : public QtPlatformServices {
public:
    MessageAnswer showMessage(const std::u16string&, const std::u16string&, MessageButtons,
                              MessageIcon) override {
        return MessageAnswer::Ok;
    }
};

std::u16string MakeText(std::size_t characters, bool lineBreaks) {
    std::mt19937 random(5);
    const char16_t words[][10] = {u"river",         u"Pok\u00E9mon", u"caf\u00E9",
                                  u"\u201Cq\u201D", u"tab\t",        u"data"};
    std::u16string text;
    text.reserve(characters + 16);
    while (text.size() < characters) {
        text += words[random() % 6];
        text += lineBreaks && random() % 12 == 0 ? u"\r\n" : u" ";
    }
    text.resize(characters);
    return text;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTemporaryDir dir;
    const SettingsStore settings(dir.filePath(QStringLiteral("Brindlecote.ini")).toStdString());
    QuietServices services;
    AppContext context{services,        settings,         CodePage::windows1252(),
                       u"/nonexistent", [] { return 1; }, EncodingPolicy{}};

    std::printf("%-22s %12s %10s %9s %10s %10s %12s\n", "text", "load+mark s", "switch s",
                "type ms", "convert s", "show s", "s per MiB");
    struct Run {
        int mebibytes;
        bool lineBreaks;
    } runs[] = {{1, true}, {10, true}, {20, true}, {1, false}, {10, false}, {20, false}};
    for (const Run& run : runs) {
        Form1 form(context, [] {});
        form.Form_Load();
        form.show();
        QApplication::processEvents();
        const std::u16string text =
            MakeText(static_cast<std::size_t>(run.mebibytes) << 20, run.lineBreaks);

        auto start = Clock::now();
        form.Text1()->setText(text);
        QApplication::processEvents();
        const double load = Seconds(start);

        // The other option marks what it removes instead; the marks are set by the next events.
        start = Clock::now();
        form.Option2()->click();
        QApplication::processEvents();
        const double switchOption = Seconds(start);

        // One key typed in the middle of the text, shown with its marks.
        form.Text1()->setFocus();
        QTextCursor middle = form.Text1()->textCursor();
        middle.setPosition(form.Text1()->document()->characterCount() / 2);
        form.Text1()->setTextCursor(middle);
        QApplication::processEvents();
        start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00E9"));
        QApplication::sendEvent(form.Text1(), &press);
        QApplication::processEvents();
        const double type = Seconds(start);
        form.Option1()->click();
        QApplication::processEvents();

        start = Clock::now();
        form.PushButton2_Click();
        const double convert = Seconds(start);

        start = Clock::now();
        form.Text2()->verticalScrollBar()->setValue(form.Text2()->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const double show = Seconds(start);

        char label[64];
        std::snprintf(label, sizeof label, "%d MiB, %s", run.mebibytes,
                      run.lineBreaks ? "lines" : "one line");
        std::printf("%-22s %12.2f %10.2f %9.1f %10.2f %10.2f %12.2f\n", label, load, switchOption,
                    type * 1000, convert, show, (load + convert + show) / run.mebibytes);
        std::fflush(stdout);

        if (!run.lineBreaks && run.mebibytes == 20) {
            // A key typed in the middle of the long line, and Backspace: each shows at once.
            ExactTextBox* box = form.Text2();
            QTextCursor cursor = box->textCursor();
            cursor.setPosition(box->document()->characterCount() / 2);
            box->setTextCursor(cursor);
            box->setFocus();
            QApplication::processEvents();
            for (int key : {int(Qt::Key_X), int(Qt::Key_Backspace)}) {
                start = Clock::now();
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                                key == Qt::Key_X ? QStringLiteral("x") : QString());
                QApplication::sendEvent(box, &press);
                QApplication::processEvents();
                std::printf("%-22s %10.3f s\n",
                            key == Qt::Key_X ? "  key x in it" : "  Backspace in it",
                            Seconds(start));
            }
        }
    }

    // The batch list with 100,000 paths: adding them as a folder walk does, removing one,
    // moving one a place, clearing.
    Form2 batch(context);
    batch.Form_Load();
    batch.show();
    QApplication::processEvents();
    std::vector<std::u16string> paths;
    for (int k = 0; k < 100000; ++k)
        paths.push_back(u"/home/user/texts/folder" + ToU16(QString::number(k % 100)) + u"/file" +
                        ToU16(QString::number(k)) + u".txt");
    auto start = Clock::now();
    batch.list().addMany(paths);
    QApplication::processEvents();
    const double add = Seconds(start);
    start = Clock::now();
    batch.selectRow(50000);
    batch.ListView1_KeyDown(Qt::Key_Delete);
    QApplication::processEvents();
    const double remove = Seconds(start);
    start = Clock::now();
    batch.ListView1_ItemClick(0);
    batch.ListView1_MouseDown();
    batch.ListView1_MouseMove(batch.ListView1()->visualRect(batch.list().index(1)).center());
    batch.ListView1_MouseUp();
    QApplication::processEvents();
    const double move = Seconds(start);
    start = Clock::now();
    batch.PushButton6_Click();
    QApplication::processEvents();
    const double clear = Seconds(start);
    std::printf(
        "\nbatch list of 100,000 paths: add %.3f s, remove one %.3f s, move one %.3f s, clear %.3f "
        "s\n",
        add, remove, move, clear);
    return 0;
}
