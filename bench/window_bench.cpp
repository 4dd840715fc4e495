// The windows with large work, on Qt's offscreen platform unless told otherwise:
//   window_bench                      large texts in the single-text window: loading a text into
//                                     the input box with its removal marks, switching the keep
//                                     option (marking again), typing one character, Start
//                                     Conversion and showing the result;
//   window_bench --batch-run DIR OUT  the batch window's run over the files of DIR (dropped on
//                                     the list) into OUT: prints the seconds from the click on
//                                     "Start Removing" to "Done.";
//   window_bench --list N             the batch list with N paths: prints the seconds of adding
//                                     them all, removing one and moving one, the list's memory
//                                     and the peak memory of the process, in MiB.
#include <malloc.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "batch/form2.h"
#include "files/folder_walk.h"
#include "files/native_path.h"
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

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double MemoryMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024;
    }
    return 0;
}

int BatchRun(AppContext& context, const char* sources, const char* output) {
    Form2 batch(context);
    batch.Form_Load();
    batch.show();
    batch.Option1()->setChecked(true);
    batch.Text1()->setText(QString::fromUtf8(output));
    Guard guard(context.services, u"in window_bench ");
    batch.list().addMany(CollectFolderFiles(PathFromNative(sources), u"*.*", guard, 0));
    QApplication::processEvents();
    const auto start = Clock::now();
    batch.PushButton2_Click();
    std::printf("%.3f\n", Seconds(start));
    return 0;
}

int BatchList(AppContext& context, int count) {
    Form2 batch(context);
    batch.Form_Load();
    batch.show();
    QApplication::processEvents();
    malloc_trim(0);
    const double before = MemoryMiB("VmRSS:");
    double add = 0;
    {
        std::vector<std::u16string> paths;
        paths.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            paths.push_back(u"/home/user/texts/folder" + ToU16(QString::number(k % 1000)) +
                            u"/file" + ToU16(QString::number(k)) + u".txt");
        const auto start = Clock::now();
        batch.list().addMany(paths);
        QApplication::processEvents();
        add = Seconds(start);
    }
    malloc_trim(0);
    const double listMemory = MemoryMiB("VmRSS:") - before;

    // Remove the middle item with the Delete key, as the user does.
    const int middle = count / 2;
    batch.ListView1()->scrollTo(batch.list().index(middle));
    batch.selectRow(middle);
    QApplication::processEvents();
    auto start = Clock::now();
    batch.ListView1_KeyDown(Qt::Key_Delete);
    QApplication::processEvents();
    const double remove = Seconds(start);

    // Drag the middle item one place down.
    batch.ListView1()->scrollTo(batch.list().index(middle));
    QApplication::processEvents();
    const QPoint below = batch.ListView1()->visualRect(batch.list().index(middle + 1)).center();
    start = Clock::now();
    batch.selectRow(middle);
    batch.ListView1_ItemClick(middle);
    batch.ListView1_MouseDown();
    batch.ListView1_MouseMove(below);
    batch.ListView1_MouseUp();
    QApplication::processEvents();
    const double move = Seconds(start);
    std::printf("%.3f %.3f %.4f %.0f %.0f\n", add, remove, move, listMemory, MemoryMiB("VmHWM:"));
    return 0;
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
    if (argc == 4 && std::strcmp(argv[1], "--batch-run") == 0)
        return BatchRun(context, argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return BatchList(context, std::atoi(argv[2]));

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

    return 0;
}
