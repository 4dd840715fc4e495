#pragma once

#include <cstdio>

#include "shell/failure.h"
#include "shell/platform_services.h"
#include "shell/unicode.h"

namespace tessaline {

// Desktop services for a program without windows: a message goes to standard error.
class ConsoleServices : public PlatformServices {
public:
    MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                              MessageButtons buttons, MessageIcon) override {
        std::string line = Utf8FromUtf16(title) + ": " + Utf8FromUtf16(text);
        for (char& ch : line) {
            if (ch == '\r') ch = '\n';
        }
        std::fprintf(stderr, "tessaline-cli: %s\n", line.c_str());
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }

    // The command line has no desktop: every dialog is cancelled, there is no printer, nothing
    // to show a folder or page in, no clipboard, and no event loop to let through.
    std::u16string inputBox(const std::u16string&, const std::u16string&,
                            const std::u16string&) override {
        return {};
    }
    void showOpenDialog(FileDialogState& dialog) override { dialog.fileName.clear(); }
    void showSaveDialog(FileDialogState& dialog) override { dialog.fileName.clear(); }
    std::u16string browseForFolder(const std::u16string&, const std::u16string&) override {
        return {};
    }
    void printText(const std::u16string&) override { throw Failure(kPrinterError); }
    void endPrintDocument() override { throw Failure(kPrinterError); }
    std::u16string desktopFolder() override { return {}; }
    void openFolder(const std::u16string&) override {}
    bool openUrl(const std::u16string&) override { return false; }
    bool clearClipboard() override { return false; }
    bool setClipboardText(const std::u16string&) override { return false; }
    void processPendingEvents() override {}
    bool programEnding() override { return false; }
};

}  // namespace tessaline
