// Tessaline: removes non-ASCII characters from text, one text or many files at a time.
#include <QApplication>
#include <QStyleFactory>
#include <chrono>
#include <cstdlib>
#include <random>

#include "app/app_windows.h"
#include "app/environment.h"
#include "files/atomic_file.h"
#include "files/native_path.h"
#include "shell/app_folder.h"
#include "shell/ui/app_context.h"
#include "shell/ui/dressing.h"
#include "shell/ui/qt_platform_services.h"
#include "shell/ui/qt_text.h"
#include "shell/unicode.h"

using namespace tessaline;

int main(int argc, char** argv) {
    // Every argument is a file to open. Qt is handed the program's name alone, so none of the
    // user's arguments is taken as one of Qt's own options (-platform, -stylesheet, -reverse).
    const std::vector<std::u16string> files = FileArguments(argc, argv);
    int qtArgumentCount = 1;
    char programName[] = "tessaline";
    char* qtArguments[] = {programName, nullptr};
    QApplication app(qtArgumentCount, qtArguments);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setOrganizationName(QStringLiteral("Brindlecote"));
    QApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.brindlecote.Tessaline"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);     // closing a window ends the program itself
    AtomicFileWriter::RemoveTemporaryFilesOnSignals();  // no half-written hidden file left

    const CodePageChoice codePage = CodePageFromEnvironment();
    const EncodingChoice encoding = EncodingFromEnvironment();
    const std::u16string applicationFolder = ApplicationFolder();
    const SettingsStore settings = SettingsFromEnvironment(NativePath(applicationFolder));
    QtPlatformServices services;
    std::mt19937 random(
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    AppContext context{services,
                       settings,
                       *CodePage::find(codePage.number),
                       applicationFolder,
                       [&random] { return std::uniform_int_distribution<int>(1, 100)(random); },
                       encoding.policy};

    AppWindows windows(context);
    windows.start(files);
    if (!codePage.warning.empty()) {
        services.showMessage(Utf16FromUtf8(codePage.warning), ApplicationTitle(),
                             MessageButtons::Ok, MessageIcon::None);
    }
    if (!encoding.warning.empty()) {
        services.showMessage(Utf16FromUtf8(encoding.warning), ApplicationTitle(),
                             MessageButtons::Ok, MessageIcon::None);
    }
    return QApplication::exec();
}
