#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace tessaline {

inline constexpr std::u16string_view kProductTitle = u"Tessaline";

// Files in the application folder that dress the windows.
inline constexpr std::u16string_view kSkinFile = u"/x/o.cjs";
inline constexpr std::u16string_view kHandCursorFile = u"/HAND-M.CUR";
inline constexpr std::u16string_view kDragPointerFile = u"/drag.ico";

// The desktop's colour for the face of buttons and dialog boxes.
QColor ButtonFaceColour();

// Paints a control's background in one colour. Buttons (option buttons and check boxes included)
// fill with their button colour unless told to use their background colour, which this does.
void SetBackgroundColour(QWidget* control, const QColor& colour);

// Gives the window and its option buttons, check boxes, frames and labels the button-face colour.
void ApplyButtonColours(QWidget* window);

// With the skin file present in the application folder: the button-face colours, then the skin
// (a Qt style sheet) on the window. Without it the window keeps its white design. Throws Failure
// when the skin cannot be read; the colours already set stay.
void ApplySkin(QWidget* window, std::u16string_view applicationFolder);

// The application title: the product title less its last word, and less more words while it is
// longer than 40 characters. A title without a blank has no word to lose and is kept whole.
std::u16string ShortTitle(std::u16string_view productTitle);
// The title message boxes show; set once per run.
void SetApplicationTitle(std::u16string title);
const std::u16string& ApplicationTitle();

// The program's icon, in every size it has.
QIcon ApplicationIcon();

// A pointer from a Windows cursor (.cur) or icon (.ico) file, with the cursor's own hot spot.
// Throws Failure when the file cannot be read as one.
QCursor LoadPointerFile(std::u16string_view path);

}  // namespace tessaline
