/*
 * Builds and runs the single-text window: two text boxes, a keep-options frame with two option
 * buttons, and eleven push buttons held in buttons_ by their design number. Each handler builds a
 * Guard from its location text and runs its actions as numbered steps and tests.
 * KeepPrintableASCII or KeepPrintableASCIIExtended converts the text of text1_ into text2_, which
 * can be saved, printed or copied. Form_Load reads the option choice from the settings, each click
 * writes it back, and removal marks in text1_ show it. The open and save handlers share
 * commonDialog1_ and set the fields they rely on.
 */
#include "single/form1.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "files/text_file.h"
#include "filter/sieve.h"
#include "shell/error_report.h"
#include "shell/helpers.h"
#include "shell/ui/dressing.h"
#include "shell/ui/exact_text_box.h"
#include "shell/ui/layout.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/removal_marks.h"
#include "shell/ui/window.h"
#include "shell/web_addresses.h"

namespace tessaline {
namespace {

std::u16string Location(std::u16string_view procedure) {
    return WindowLocation(u"Form1", procedure);
}

}  // namespace

Form1::Form1(AppContext& context, std::function<void()> openBatchWindow)
    : FixedWindow("Form1", QSize(TwipsToPixels(8040), TwipsToPixels(9045))),
      context_(context),
      openBatchWindow_(std::move(openBatchWindow)) {
    buildLayout();
}

QPushButton* Form1::button(int number) const {
    // number must be one of the design numbers 1 to 11.
    return buttons_[number];
}

void Form1::buildLayout() {
    setFont(WindowFont());
    SetBackgroundColour(this, Qt::white);

    auto makeButton = [&](int number, const char* caption, QWidget* parent, QRect geometry) {
        // Storing by number lets the click connections and the tab order below find each button.
        return buttons_[number] = MakePushButton(number, caption, parent, geometry, pointer_);
    };
    auto makeTextBox = [&](const char* name, const char* description, QRect geometry) {
        auto* box = new ExactTextBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(QString::fromUtf8(description));
        box->setGeometry(geometry);
        // The viewport, not the box, receives the mouse events over the text, so that is what gets
        // watched.
        pointer_.watchBackground(box->viewport());
        return box;
    };

    makeButton(10, "Remove Non-Ascii From Multiple Text Files >", this,
               TwipsRect(120, 120, 7800, 405));
    text1_ = makeTextBox("Text1", "Text to convert", TwipsRect(120, 650, 7800, 2220));
    makeButton(4, "Load Text From Text File", this, TwipsRect(120, 2970, 3840, 405));
    makeButton(9, "Help", this, TwipsRect(4080, 2970, 3840, 405));
    makeButton(1, "Clear Text", this, TwipsRect(120, 3480, 3840, 405));
    makeButton(8, "Load Sample/Example Data", this, TwipsRect(4080, 3480, 3840, 405));

    frame1_ = MakeFrame("Frame1", "Keep Options", this, TwipsRect(120, 3930, 7800, 1095), pointer_);
    SetBackgroundColour(frame1_, Qt::white);
    option1_ = MakeOptionButton("Option1", QStringLiteral("Keep ASCII printable characters only"),
                                frame1_, TwipsRect(240, 300, 3840, 255));
    option2_ = MakeOptionButton(
        "Option2", QStringLiteral("Keep ASCII printable characters and Extended ASCII characters"),
        frame1_, TwipsRect(240, 650, 6135, 255));
    for (QRadioButton* option : {option1_, option2_})
        SetBackgroundColour(option, Qt::white);
    // Option1 starts checked; Form_Load may change it from the settings.
    option1_->setChecked(true);
    makeButton(11, "?", frame1_, TwipsRect(6480, 600, 480, 345));

    makeButton(2, "Start Conversion", this, TwipsRect(120, 5160, 7800, 405));
    text2_ = makeTextBox("Text2", "Converted text", TwipsRect(120, 5690, 7800, 2220));
    makeButton(6, "Save Results As Text File", this, TwipsRect(120, 8010, 3840, 405));
    makeButton(3, "Print Results", this, TwipsRect(4080, 8010, 3840, 405));
    makeButton(7, "Copy Results To Clipboard", this, TwipsRect(120, 8520, 3840, 405));
    makeButton(5, "Clear Results", this, TwipsRect(4080, 8520, 3840, 405));

    // The focus order of the design: tab index 0 to 15 (the frame itself takes no focus).
    const QList<QWidget*> order = {text1_,      text2_,      buttons_[6], buttons_[3],
                                   buttons_[5], buttons_[7], buttons_[4], buttons_[1],
                                   buttons_[2], buttons_[9], buttons_[8], buttons_[10],
                                   option1_,    option2_,    buttons_[11]};
    // Each pair is chained in turn, so the 15 widgets need 14 calls.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Watching the window itself gives the default arrow over the bare background between
    // controls.
    pointer_.watchBackground(this);

    connect(buttons_[1], &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(buttons_[2], &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(buttons_[3], &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(buttons_[4], &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(buttons_[5], &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(buttons_[6], &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(buttons_[7], &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(buttons_[8], &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(buttons_[9], &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(buttons_[10], &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(buttons_[11], &QPushButton::clicked, this, &Form1::PushButton11_Click);
    connect(option1_, &QRadioButton::clicked, this, &Form1::Option_Click);
    connect(option2_, &QRadioButton::clicked, this, &Form1::Option_Click);

    text1Marks_ = new RemovalMarks(text1_, context_.codePage);
    for (QRadioButton* option : {option1_, option2_})
        connect(option, &QRadioButton::toggled, this, &Form1::markRemovalsOfTheChosenOption);
    markRemovalsOfTheChosenOption();
}

void Form1::markRemovalsOfTheChosenOption() {
    // option1_ wins if both are checked; neither checked, which SetOptionState can leave, marks
    // nothing.
    if (option1_->isChecked())
        text1Marks_->setKeepOption(KeepOption::PrintableASCII);
    else if (option2_->isChecked())
        text1Marks_->setKeepOption(KeepOption::PrintableASCIIExtended);
    else
        text1Marks_->setKeepOption(std::nullopt);
}

void Form1::message(std::u16string_view text) {
    ShowNotice(context_.services, text);
}

void Form1::Form_Load() {
    Guard guard(context_.services, Location(u"Form_Load"));
    guard.step(100, [&] { ApplySkin(this, context_.applicationFolder); });
    LoadHandCursor(guard, pointer_, context_.applicationFolder);
    guard.step(108, [&] { OpenHomePageAtRandom(); });
    guard.step(126, [&] {
        setWindowTitle(ToQString(kProductTitle));
        setWindowIcon(ApplicationIcon());
        SetApplicationTitle(ShortTitle(kProductTitle));
    });
    // If the settings hold true for both, option1_ is checked first and then cleared when option2_
    // is checked; false for both leaves both clear.
    guard.step(128, [&] {
        SetOptionState(option1_, TextToBoolean(context_.settings.read(keys::kOption1)));
    });
    guard.step(130, [&] {
        SetOptionState(option2_, TextToBoolean(context_.settings.read(keys::kOption2)));
    });
}

void Form1::OpenHomePageAtRandom() {
    // Any draw other than 7 returns without opening anything.
    if (context_.drawOneToHundred() != 7) return;
    // The page opens through the desktop; when it cannot, start-up reports it and goes on.
    if (!context_.services.openUrl(std::u16string(kHomePage))) throw Failure(kFileNotFound);
}

void Form1::Option_Click() {
    // Both keys are written together, so the two windows share one stored choice.
    Guard guard(context_.services, Location(u"Option_Click"));
    guard.step(100, [&] {
        // The states are read after the click has already changed them.
        WriteKeepOptions(context_.settings, option1_->isChecked(), option2_->isChecked());
    });
}

void Form1::PushButton1_Click() {
    Guard guard(context_.services, Location(u"PushButton1_Click"));
    guard.step(100, [&] { text1_->setText(u""); });
}

void Form1::PushButton2_Click() {
    Guard guard(context_.services, Location(u"PushButton2_Click"));
    // With text, the pointer is busy during the conversion and "Done." follows; with an empty
    // input only the reminder is shown.
    if (guard.test(100, [&] { return !text1_->isEmpty(); })) {
        guard.step(102, [&] { pointer_.set(WindowPointer::Kind::Busy); });
        // If neither option is checked no conversion runs, text2_ keeps its text and "Done." is
        // still shown.
        if (guard.test(110, [&] { return option1_->isChecked(); })) {
            guard.step(112, [&] {
                text2_->setText(
                    KeepPrintableASCII(text1_->text(), context_.codePage, context_.services));
            });
        } else if (guard.test(114, [&] { return option2_->isChecked(); })) {
            guard.step(116, [&] {
                text2_->setText(KeepPrintableASCIIExtended(text1_->text(), context_.codePage,
                                                           context_.services));
            });
        }
        guard.step(118, [&] { pointer_.set(WindowPointer::Kind::Default); });
        guard.step(120, [&] { message(u"Done."); });
    } else {
        guard.step(122, [&] { message(u"You forgot to load text to convert."); });
    }
}

void Form1::PushButton3_Click() {
    Guard guard(context_.services, Location(u"PushButton3_Click"));
    // The pointer turns busy before the emptiness test, so it is reset below whether or not
    // anything prints.
    guard.step(100, [&] { pointer_.set(WindowPointer::Kind::Busy); });
    if (guard.test(108, [&] { return !text2_->isEmpty(); })) {
        // A CR LF pair is added after the text before it goes to printText.
        guard.step(110, [&] { context_.services.printText(text2_->text() + u"\r\n"); });
        guard.step(112, [&] { context_.services.endPrintDocument(); });
    }
    guard.step(114, [&] { pointer_.set(WindowPointer::Kind::Default); });
}

void Form1::OpenTextFile(const std::u16string& fileName) {
    // A caller passes a file through fileToOpen_, and the load handler takes it instead of showing
    // the dialog.
    fileToOpen_ = fileName;
    PushButton4_Click();
}

void Form1::PushButton4_Click() {
    // Taking the name out first means a later click of the button shows the dialog again.
    const std::optional<std::u16string> given = std::exchange(fileToOpen_, std::nullopt);
    Guard guard(context_.services, Location(u"PushButton4_Click"));
    // With the name cleared, a cancelled dialog leaves it empty and the handler returns before the
    // pointer turns busy.
    guard.step(100, [&] { commonDialog1_.fileName.clear(); });
    guard.step(102, [&] { commonDialog1_.filter = kTextFileFilter; });
    guard.step(104, [&] {
        if (given)
            commonDialog1_.fileName = *given;
        else
            context_.services.showOpenDialog(commonDialog1_);
    });
    if (guard.test(106, [&] { return commonDialog1_.fileName.empty(); })) return;
    guard.step(108, [&] { pointer_.set(WindowPointer::Kind::Busy); });
    // After a save the dialog still allows several files: a load reads the first one chosen.
    std::u16string path;
    // front() relies on the emptiness test above having found a name.
    guard.step(110, [&] { path = ChosenFiles(commonDialog1_).front(); });
    // The file is read before the box is touched, so a file that cannot be read leaves the text.
    ChunkList chunks;
    const bool read = guard.step(112, [&] {
        chunks = ReadTextFile(path, context_.codePage, context_.encoding.files);
    });
    // The chunks are joined with nothing between them; the box is filled once, not per chunk.
    guard.step(116, [&] {
        if (!read) return;
        std::u16string whole;
        std::size_t size = 0;
        // Two passes: the sizes are summed first so one allocation holds everything, e.g. chunks
        // of 3 and 5 units reserve 8.
        for (const auto& chunk : chunks)
            size += chunk.size();
        whole.reserve(size);
        for (const auto& chunk : chunks)
            whole += chunk;
        text1_->setText(whole);
    });
    guard.step(120, [&] { pointer_.set(WindowPointer::Kind::Default); });
}

void Form1::PushButton5_Click() {
    Guard guard(context_.services, Location(u"PushButton5_Click"));
    guard.step(100, [&] { text2_->setText(u""); });
}

void Form1::PushButton6_Click() {
    Guard guard(context_.services, Location(u"PushButton6_Click"));
    // Each field the save needs is set afresh, as the open handler shares commonDialog1_ and
    // changes its fileName and filter.
    guard.step(106, [&] { commonDialog1_.fileName.clear(); });
    guard.step(108, [&] {
        commonDialog1_.flags =
            kDialogReadOnly | kDialogAllowMultiSelect | kDialogExplorer | kDialogLongNames;
    });
    guard.step(110, [&] { commonDialog1_.title = u"Save"; });
    guard.step(112, [&] { commonDialog1_.filter = kTextFileFilter; });
    guard.step(114, [&] { context_.services.showSaveDialog(commonDialog1_); });
    std::u16string fileName;
    guard.step(116, [&] { fileName = commonDialog1_.fileName; });
    // An empty name, as after a cancelled dialog, returns before the pointer turns busy.
    if (guard.test(118, [&] { return fileName.empty(); })) return;
    guard.step(120, [&] { pointer_.set(WindowPointer::Kind::Busy); });
    guard.step(122, [&] {
        // text2_ is written whatever its length; no emptiness test comes first here.
        PrintTextToFile(text2_->text(), fileName, context_.codePage,
                        context_.encoding.unfiledText());
    });
    guard.step(124, [&] { pointer_.set(WindowPointer::Kind::Default); });
}

void Form1::PushButton7_Click() {
    Guard guard(context_.services, Location(u"PushButton7_Click"));
    guard.step(106, [&] { ClearClipboard(context_.services); });
    // A clipboard that refused every attempt is reported, and nothing claims that it worked.
    const bool copied = guard.step(108, [&] {
        if (!SetClipboardText(context_.services, text2_->text()))
            throw Failure(kCannotOpenClipboard);
    });
    if (!copied) return;
    guard.step(110, [&] {
        message(
            u"Results have been copied to the clipboard.\r\rClick a text area where you normally "
            u"type and press Ctrl+V to paste the clipboard.");
    });
}

void Form1::PushButton8_Click() {
    Guard guard(context_.services, Location(u"PushButton8_Click"));
    // kSampleText replaces whatever text1_ held.
    guard.step(100, [&] { text1_->setText(std::u16string(kSampleText)); });
}

void Form1::PushButton9_Click() {
    Guard guard(context_.services, Location(u"PushButton9_Click"));
    guard.step(100, [&] {
        // The contact page address is joined onto the end of the message.
        message(u"Questions? Please contact Team Brindlecote at " + std::u16string(kContactPage));
    });
}

void Form1::PushButton10_Click() {
    Guard guard(context_.services, Location(u"PushButton10_Click"));
    guard.step(100, [&] { openBatchWindow_(); });
    // hide(), unlike close(), sends no close event, so FixedWindow::closeEvent and its EndProgram
    // are not reached.
    guard.step(102, [&] { hide(); });
}

void Form1::PushButton11_Click() {
    Guard guard(context_.services, Location(u"PushButton11_Click"));
    // The result of openUrl is not checked here, while OpenHomePageAtRandom turns a failure into a
    // Failure.
    guard.step(100, [&] { context_.services.openUrl(std::u16string(kAsciiTablePage)); });
}

}  // namespace tessaline
