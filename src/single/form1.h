#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "shell/platform_services.h"
#include "shell/ui/app_context.h"
#include "shell/ui/window.h"
#include "shell/ui/window_pointer.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tessaline {

class ExactTextBox;
class RemovalMarks;

inline constexpr std::u16string_view kSampleText =
    u"Pok\u00E9mon becomes Pokemon \r\n\tand \u00D6land becomes Oland";
inline constexpr std::u16string_view kTextFileFilter =
    u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// The single-text window: one input text, the keep option, the result and its commands.
class Form1 : public FixedWindow {
    Q_OBJECT
public:
    // openBatchWindow shows the batch window (loading it on first use).
    Form1(AppContext& context, std::function<void()> openBatchWindow);

    // The start-up sequence; the window is shown after it.
    void Form_Load();

    ExactTextBox* Text1() const { return text1_; }
    ExactTextBox* Text2() const { return text2_; }
    QRadioButton* Option1() const { return option1_; }
    QRadioButton* Option2() const { return option2_; }
    QPushButton* button(int number) const;  // PushButton1 to PushButton11
    WindowPointer& pointer() { return pointer_; }
    const FileDialogState& CommonDialog1() const { return commonDialog1_; }

    // Loads a file into Text1 as "Load Text From Text File" does, without asking for it.
    void OpenTextFile(const std::u16string& fileName);

    // Opens the maker's home page on one start in a hundred. Throws Failure when the desktop
    // cannot open it.
    void OpenHomePageAtRandom();

public slots:
    void PushButton1_Click();   // Clear Text
    void PushButton2_Click();   // Start Conversion
    void PushButton3_Click();   // Print Results
    void PushButton4_Click();   // Load Text From Text File
    void PushButton5_Click();   // Clear Results
    void PushButton6_Click();   // Save Results As Text File
    void PushButton7_Click();   // Copy Results To Clipboard
    void PushButton8_Click();   // Load Sample/Example Data
    void PushButton9_Click();   // Help
    void PushButton10_Click();  // open the batch window
    void PushButton11_Click();  // ASCII code table
    void Option_Click();        // either keep option

private:
    void buildLayout();
    void message(std::u16string_view text);
    void markRemovalsOfTheChosenOption();

    AppContext& context_;
    std::function<void()> openBatchWindow_;
    WindowPointer pointer_{this};
    FileDialogState commonDialog1_;
    std::optional<std::u16string> fileToOpen_;  // OpenTextFile's file, in place of the dialog
    QPushButton* buttons_[12] = {};
    ExactTextBox* text1_ = nullptr;
    ExactTextBox* text2_ = nullptr;
    RemovalMarks* text1Marks_ = nullptr;  // what the chosen option removes from Text1
    QGroupBox* frame1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
};

}  // namespace tessaline
