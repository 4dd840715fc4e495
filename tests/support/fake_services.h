#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/platform_services.h"

namespace tessaline::testing {

// Records every message box and answers each from a script (Ok, or No for a question, when the
// script has run out), so no test ever waits on a dialog.
class FakeServices : public PlatformServices {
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

    std::u16string desktopFolder() override { return desktop; }
    void openFolder(const std::u16string& path) override { openedFolders.push_back(path); }
    void openUrl(const std::u16string& url) override { openedUrls.push_back(url); }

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

    void processPendingEvents() override { ++pendingEventPasses; }

    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;
    std::u16string desktop = u"/home/user/Desktop";
    std::vector<std::u16string> openedFolders;
    std::vector<std::u16string> openedUrls;
    std::u16string clipboard = u"before";
    int clipboardFailures = 0;  // attempts that fail before the clipboard gives in
    int clearAttempts = 0;
    int setAttempts = 0;
    int pendingEventPasses = 0;
};

}  // namespace tessaline::testing
