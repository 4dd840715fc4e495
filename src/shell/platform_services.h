#pragma once

#include <string>

namespace tessaline {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

// Every service of the desktop that a handler uses goes through this interface, so that tests
// answer dialogs with a scripted fake and the program uses the real desktop.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // A modal message box; returns when the user closes it.
    virtual MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                                      MessageButtons buttons, MessageIcon icon) = 0;
};

}  // namespace tessaline
