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

    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;
};

}  // namespace tessaline::testing
