#include "shell/ui/dressing.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QWidget>
#include <filesystem>

#include "files/native_path.h"
#include "shell/failure.h"
#include "shell/ui/qt_text.h"

// The icons are compiled into the library; a static library has to ask for them.
static void LoadArtworkResources() {
    Q_INIT_RESOURCE(tessaline);
}

namespace tessaline {
namespace {

// Option buttons, check boxes, frames and labels take the window's colour; text boxes, push
// buttons and the rest keep their own.
void PaintWindowAndItsPlainControls(QWidget* window, const QColor& colour) {
    SetBackgroundColour(window, colour);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control) ||
            qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control)) {
            SetBackgroundColour(control, colour);
        }
    }
}

QByteArray ReadWholeFile(std::u16string_view path) {
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw file.error() == QFileDevice::PermissionsError ? Failure(kPermissionDenied)
                                                            : FailureForPath(ENOENT, path);
    }
    return file.readAll();
}

std::u16string& TitleStore() {
    static std::u16string title(kProductTitle);
    return title;
}

}  // namespace

void SetBackgroundColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
    control->setBackgroundRole(QPalette::Window);
    control->setAutoFillBackground(true);
}

QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

void ApplyButtonColours(QWidget* window) {
    PaintWindowAndItsPlainControls(window, ButtonFaceColour());
}

void ApplySkin(QWidget* window, std::u16string_view applicationFolder) {
    const std::u16string skin = std::u16string(applicationFolder) + std::u16string(kSkinFile);
    std::error_code error;
    if (!std::filesystem::is_regular_file(NativePath(skin), error)) return;
    PaintWindowAndItsPlainControls(window, ButtonFaceColour());
    // The skin itself: our style sheet, handed over as the file holds it.
    window->setStyleSheet(QString::fromUtf8(ReadWholeFile(skin)));
}

std::u16string ShortTitle(std::u16string_view productTitle) {
    std::u16string title(productTitle);
    do {
        const std::size_t blank = title.rfind(u' ');
        if (blank == std::u16string::npos) break;  // no word to lose: keep it whole
        title.resize(blank);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle(std::u16string title) {
    TitleStore() = std::move(title);
}

const std::u16string& ApplicationTitle() {
    return TitleStore();
}

QIcon ApplicationIcon() {
    static const bool loaded = (LoadArtworkResources(), true);
    (void)loaded;
    QIcon icon;
    for (int size : {32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/tessaline-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

QCursor LoadPointerFile(std::u16string_view path) {
    const QByteArray bytes = ReadWholeFile(path);
    auto word = [&](int at) {
        return at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at]) |
                                           static_cast<unsigned char>(bytes[at + 1]) << 8
                                     : -1;
    };
    // Icon directory: reserved 0, type 1 (icon) or 2 (cursor), count; the first entry's
    // planes and bit count fields hold a cursor's hot spot.
    const int type = word(2);
    if (word(0) != 0 || (type != 1 && type != 2) || word(4) < 1)
        throw Failure(kInvalidProcedureCall);
    const QImage image = QImage::fromData(bytes, type == 2 ? "CUR" : "ICO");
    if (image.isNull()) throw Failure(kInvalidProcedureCall);
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (type == 2) return QCursor(pixmap, word(10), word(12));
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

}  // namespace tessaline
