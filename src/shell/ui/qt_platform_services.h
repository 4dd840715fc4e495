/*
 * Declares the Qt form of PlatformServices, with QtFilter made public and static so that the
 * filter translation can be used and checked without opening a dialog.
 */
#pragma once

#include <QString>

#include "shell/platform_services.h"

namespace tessaline {

// The desktop's own services, through Qt.
class QtPlatformServices : public PlatformServices {
public:
    MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                              MessageButtons buttons, MessageIcon icon) override;
    std::u16string inputBox(const std::u16string& prompt, const std::u16string& title,
                            const std::u16string& defaultText) override;
    void showOpenDialog(FileDialogState& dialog) override;
    void showSaveDialog(FileDialogState& dialog) override;
    std::u16string browseForFolder(const std::u16string& title,
                                   const std::u16string& initialFolder) override;
    void printText(const std::u16string& text) override;
    void endPrintDocument() override;
    std::u16string desktopFolder() override;
    void openFolder(const std::u16string& path) override;
    bool openUrl(const std::u16string& url) override;
    bool clearClipboard() override;
    bool setClipboardText(const std::u16string& text) override;
    void processPendingEvents() override;
    bool programEnding() override;

    // The dialog filter ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|") in Qt's form.
    static QString QtFilter(const std::u16string& filter);

private:
    // Text gathered by printText since the last endPrintDocument; printing_ records whether any
    // such call came, which an empty pendingPrint_ alone cannot tell when the text printed was
    // empty.
    QString pendingPrint_;
    bool printing_ = false;
};

}  // namespace tessaline
