/*
 * Carries out the platform services through Qt: message and input boxes, file and folder dialogs,
 * the default printer, the clipboard and the desktop's folder and URL openers. Message and input
 * boxes open over the active window and break lines at a lone CR as well as at CR LF. The file
 * dialogs read a pipe-separated filter that QtFilter turns into Qt's form, and write their answer
 * back into the FileDialogState, leaving it empty when nothing is chosen. Printing is done in two
 * steps: printText only gathers text, and endPrintDocument prints everything gathered as one
 * document and always empties the store first.
 */
#include "shell/ui/qt_platform_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>

#include "shell/failure.h"
#include "shell/ui/app_context.h"
#include "shell/ui/qt_text.h"

namespace tessaline {

namespace {

// A lone CR breaks a line in a message as CR LF does.
QString ForDisplay(const std::u16string& text) {
    // CR LF is replaced before a lone CR so that it becomes one LF, not two: "a\r\nb\rc" shows as
    // "a\nb\nc".
    QString shown = ToQString(text);
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QChar(u'\r'), QChar(u'\n'));
}

}  // namespace

MessageAnswer QtPlatformServices::showMessage(const std::u16string& text,
                                              const std::u16string& title, MessageButtons buttons,
                                              MessageIcon icon) {
    QMessageBox box(
        icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, ToQString(title),
        ForDisplay(text),
        buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        QApplication::activeWindow());
    // Plain text, so a message holding angle brackets or other markup is never read as rich text.
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    // With only an OK button the answer is Ok however the box was closed, Escape included.
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::u16string QtPlatformServices::inputBox(const std::u16string& prompt,
                                            const std::u16string& title,
                                            const std::u16string& defaultText) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), ToQString(title), ForDisplay(prompt),
                              QLineEdit::Normal, ToQString(defaultText), &ok);
    // A cancelled box gives the same empty string as an empty answer that was accepted.
    return ok ? ToU16(answer) : std::u16string();
}

// Worked through for "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|": the parts are description,
// patterns, description, patterns and a trailing empty part, which i + 1 < size leaves out, so the
// result is "Text Files (*.txt);;All Files (*)". Semicolons between patterns become the spaces Qt
// expects, so "*.png;*.jpg" turns into "*.png *.jpg".
QString QtPlatformServices::QtFilter(const std::u16string& filter) {
    const QStringList parts = ToQString(filter).split(QChar(u'|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // "*.*" is every file on Windows; here a name need not hold a dot.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"))
            .replace(QChar(u';'), QChar(u' '));
        // Qt reads the patterns from the parentheses that end an entry.
        QString description = parts[i];
        // Only a parenthesised part at the very end of the description is dropped; the patterns
        // put in its place are the ones Qt then reads.
        const qsizetype open = description.lastIndexOf(QStringLiteral(" ("));
        if (open >= 0 && description.endsWith(QChar(u')'))) description.truncate(open);
        filters << description + QStringLiteral(" (") + patterns + QChar(u')');
    }
    return filters.join(QStringLiteral(";;"));
}

void QtPlatformServices::showOpenDialog(FileDialogState& dialog) {
    QFileDialog box(QApplication::activeWindow(), ToQString(dialog.title), QString(),
                    QtFilter(dialog.filter));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(dialog.flags & kDialogAllowMultiSelect ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    if (!dialog.fileName.empty()) box.selectFile(ToQString(dialog.fileName));
    // Cancelling, or accepting with nothing selected, leaves an empty file name for the caller to
    // test.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        dialog.fileName.clear();
        return;
    }
    const QStringList files = box.selectedFiles();
    if (files.size() == 1) {
        dialog.fileName = ToU16(files.front());
    } else {
        // As the Windows dialog gives a multiple selection: the folder, then the names.
        std::u16string result = ToU16(QFileInfo(files.front()).absolutePath());
        for (const QString& file : files)
            result += u'\0' + ToU16(QFileInfo(file).fileName());
        // The name is cleared before the throw, so a caller that catches the failure still sees no
        // file chosen.
        if (result.size() > kFileDialogBufferCharacters) {
            dialog.fileName.clear();
            throw Failure(kFileDialogBufferTooSmall);
        }
        dialog.fileName = result;
    }
}

void QtPlatformServices::showSaveDialog(FileDialogState& dialog) {
    QFileDialog box(QApplication::activeWindow(), ToQString(dialog.title), QString(),
                    QtFilter(dialog.filter));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    // Without the overwrite-prompt flag an existing file is replaced without a question.
    box.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!dialog.fileName.empty()) box.selectFile(ToQString(dialog.fileName));
    const bool chosen = box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty();
    // An accepted dialog gives the full path of its first selection; a cancelled one gives an
    // empty name.
    dialog.fileName = chosen ? ToU16(box.selectedFiles().front()) : std::u16string();
}

std::u16string QtPlatformServices::browseForFolder(const std::u16string& title,
                                                   const std::u16string& initialFolder) {
    // A cancelled dialog gives an empty string.
    return ToU16(QFileDialog::getExistingDirectory(QApplication::activeWindow(), ToQString(title),
                                                   ToQString(initialFolder),
                                                   QFileDialog::ShowDirsOnly));
}

void QtPlatformServices::printText(const std::u16string& text) {
    // Fails at once when there is no default printer; otherwise nothing reaches the printer until
    // endPrintDocument.
    if (QPrinterInfo::defaultPrinter().isNull()) throw Failure(kPrinterError);
    pendingPrint_ += ToQString(text);
    printing_ = true;
}

void QtPlatformServices::endPrintDocument() {
    // The gathered text and the flag are taken and reset before any check, so a throw here also
    // throws that text away and the next document starts empty.
    const QString text = pendingPrint_;
    const bool started = printing_;
    pendingPrint_.clear();
    printing_ = false;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Ending a document that no printText call started fails even when a printer exists.
    if (info.isNull() || !started) throw Failure(kPrinterError);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tessaline"));
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
    document.setPlainText(text);
    document.print(&printer);
    // A printer that reports an error after the job fails the call.
    if (printer.printerState() == QPrinter::Error) throw Failure(kPrinterError);
}

std::u16string QtPlatformServices::desktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder, and gives an empty string when neither is an existing folder.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) desktop = QDir::homePath();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) return {};
    // Trailing slashes go, but a lone "/" stays: "/home/u/Desktop/" becomes "/home/u/Desktop".
    while (desktop.size() > 1 && desktop.endsWith(QChar(u'/')))
        desktop.chop(1);
    return ToU16(desktop);
}

void QtPlatformServices::openFolder(const std::u16string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path)));
}

bool QtPlatformServices::openUrl(const std::u16string& url) {
    // In strict mode a malformed URL is not repaired; it stays invalid, and the call then returns
    // false.
    return QDesktopServices::openUrl(QUrl(ToQString(url), QUrl::StrictMode));
}

bool QtPlatformServices::clearClipboard() {
    QGuiApplication::clipboard()->clear();
    return true;
}

bool QtPlatformServices::setClipboardText(const std::u16string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString wanted = ToQString(text);
    clipboard->setText(wanted);
    // Reading the text back tells whether the clipboard really holds it; false when it does not.
    return clipboard->text() == wanted;
}

void QtPlatformServices::processPendingEvents() {
    QCoreApplication::processEvents();
}

bool QtPlatformServices::programEnding() {
    return ProgramEnding();
}

}  // namespace tessaline
