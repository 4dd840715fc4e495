/*
 * Builds what the program's windows share: the fixed top-level window, factories for push buttons,
 * frames and option buttons, and helpers for notices, error locations and the hand cursor. Each
 * factory sets a control's object name, geometry, accessible name and look. Each factory also
 * hands buttons and frames to the window's WindowPointer, which gives the custom pointer over
 * buttons and the default arrow over frames.
 */
#include "shell/ui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "files/text_file.h"
#include "shell/ui/app_context.h"
#include "shell/ui/dressing.h"
#include "shell/ui/layout.h"

namespace tessaline {
namespace {

// The desktop style shades the inside of a frame; the design has it in the frame's own colour,
// with a plain line around it.
class PlainFrameStyle : public QProxyStyle {
public:
    // The proxy wraps a new instance of the application's current style, looked up by name, so
    // primitives it leaves alone draw as the desktop would.
    PlainFrameStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Below the caption, where the desktop style starts its frame.
        const int top = std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                 option->fontMetrics.height()) +
                        3;
        painter->save();
        painter->setPen(option->palette.color(QPalette::Mid));
        // The right and bottom edges come in by one pixel so the one-pixel outline stays inside
        // the rect; with a font 16 pixels high and an indicator of 13, the line starts 19 pixels
        // down.
        painter->drawRect(option->rect.adjusted(0, top, -1, -1));
        painter->restore();
    }
};

}  // namespace

// Listing the title, system menu, minimize and close hints leaves out the maximize button, and
// setFixedSize stops resizing.
FixedWindow::FixedWindow(const char* name, QSize size)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromLatin1(name));
    setFixedSize(size);
}

void FixedWindow::showEvent(QShowEvent* event) {
    if (!placed_) CentreOnScreen(this);
    placed_ = true;
    QWidget::showEvent(event);
}

void FixedWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram();
}

std::u16string WindowLocation(std::u16string_view window, std::u16string_view procedure) {
    // For window Form1 and procedure Option_Click the text ends in Form1.Option_Click followed by
    // one space.
    return u"in Tessaline2021/08/31." + std::u16string(window) + u"." + std::u16string(procedure) +
           u" ";
}

QPushButton* MakePushButton(int number, const char* caption, QWidget* parent, QRect geometry,
                            WindowPointer& pointer) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    // The number names the button, so 4 gives PushButton4; the white Button role gives the white
    // face.
    button->setObjectName(QStringLiteral("PushButton%1").arg(number));
    button->setGeometry(geometry);
    button->setFont(PushButtonFont());
    button->setAccessibleName(button->text());
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::white);
    button->setPalette(palette);
    pointer.watchButton(button);
    return button;
}

QGroupBox* MakeFrame(const char* name, const char* caption, QWidget* parent, QRect geometry,
                     WindowPointer& pointer) {
    auto* frame = new QGroupBox(QString::fromUtf8(caption), parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(geometry);
    frame->setAccessibleName(frame->title());
    auto* style = new PlainFrameStyle;
    // QWidget::setStyle does not take ownership, so parenting the style to the frame deletes it
    // with the frame.
    style->setParent(frame);
    frame->setStyle(style);
    pointer.watchBackground(frame);
    return frame;
}

QRadioButton* MakeOptionButton(const char* name, const QString& caption, QGroupBox* frame,
                               QRect geometry) {
    auto* option = new QRadioButton(caption, frame);
    option->setObjectName(QString::fromLatin1(name));
    option->setGeometry(geometry);
    option->setAccessibleName(caption);
    return option;
}

void SetOptionState(QRadioButton* option, bool selected) {
    // An exclusive group keeps its selected button selected: let go of the group for a moment.
    const bool exclusive = option->autoExclusive();
    // To clear a checked option, exclusivity is switched off so that setChecked(false) holds, then
    // restored; checking an option leaves exclusivity on, so its sibling is cleared.
    if (!selected) option->setAutoExclusive(false);
    option->setChecked(selected);
    option->setAutoExclusive(exclusive);
}

void ShowNotice(PlatformServices& services, std::u16string_view text) {
    services.showMessage(std::u16string(text), ApplicationTitle(), MessageButtons::Ok,
                         MessageIcon::None);
}

void LoadHandCursor(Guard& guard, WindowPointer& pointer, std::u16string_view applicationFolder) {
    // No separator is added between the folder and the file name; without the file the custom
    // pointer stays a plain arrow.
    const std::u16string handCursor =
        std::u16string(applicationFolder) + std::u16string(kHandCursorFile);
    if (guard.test(104, [&] { return FileExists(handCursor); })) {
        guard.step(106, [&] { pointer.setCustomPicture(LoadPointerFile(handCursor)); });
    }
}

}  // namespace tessaline
