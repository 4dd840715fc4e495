// Renders the two windows as a new user sees them and saves the pictures shown in the README:
// screenshots OUTPUT_FOLDER APPLICATION_FOLDER
// The single-text window is drawn without the skin (left) and with it (right), after the sample
// text was loaded and converted.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>

#include "batch/form2.h"
#include "shell/ui/app_context.h"
#include "shell/ui/qt_platform_services.h"
#include "shell/ui/qt_text.h"
#include "single/form1.h"

using namespace tessaline;

namespace {

// Answers every message box at once, so the tool never waits for a click.
class QuietServices : public QtPlatformServices {
public:
    MessageAnswer showMessage(const std::u16string&, const std::u16string&, MessageButtons buttons,
                              MessageIcon) override {
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
};

QPixmap SingleWindow(AppContext& context) {
    Form1 form(context, [] {});
    form.Form_Load();
    form.show();
    form.PushButton8_Click();
    form.PushButton2_Click();
    QApplication::processEvents();
    return form.grab();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER APPLICATION_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir settingsDir;
    QTemporaryDir bareFolder;  // an application folder without the skin file
    const SettingsStore settings(
        settingsDir.filePath(QStringLiteral("Brindlecote.ini")).toStdString());
    QuietServices services;
    AppContext bare{
        services,         settings,        CodePage::windows1252(), ToU16(bareFolder.path()),
        [] { return 1; }, EncodingPolicy{}};
    AppContext skinned{services,
                       settings,
                       CodePage::windows1252(),
                       ToU16(QString::fromLocal8Bit(argv[2])),
                       [] { return 1; },
                       EncodingPolicy{}};

    const QPixmap plain = SingleWindow(bare);
    const QPixmap withSkin = SingleWindow(skinned);
    QPixmap both(plain.width() + withSkin.width() + 24,
                 std::max(plain.height(), withSkin.height()));
    both.fill(QColor(0x55, 0x5f, 0x66));
    {
        QPainter painter(&both);
        painter.drawPixmap(0, 0, plain);
        painter.drawPixmap(plain.width() + 24, 0, withSkin);
    }
    bool ok = both.save(out.filePath(QStringLiteral("single-window.png")));

    Form2 form2(skinned);
    form2.Form_Load();
    form2.Text1()->setText(QStringLiteral("/home/user/Desktop/cleaned/"));
    const QDir samples(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/Samples"));
    for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
        form2.list().add(ToU16(samples.absoluteFilePath(name)));
    }
    form2.show();
    QApplication::processEvents();
    ok = form2.grab().save(out.filePath(QStringLiteral("batch-window.png"))) && ok;
    return ok ? 0 : 1;
}
