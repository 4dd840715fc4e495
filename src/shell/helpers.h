#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filter/codepage.h"
#include "shell/path_list.h"
#include "shell/platform_services.h"
#include "shell/settings.h"

namespace tessaline {

// The only special folder the program asks for.
inline constexpr int kDesktopFolder = 0;

// The folder's path, one character of code 0 and blanks up to 512 characters; empty when the
// folder cannot be found.
std::u16string SpecialFolderPath(int folder, PlatformServices& services);
// The desktop folder with a trailing separator. Throws "Invalid procedure call or argument" when
// there is none.
std::u16string SpecialFolderDir(PlatformServices& services);

// The files an open dialog gave back: the one path, or with several chosen, the folder joined to
// each name (collapsed, so a root folder gives no doubled separator). None when cancelled.
std::vector<std::u16string> ChosenFiles(const FileDialogState& dialog);

// True when an item of the list has exactly that text (same characters, same case).
bool ListHasItem(const PathList& list, std::u16string_view text);

// The key that scrambles the sample list in the "Snapshot" setting.
inline constexpr std::u16string_view kScrambleKey = u"quorlent";
// Each character's code in the code page minus the key character's, plus 255 when below 1. The
// user interface handles its pending events once per character.
std::u16string Unscramble(std::u16string_view value, const CodePage& codePage,
                          PlatformServices* services = nullptr);
// The inverse, for whoever writes the setting: the codes added, less 255 when above 255.
std::u16string Scramble(std::u16string_view plain, const CodePage& codePage);

inline constexpr std::u16string_view kOpenSampleFolderQuestion =
    u"Would you like this software to open the folder where these sample files are stored (so "
    u"that you can view them before working with them)?";

// Adds the existing sample files listed in "Snapshot" that the list lacks, then offers to open
// the sample folder (applicationFolder followed by "/Samples/").
void AddSampleFiles(PathList& list, const SettingsStore& settings, const CodePage& codePage,
                    PlatformServices& services, std::u16string_view applicationFolder,
                    std::u16string_view applicationTitle);

inline constexpr int kClipboardAttempts = 1000;
// Clears the clipboard, trying again at once up to 1000 attempts; failures are absorbed.
void ClearClipboard(PlatformServices& services);
// Puts text on the clipboard, trying again at once up to 1000 attempts; true on success.
bool SetClipboardText(PlatformServices& services, const std::u16string& text);

}  // namespace tessaline
