/*
 * Runs the batch window: a list of text files filled by the file dialog, a folder search or drag
 * and drop, a keep option and an output folder kept in the settings, and a start button that
 * cleans each listed file into that folder. Every handler runs its steps through a Guard, whose
 * numbered lines are what failures are reported on. A run makes its sieves and RunOutputs once
 * from the list and walks the list by position, so items removed meanwhile are skipped. It lets
 * pending events through between files and hands replacing outputs to a CommitGroup, which is
 * committed before that output is looked at again and at the end.
 */
#include "batch/form2.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QUrl>

#include "batch/clean_file.h"
#include "files/folder_walk.h"
#include "files/native_path.h"
#include "files/text_file.h"
#include "shell/error_report.h"
#include "shell/helpers.h"
#include "shell/paths.h"
#include "shell/ui/dressing.h"
#include "shell/ui/frame_pacer.h"
#include "shell/ui/layout.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/window.h"
#include "shell/web_addresses.h"

namespace tessaline {
namespace {

// Failures are reported against this window's name and the handler named here.
std::u16string Location(std::u16string_view procedure) {
    return WindowLocation(u"Form2", procedure);
}

// What the bar shows whenever no file is being processed; it is put back at the end of a run.
const QString kProgressAtRest = QStringLiteral("Progress Bar");
// Cleaning a file of this size may outlast a screen refresh.
constexpr std::uint64_t kLongEnoughToSee = 1 << 20;

// The path of a dropped file with the very bytes of its name: a name that is no UTF-8 comes
// percent-encoded, and decoding it to text would lose those bytes.
std::u16string DroppedPath(const QUrl& url) {
    // The fully encoded path holds only ASCII, so toLatin1 keeps it intact; fromPercentEncoding
    // then gives back the raw bytes, e.g. %FF becomes the single byte 0xFF.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return PathFromNative(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The bar shows its caption as it is: a "%" in a file name is no format code.
class CaptionProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    // QProgressBar::text() would substitute %p, %v and %m in the format; returning the format
    // itself shows the caption character for character.
    QString text() const override { return format(); }
};

}  // namespace

// The fixed size is given in twips and converted to pixels; every widget is made in buildLayout
// before any handler can run.
Form2::Form2(AppContext& context)
    : FixedWindow("Form2", QSize(TwipsToPixels(8040), TwipsToPixels(6795))), context_(context) {
    buildLayout();
}

Form2::~Form2() = default;

void Form2::buildLayout() {
    setFont(WindowFont());
    SetBackgroundColour(this, Qt::white);

    listView_ = new QTreeView(this);
    listView_->setObjectName(QStringLiteral("ListView1"));
    listView_->setGeometry(TwipsRect(120, 120, 7800, 2535));
    listView_->setModel(&list_);
    listView_->setRootIsDecorated(false);
    listView_->setUniformRowHeights(true);
    listView_->setItemsExpandable(false);
    listView_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setDragEnabled(false);
    listView_->setAcceptDrops(true);
    // Drops land on the viewport, so it must accept them as well as the view for DragEnter and
    // Drop to reach the filter.
    listView_->viewport()->setAcceptDrops(true);
    listView_->setFont(WindowFont());
    listView_->setToolTip(ToQString(kListToolTip));
    listView_->setAccessibleName(QStringLiteral("Files to clean"));
    listView_->setAccessibleDescription(ToQString(kListToolTip));
    listView_->header()->setStretchLastSection(false);
    // Tracking lets moves with no button pressed reach the filter too, so the pointer can be reset
    // over the background.
    listView_->viewport()->setMouseTracking(true);
    listView_->viewport()->installEventFilter(this);
    listView_->installEventFilter(this);

    // Buttons are stored in buttons_ under their design number, which the tab order and the
    // connects below index.
    auto makeButton = [&](int number, const char* caption, QWidget* parent, QRect geometry) {
        return buttons_[number] = MakePushButton(number, caption, parent, geometry, pointer_);
    };
    auto makeFrame = [&](const char* name, const char* caption, QRect geometry) {
        return MakeFrame(name, caption, this, geometry, pointer_);
    };

    makeButton(1, "Add File(s)", this, TwipsRect(120, 2750, 3840, 405));
    makeButton(4, "Add All File(s) In Folder", this, TwipsRect(4080, 2750, 3840, 405));
    makeButton(6, "Clear List", this, TwipsRect(120, 3260, 3840, 405));
    makeButton(7, "Load Sample/Example Files", this, TwipsRect(4080, 3260, 3840, 405));

    frame1_ = makeFrame("Frame1", "Keep Options", TwipsRect(120, 3720, 7800, 1095));
    option1_ = MakeOptionButton("Option1", QStringLiteral("Keep ASCII printable characters only"),
                                frame1_, TwipsRect(240, 300, 3840, 255));
    option2_ = MakeOptionButton(
        "Option2",
        QStringLiteral("Keep ASCII printable characters only and Extended ASCII characters"),
        frame1_, TwipsRect(240, 650, 6735, 255));
    // Option1 starts checked, so keepOption has a value before Form_Load applies the stored state.
    option1_->setChecked(true);
    makeButton(3, "?", frame1_, TwipsRect(6480, 600, 480, 345));

    frame3_ = makeFrame("Frame3", "Save Results To This Folder", TwipsRect(120, 4890, 7800, 810));
    text1_ = new QLineEdit(frame3_);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(TwipsRect(240, 300, 6495, 345));
    text1_->setAccessibleName(QStringLiteral("Output folder"));
    makeButton(9, "...", frame3_, TwipsRect(6840, 300, 720, 345));

    makeButton(2, "Start Removing", this, TwipsRect(120, 5820, 7800, 405));
    progressBar_ = new CaptionProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setAccessibleName(QStringLiteral("Progress"));
    progressBar_->setGeometry(TwipsRect(120, 6340, 7800, 405));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setAlignment(Qt::AlignCenter);
    progressBar_->setFormat(kProgressAtRest);
    QPalette white = progressBar_->palette();
    white.setColor(QPalette::Base, Qt::white);
    progressBar_->setPalette(white);

    // The focus order of the design: tab index 0 to 13 (frames take no focus themselves).
    const QList<QWidget*> order = {listView_,   progressBar_, buttons_[1], buttons_[4],
                                   buttons_[2], buttons_[6],  buttons_[7], text1_,
                                   buttons_[9], option2_,     option1_,    buttons_[3]};
    // Each widget is chained to the next one: the 12 widgets give 11 setTabOrder calls.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    pointer_.watchBackground(this);

    connect(buttons_[1], &QPushButton::clicked, this, &Form2::PushButton1_Click);
    connect(buttons_[2], &QPushButton::clicked, this, &Form2::PushButton2_Click);
    connect(buttons_[3], &QPushButton::clicked, this, &Form2::PushButton3_Click);
    connect(buttons_[4], &QPushButton::clicked, this, &Form2::PushButton4_Click);
    connect(buttons_[6], &QPushButton::clicked, this, &Form2::PushButton6_Click);
    connect(buttons_[7], &QPushButton::clicked, this, &Form2::PushButton7_Click);
    connect(buttons_[9], &QPushButton::clicked, this, &Form2::PushButton9_Click);
    // Both options share one handler, which stores the two states together.
    connect(option1_, &QRadioButton::clicked, this, &Form2::Option_Click);
    connect(option2_, &QRadioButton::clicked, this, &Form2::Option_Click);
    // textChanged fires on setText as well, so the texts set by Form_Load and by the folder button
    // are stored too.
    connect(text1_, &QLineEdit::textChanged, this, &Form2::Text1_Change);
}

void Form2::message(std::u16string_view text) {
    ShowNotice(context_.services, text);
}

// -1 when nothing is selected; with single selection the first selected row is the only one.
int Form2::selectedRow() const {
    const QModelIndexList rows = listView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void Form2::selectRow(int row) {
    listView_->selectionModel()->select(
        list_.index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index is moved with NoUpdate, so it does not change the selection just made.
    listView_->selectionModel()->setCurrentIndex(list_.index(row), QItemSelectionModel::NoUpdate);
}

// No option when neither button is checked; CleanFile asks again before each chunk and writes
// nothing for a chunk without one.
std::optional<KeepOption> Form2::keepOption() const {
    if (option1_->isChecked()) return KeepOption::PrintableASCII;
    if (option2_->isChecked()) return KeepOption::PrintableASCIIExtended;
    return std::nullopt;
}

// The value is kept as a double in progressValue_, so the caption step can set the same value
// again; the bar truncates it, e.g. 2 of 3 files gives 66.67 and shows 66.
void Form2::setProgress(double value, const QString& text) {
    progressValue_ = value;
    progressBar_->setValue(static_cast<int>(value));
    progressBar_->setFormat(text);
}

// Each setting is applied in its own guarded step, so one that fails is reported and the rest
// still load.
void Form2::Form_Load() {
    Guard guard(context_.services, Location(u"Form_Load"));
    guard.step(100, [&] { ApplyButtonColours(this); });
    LoadHandCursor(guard, pointer_, context_.applicationFolder);
    guard.step(108, [&] {
        setWindowTitle(ToQString(kProductTitle));
        setWindowIcon(ApplicationIcon());
    });
    guard.step(110, [&] { list_.addColumn(QStringLiteral("Text File(s)")); });
    guard.step(112, [&] { listView_->header()->resizeSection(0, TwipsToPixels(7000)); });
    // The desktop default is worked out first, on every load; without a desktop the whole step
    // fails and the box stays empty.
    guard.step(114, [&] {
        // The desktop is only the default, used when no folder is stored.
        const std::u16string desktop = SpecialFolderDir(context_.services);
        text1_->setText(ToQString(context_.settings.read(keys::kText1.name, desktop)));
    });
    guard.step(
        116, [&] { SetOptionState(option1_, ReadKeepOption(context_.settings, keys::kOption1)); });
    guard.step(
        118, [&] { SetOptionState(option2_, ReadKeepOption(context_.settings, keys::kOption2)); });
}

void Form2::Option_Click() {
    Guard guard(context_.services, Location(u"Option_Click"));
    guard.step(100, [&] {
        WriteKeepOptions(context_.settings, option1_->isChecked(), option2_->isChecked());
    });
}

void Form2::Text1_Change() {
    // Stored at every change; a store that cannot be written is reported once, not per keystroke.
    Guard guard(context_.services, Location(u"Text1_Change"));
    // This handler replaces the usual report for the guard; the flag is a member, so it stays set
    // across every later change while the window lives.
    guard.divert([this](const Failure& failure, int line) {
        if (reportedText1Failure_) return;
        reportedText1Failure_ = true;
        ShowErrorReport(context_.services, failure.description(), Location(u"Text1_Change"), line);
    });
    guard.step(100, [&] { context_.settings.write(keys::kText1, ToU16(text1_->text())); });
}

void Form2::PushButton1_Click() {
    Guard guard(context_.services, Location(u"PushButton1_Click"));
    bool tooMany = false;
    // The name is cleared and the flags, title and filter are set before each opening, so an
    // earlier selection never carries over.
    guard.step(100, [&] { commonDialog1_.fileName.clear(); });
    guard.step(102, [&] {
        commonDialog1_.flags =
            kDialogReadOnly | kDialogAllowMultiSelect | kDialogExplorer | kDialogLongNames;
    });
    guard.step(104, [&] { commonDialog1_.title = kAddFilesTitle; });
    guard.step(106, [&] { commonDialog1_.filter = kAddFilesFilter; });
    guard.step(108, [&] {
        try {
            context_.services.showOpenDialog(commonDialog1_);
        } catch (const Failure& failure) {
            // Only a selection too large for the dialog's buffer is handled here; any other
            // failure is rethrown and reported on this step.
            if (failure.number() != kFileDialogBufferTooSmall) throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        guard.step(110, [&] {
            message(
                u"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
                u"button.");
        });
        return;
    }
    // An empty name, as cleared at the start, means nothing was chosen.
    if (guard.test(112, [&] { return commonDialog1_.fileName.empty(); })) return;
    // One name is added as the dialog gave it; several are joined to their folder.
    std::vector<std::u16string> paths;
    guard.step(114, [&] { paths = ChosenFiles(commonDialog1_); });
    // Several chosen names come separated by NUL characters; both branches add the same paths and
    // differ only in the line a failure is reported on.
    const bool several = commonDialog1_.fileName.find(u'\0') != std::u16string::npos;
    if (!several) {
        guard.step(116, [&] { list_.addMany(paths); });
    } else {
        guard.step(118, [&] { list_.addMany(paths); });
    }
}

// A drag is taken only when it carries at least one URL and all of them are local files; one
// remote URL refuses the whole drop.
bool Form2::acceptsDrag(const QMimeData* data) const {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return false;
    }
    return true;
}

void Form2::ListView1_Drop(const QMimeData* data) {
    if (!acceptsDrag(data)) return;
    Guard guard(context_.services, Location(u"ListView1_OLEDragDrop"));
    for (const QUrl& url : data->urls()) {
        const std::u16string path = DroppedPath(url);
        // A path that is not a folder is listed as a single file.
        if (!guard.test(100, [&] { return IsFolder(path); })) {
            guard.step(102, [&] { list_.add(path); });
            continue;
        }
        // Each dropped folder starts from an empty collection, so every file is listed once.
        std::vector<std::u16string> files;
        guard.step(104, [&] { files = CollectFolderFiles(path, u"*.*", guard, 106); });
        guard.step(108, [&] { list_.addMany(files); });
    }
}

void Form2::removeSelected() {
    // Nothing is removed while the pointer is busy, as it is during a run or a folder search, or
    // from an empty list.
    if (pointer_.isBusy() || list_.count() == 0) return;
    const int row = selectedRow();
    if (row >= 0) list_.removeAt(static_cast<std::size_t>(row));
}

void Form2::ListView1_KeyDown(int key) {
    if (key == Qt::Key_Delete) removeSelected();
}

void Form2::ListView1_DblClick() {
    removeSelected();
}

void Form2::ListView1_ItemClick(int row) {
    // The drag pointer from the application folder; a plain arrow when the file is missing.
    QCursor pointer(Qt::ArrowCursor);
    try {
        // Loaded at every click; a pointer file that cannot be loaded leaves the arrow without any
        // report.
        pointer = LoadPointerFile(context_.applicationFolder + std::u16string(kDragPointerFile));
    } catch (const Failure&) {
    }
    listView_->viewport()->setCursor(pointer);
    // The clicked row becomes the item that a following drag moves.
    dragSourceItem_ = row;
}

void Form2::ListView1_MouseDown() {
    listMouseDown_ = true;
}

// With the button down, the dragged item is swapped with the one under the pointer and
// dragSourceItem_ follows it, so the item travels one swap per move.
void Form2::ListView1_MouseMove(const QPoint& position) {
    pointer_.overBackground();
    if (!listMouseDown_) return;
    const int target = listView_->indexAt(position).row();
    // Nothing happens off the rows, before any item was clicked, or when the remembered row is
    // past the end after removals.
    if (target < 0 || dragSourceItem_ < 0 ||
        static_cast<std::size_t>(dragSourceItem_) >= list_.count())
        return;
    const std::u16string moving = list_.item(static_cast<std::size_t>(dragSourceItem_));
    const std::u16string there = list_.item(static_cast<std::size_t>(target));
    if (moving == there) return;  // equal texts are never exchanged
    list_.setItem(static_cast<std::size_t>(dragSourceItem_), there);
    list_.setItem(static_cast<std::size_t>(target), moving);
    selectRow(target);
    dragSourceItem_ = target;
    // Near the top or bottom edge of the list, bring the next item into view.
    const int edge = std::max(listView_->sizeHintForRow(0), 8);
    // e.g. with rows 20 pixels high, the pointer at y=5 over row 4 scrolls row 3 into view.
    if (position.y() < edge && target >= 1) {
        listView_->scrollTo(list_.index(target - 1));
    } else if (position.y() > listView_->viewport()->height() - edge &&
               static_cast<std::size_t>(target) + 1 < list_.count()) {
        listView_->scrollTo(list_.index(target + 1));
    }
}

void Form2::ListView1_MouseUp() {
    listMouseDown_ = false;
    listView_->viewport()->setCursor(Qt::ArrowCursor);
}

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    // Key presses go on to the view after ListView1_KeyDown, so the view still moves its selection
    // with the keys.
    if (watched == listView_ && event->type() == QEvent::KeyPress) {
        ListView1_KeyDown(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    if (watched != listView_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int row = listView_->indexAt(at).row();
            ListView1_MouseDown();
            if (row >= 0) {
                selectRow(row);
                ListView1_ItemClick(row);
            }
            // A press on a row is consumed, so the view does not change the selection itself; a
            // press on blank space goes on to the view.
            return row >= 0;
        }
        case QEvent::MouseMove:
            ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Moves are consumed while the button is down, so the view does not also handle them.
            return listMouseDown_;
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            return false;
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            // Consumed after removing the selected item.
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's DragEnter event derives from its DragMove event, so one cast serves both.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (acceptsDrag(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (acceptsDrag(drop->mimeData())) {
                drop->acceptProposedAction();
                // The drop is accepted before the files are listed, whatever adding them then
                // meets.
                ListView1_Drop(drop->mimeData());
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void Form2::PushButton6_Click() {
    Guard guard(context_.services, Location(u"PushButton6_Click"));
    guard.step(100, [&] {
        // The list is left as it is while the pointer is busy.
        if (!pointer_.isBusy()) list_.clear();
    });
}

void Form2::PushButton7_Click() {
    Guard guard(context_.services, Location(u"PushButton7_Click"));
    guard.step(100, [&] {
        AddSampleFiles(list_, context_.settings, context_.codePage, context_.services,
                       context_.applicationFolder, ApplicationTitle());
    });
}

void Form2::PushButton3_Click() {
    Guard guard(context_.services, Location(u"PushButton3_Click"));
    guard.step(100, [&] { context_.services.openUrl(std::u16string(kAsciiTablePage)); });
}

void Form2::PushButton4_Click() {
    Guard guard(context_.services, Location(u"PushButton4_Click"));
    std::u16string extension;
    std::u16string folder;
    guard.step(100, [&] {
        // The last extension is offered as the default; an empty answer ends the handler and is
        // not stored.
        extension = context_.services.inputBox(std::u16string(kExtensionPrompt), ApplicationTitle(),
                                               context_.settings.read(keys::kExtension));
    });
    guard.step(102, [&] {
        if (!extension.empty()) context_.settings.write(keys::kExtension, extension);
    });
    if (guard.test(104, [&] { return extension.empty(); })) return;
    guard.step(106, [&] {
        folder = BrowseForFolder(context_.services, u"Please select folder:",
                                 context_.settings.read(keys::kLastFolder));
    });
    if (guard.test(333, [&] { return folder.empty(); })) return;
    guard.step(334, [&] { context_.settings.write(keys::kLastFolder, folder); });
    // The busy pointer also makes removal and clearing of the list refuse while the folder is
    // walked.
    guard.step(108, [&] { pointer_.set(WindowPointer::Kind::Busy); });
    std::vector<std::u16string> files;
    // Only names matching *. plus the extension are collected, e.g. txt gives *.txt.
    guard.step(110, [&] { files = CollectFolderFiles(folder, u"*." + extension, guard, 112); });
    guard.step(114, [&] { list_.addMany(files); });
    guard.step(140, [&] { pointer_.set(WindowPointer::Kind::Default); });
}

void Form2::PushButton9_Click() {
    Guard guard(context_.services, Location(u"PushButton9_Click"));
    std::u16string folder;
    guard.step(100, [&] {
        folder = BrowseForFolder(context_.services, u"Please select folder:",
                                 context_.settings.read(keys::kLastFolderDot));
    });
    if (guard.test(102, [&] { return folder.empty(); })) return;
    bool endsWithSeparator = false;
    guard.step(104, [&] {
        context_.settings.write(keys::kLastFolderDot, folder);
        // The folder is not empty here, so back() has a character to read.
        endsWithSeparator = folder.back() == Separator(PathStyle::Native);
    });
    // A separator is added only when it is missing, so the output folder box always ends with one.
    if (!endsWithSeparator) {
        guard.step(106, [&] { text1_->setText(ToQString(folder + Separator(PathStyle::Native))); });
    } else {
        guard.step(108, [&] { text1_->setText(ToQString(folder)); });
    }
}

void Form2::PushButton2_Click() {
    // A second run while one is in progress is refused without a word: the first goes on.
    if (running_) return;
    Guard guard(context_.services, Location(u"PushButton2_Click"));
    // The list must hold items and the box must name an existing folder before anything of the run
    // is set up.
    if (!guard.test(100, [&] { return list_.count() > 0; })) {
        guard.step(144, [&] { message(u"No files added."); });
        return;
    }
    if (!guard.test(102, [&] { return IsFolder(ToU16(text1_->text())); })) {
        guard.step(142, [&] { message(u"Folder does not exist. Please select another folder."); });
        return;
    }
    // Set before events are let through between files, so a start click handled then returns at
    // once.
    running_ = true;
    // The bar takes every file's value and name, but the window is painted at most once a screen
    // refresh: painting the bar costs more than cleaning a small file.
    std::optional<FramePacer> pacer(std::in_place, this);
    // The sieves and the record of outputs are made once for the whole run; RunOutputs takes the
    // items as listed at the start.
    const RunSieves sieves(context_.codePage, context_.services, context_.encoding.files);
    const std::size_t n = list_.count();
    RunOutputs outputs(list_.items());
    // Replaced files are made durable a group at a time, before their renames.
    CommitGroup group([&](const CommitGroup::Item& item, const Failure* failure) {
        if (!failure) {
            outputs.written(item.source, item.output);
            return;
        }
        guard.step(124, [&] { throw *failure; });
    });
    // i counts from 1 and the item is i - 1; the list's length is read again each time, because
    // handlers run between files can shorten it.
    for (std::size_t i = 1; i <= n; ++i) {
        std::u16string source;
        // Items removed during the run: the ones past the end are not there to clean.
        if (!guard.step(106, [&] {
                if (i > list_.count()) throw Failure(kInvalidProcedureCall);
                source = list_.item(i - 1);
            })) {
            continue;
        }
        guard.step(108, [&] {
            // The share is of the list's current length, e.g. item 3 of 4 gives 75; the caption is
            // kept until the next step.
            setProgress(static_cast<double>(i) / static_cast<double>(list_.count()) * 100.0,
                        progressBar_->format());
        });
        guard.step(110, [&] {
            // progressValue_ holds the value just set, so only the caption changes.
            setProgress(progressValue_, QStringLiteral("Processing: ") +
                                            ToQString(ShownPath(FileNameOfPath(source))));
        });
        // When a refresh is due, the screen shows the file about to be cleaned; a file large
        // enough to take a while is shown in any case, so the bar never names an earlier one.
        if (SizeOfFile(source) >= kLongEnoughToSee)
            pacer->paintNow();
        else
            pacer->paintIfDue();
        // Pending events run here, so the user can click, remove items or close the window between
        // files.
        guard.step(112, [&] { context_.services.processPendingEvents(); });
        if (context_.services.programEnding()) break;  // closed: no further file is started
        // Set again for each file, and it keeps list removal and clearing refused while that file
        // is cleaned.
        guard.step(114, [&] { pointer_.set(WindowPointer::Kind::Busy); });
        std::u16string output;
        std::optional<std::u16string> earlier;
        bool outputMissing = false;
        // An output that is another listed file is refused; one that replaces an earlier
        // output of this run is said. The one look at the output serves the writer too.
        if (!guard.step(116, [&] {
                output = OutputPathFor(ToU16(text1_->text()), source);
                // A replacement still pending for this output is committed first, so the look
                // below sees the file it leaves and RunOutputs has recorded it.
                if (group.pendingFor(output)) group.commitAll();
                const RunOutputs::Look look = RunOutputs::LookAt(output);
                // nothingThere lets CleanFile skip its own look at the output.
                outputMissing = look.nothingThere;
                earlier = outputs.check(source, output, look.identity);
            })) {
            continue;
        }
        if (earlier) guard.step(116, [&] { throw OutputReplaced(source, output, *earlier); });
        // The keep option is read from the buttons before each chunk; replacing outputs go to the
        // group, so written can stay false here and the group's callback records them instead.
        const CleanOutcome outcome = CleanFile(
            guard, source, output, sieves, [this] { return keepOption(); }, {}, &group,
            outputMissing);
        // An output committed at once is recorded with the identity CleanFile already took, so it
        // is not looked at again.
        if (outcome.written) outputs.written(source, output, outcome.output);
    }
    // Replacements still pending are committed before the run ends, also when closing broke the
    // loop.
    group.commitAll();
    guard.step(134, [&] { pointer_.set(WindowPointer::Kind::Default); });
    // The value is reset under the current caption first, then the caption goes back to
    // kProgressAtRest.
    guard.step(136, [&] { setProgress(0, progressBar_->format()); });
    guard.step(138, [&] { setProgress(0, kProgressAtRest); });
    pacer.reset();  // the bar at rest is painted before "Done." shows
    running_ = false;
    // No closing notice when the program is ending.
    if (!context_.services.programEnding()) guard.step(140, [&] { message(u"Done."); });
}

}  // namespace tessaline
