#pragma once

#include <QWidget>
#include <optional>

#include "batch/batch_list.h"
#include "filter/sieve.h"
#include "shell/platform_services.h"
#include "shell/ui/app_context.h"
#include "shell/ui/window.h"
#include "shell/ui/window_pointer.h"

class QGroupBox;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace tessaline {

inline constexpr std::u16string_view kListToolTip =
    u"Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    u"window to reveal full names.";
inline constexpr std::u16string_view kAddFilesFilter =
    u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr std::u16string_view kAddFilesTitle =
    u"Add File(s) - Hold Ctrl to select multiple files";
inline constexpr std::u16string_view kExtensionPrompt =
    u"Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    u"files, etc.)";

// The batch window: a list of files, the keep option, the output folder and the run that cleans
// every listed file into it.
class Form2 : public FixedWindow {
    Q_OBJECT
public:
    explicit Form2(AppContext& context);
    ~Form2() override;

    void Form_Load();

    BatchListModel& list() { return list_; }
    QTreeView* ListView1() const { return listView_; }
    QLineEdit* Text1() const { return text1_; }
    QRadioButton* Option1() const { return option1_; }
    QRadioButton* Option2() const { return option2_; }
    QProgressBar* ProgressBar1() const { return progressBar_; }
    QPushButton* button(int number) const { return buttons_[number]; }
    WindowPointer& pointer() { return pointer_; }
    // The progress value as set (a real number from 0 to 100; the bar shows it whole).
    double progressValue() const { return progressValue_; }
    bool running() const { return running_; }
    int selectedRow() const;
    void selectRow(int row);

    // The list's events, as the list view delivers them.
    bool acceptsDrag(const QMimeData* data) const;
    void ListView1_Drop(const QMimeData* data);
    void ListView1_KeyDown(int key);
    void ListView1_DblClick();
    void ListView1_ItemClick(int row);
    void ListView1_MouseDown();
    void ListView1_MouseMove(const QPoint& position);
    void ListView1_MouseUp();

public slots:
    void PushButton1_Click();  // Add File(s)
    void PushButton2_Click();  // Start Removing
    void PushButton3_Click();  // ASCII code table
    void PushButton4_Click();  // Add All File(s) In Folder
    void PushButton6_Click();  // Clear List
    void PushButton7_Click();  // Load Sample/Example Files
    void PushButton9_Click();  // choose the output folder
    void Option_Click();
    void Text1_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void message(std::u16string_view text);
    void removeSelected();
    std::optional<KeepOption> keepOption() const;
    void setProgress(double value, const QString& text);

    AppContext& context_;
    WindowPointer pointer_{this};
    FileDialogState commonDialog1_;
    BatchListModel list_;
    QTreeView* listView_ = nullptr;
    QPushButton* buttons_[10] = {};
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    double progressValue_ = 0;
    bool running_ = false;
    bool reportedText1Failure_ = false;

    // Dragging an item to a new place.
    bool listMouseDown_ = false;
    int dragSourceItem_ = -1;
};

}  // namespace tessaline
