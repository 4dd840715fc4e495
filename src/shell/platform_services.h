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

    // The user's desktop folder without a trailing separator (the home folder when there is no
    // desktop folder); empty when neither can be found.
    virtual std::u16string desktopFolder() = 0;
    // Shows a folder in the desktop's file browser; no command line is involved.
    virtual void openFolder(const std::u16string& path) = 0;
    // Opens a web address in the user's browser; no command line is involved.
    virtual void openUrl(const std::u16string& url) = 0;

    // One attempt each; false when the clipboard refused it.
    virtual bool clearClipboard() = 0;
    virtual bool setClipboardText(const std::u16string& text) = 0;

    // Lets the user interface handle the events waiting for it (repaint, clicks, keys).
    virtual void processPendingEvents() = 0;
};

}  // namespace tessaline
