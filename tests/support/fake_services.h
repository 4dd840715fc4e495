#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/failure.h"
#include "shell/platform_services.h"

namespace tessaline::testing {

// Records every message box and answers each from a script (Ok, or No for a question, when the
// script has run out), so no test ever waits on a dialog.
class FakeServices : public PlatformServices {
    // Answers from a script; an empty script answers empty (a cancelled dialog).
    static std::u16string next(std::deque<std::u16string>& script) {
        if (script.empty()) return {};
        std::u16string answer = script.front();
        script.pop_front();
        return answer;
    }

public:
    struct Message {
        std::u16string text;
        std::u16string title;
        MessageButtons buttons;
        MessageIcon icon;
    };

    MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                              MessageButtons buttons, MessageIcon icon) override {
        messages.push_back({text, title, buttons, icon});
        if (!answers.empty()) {
            const MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }

    std::u16string inputBox(const std::u16string& prompt, const std::u16string& title,
                            const std::u16string& defaultText) override {
        inputs.push_back({prompt, title, defaultText});
        return next(inputAnswers);
    }

    // Each dialog records the state it was shown with and answers the next scripted name.
    void showOpenDialog(FileDialogState& dialog) override {
        openDialogs.push_back(dialog);
        if (dialogFailure) throw Failure(dialogFailure);
        dialog.fileName = next(fileAnswers);
    }
    void showSaveDialog(FileDialogState& dialog) override {
        saveDialogs.push_back(dialog);
        dialog.fileName = next(fileAnswers);
    }
    std::u16string browseForFolder(const std::u16string& title,
                                   const std::u16string& initialFolder) override {
        browses.push_back({title, initialFolder});
        return next(folderAnswers);
    }

    void printText(const std::u16string& text) override {
        if (!hasPrinter) throw Failure(kPrinterError);
        printed += text;
    }
    void endPrintDocument() override {
        if (!hasPrinter) throw Failure(kPrinterError);
        ++printedDocuments;
    }

    std::u16string desktopFolder() override { return desktop; }
    void openFolder(const std::u16string& path) override { openedFolders.push_back(path); }
    bool openUrl(const std::u16string& url) override {
        openedUrls.push_back(url);
        return urlsOpen;
    }

    bool clearClipboard() override {
        ++clearAttempts;
        if (clipboardFailures > 0) return clipboardFailures--, false;
        clipboard.clear();
        return true;
    }
    bool setClipboardText(const std::u16string& text) override {
        ++setAttempts;
        if (clipboardFailures > 0) return clipboardFailures--, false;
        clipboard = text;
        return true;
    }

    void processPendingEvents() override {
        ++pendingEventPasses;
        if (onPendingEvents) onPendingEvents();
    }
    bool programEnding() override { return ending; }

    struct Input {
        std::u16string prompt, title, defaultText;
    };
    struct Browse {
        std::u16string title, initialFolder;
    };

    std::vector<Message> messages;
    std::vector<Input> inputs;
    std::deque<std::u16string> inputAnswers;
    std::vector<FileDialogState> openDialogs;
    std::vector<FileDialogState> saveDialogs;
    std::deque<std::u16string> fileAnswers;
    int dialogFailure = 0;
    std::vector<Browse> browses;
    std::deque<std::u16string> folderAnswers;
    bool hasPrinter = true;
    std::u16string printed;
    int printedDocuments = 0;
    std::deque<MessageAnswer> answers;
    std::u16string desktop = u"/home/user/Desktop";
    std::vector<std::u16string> openedFolders;
    std::vector<std::u16string> openedUrls;
    bool urlsOpen = true;  // false: the desktop has no browser to open them
    std::u16string clipboard = u"before";
    int clipboardFailures = 0;  // attempts that fail before the clipboard gives in
    int clearAttempts = 0;
    int setAttempts = 0;
    int pendingEventPasses = 0;
    bool ending = false;                    // the user closed a window
    std::function<void()> onPendingEvents;  // what the "user" does while events are let through
};

}  // namespace tessaline::testing
