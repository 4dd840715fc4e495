#pragma once

#include <cstdint>
#include <string>

namespace tessaline {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

// The settings of the file dialog, which stay as the last command left them.
struct FileDialogState {
    // In: the name proposed. Out: the chosen path, or empty when the user cancelled. With several
    // files chosen: the folder, then each name, separated by characters of code 0.
    std::u16string fileName;
    // Pairs of description and pattern separated by "|": "Text Files (*.txt)|*.txt|...".
    std::u16string filter;
    std::u16string title;
    std::uint32_t flags = 0;
};

// File dialog flags the program sets.
inline constexpr std::uint32_t kDialogReadOnly = 0x1;
inline constexpr std::uint32_t kDialogAllowMultiSelect = 0x200;
inline constexpr std::uint32_t kDialogExplorer = 0x80000;
inline constexpr std::uint32_t kDialogLongNames = 0x200000;
// Characters the open dialog can return at most; a larger selection fails with this number.
inline constexpr std::size_t kFileDialogBufferCharacters = 256 * 1024;
inline constexpr int kFileDialogBufferTooSmall = 20476;

// Every service of the desktop that a handler uses goes through this interface, so that tests
// answer dialogs with a scripted fake and the program uses the real desktop.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // A modal message box; returns when the user closes it.
    virtual MessageAnswer showMessage(const std::u16string& text, const std::u16string& title,
                                      MessageButtons buttons, MessageIcon icon) = 0;

    // The input box: the typed text, or empty when the user cancelled.
    virtual std::u16string inputBox(const std::u16string& prompt, const std::u16string& title,
                                    const std::u16string& defaultText) = 0;

    // The open and save dialogs. Throw Failure when the dialog itself fails.
    virtual void showOpenDialog(FileDialogState& dialog) = 0;
    virtual void showSaveDialog(FileDialogState& dialog) = 0;

    // The folder dialog, starting at initialFolder: the chosen folder, or empty on cancel.
    virtual std::u16string browseForFolder(const std::u16string& title,
                                           const std::u16string& initialFolder) = 0;

    // Printing on the default printer without a dialog: the text goes into the print document,
    // and ending the document sends it. Both throw Failure when there is no usable printer.
    virtual void printText(const std::u16string& text) = 0;
    virtual void endPrintDocument() = 0;

    // The user's desktop folder without a trailing separator (the home folder when there is no
    // desktop folder); empty when neither can be found.
    virtual std::u16string desktopFolder() = 0;
    // Shows a folder in the desktop's file browser; no command line is involved.
    virtual void openFolder(const std::u16string& path) = 0;
    // Opens a web address in the user's browser; no command line is involved. False when the
    // desktop could not open it.
    virtual bool openUrl(const std::u16string& url) = 0;

    // One attempt each; false when the clipboard refused it.
    virtual bool clearClipboard() = 0;
    virtual bool setClipboardText(const std::u16string& text) = 0;

    // Lets the user interface handle the events waiting for it (repaint, clicks, keys).
    virtual void processPendingEvents() = 0;
    // True once the user has closed a window: long work stops at its next pending-event point.
    virtual bool programEnding() = 0;
};

}  // namespace tessaline
