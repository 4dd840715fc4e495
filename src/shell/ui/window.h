#pragma once

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QWidget>
#include <string>
#include <string_view>

#include "shell/error_report.h"
#include "shell/ui/window_pointer.h"

namespace tessaline {

// What the program's two windows share: a fixed size with no maximize button, centred on the
// screen when first shown, and closing either ends the program.
class FixedWindow : public QWidget {
    Q_OBJECT
public:
    FixedWindow(const char* name, QSize size);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool placed_ = false;
};

// The location text of a guarded procedure of a window: "in Tessaline2021/08/31.Form1.Form_Load ".
std::u16string WindowLocation(std::u16string_view window, std::u16string_view procedure);

// A push button as both windows have them: named PushButtonN, Arial 11.25 pt bold on white, the
// hand pointer over it.
QPushButton* MakePushButton(int number, const char* caption, QWidget* parent, QRect geometry,
                            WindowPointer& pointer);

// A frame (group box) as both windows have them: named, captioned, its inside in its own
// background colour with a plain line around it, the default pointer over it.
QGroupBox* MakeFrame(const char* name, const char* caption, QWidget* parent, QRect geometry,
                     WindowPointer& pointer);

// An option button of a keep-option frame, named by its caption for screen readers too.
QRadioButton* MakeOptionButton(const char* name, const QString& caption, QGroupBox* frame,
                               QRect geometry);

// Sets an option button as the settings say. Unlike a click, this can leave both options of a
// group clear: a stored choice of neither is shown as neither.
void SetOptionState(QRadioButton* option, bool selected);

// A notice with an OK button, no icon and the application title.
void ShowNotice(PlatformServices& services, std::u16string_view text);

// The load steps 104 and 106 of both windows: the hand cursor from the application folder, when
// the file is there.
void LoadHandCursor(Guard& guard, WindowPointer& pointer, std::u16string_view applicationFolder);

}  // namespace tessaline
