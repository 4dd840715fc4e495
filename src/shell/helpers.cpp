/*
 * Shared helpers for the shell's handlers: the padded desktop-folder buffer and its trimmed form,
 * splitting an open dialog's result into paths, the scrambled sample list kept in the Snapshot
 * setting, and clipboard calls retried at once.
 */
#include "shell/helpers.h"

#include "files/text_file.h"
#include "shell/failure.h"
#include "shell/paths.h"

namespace tessaline {

std::u16string SpecialFolderPath(int folder, PlatformServices& services) {
    if (folder != kDesktopFolder) return {};
    const std::u16string path = services.desktopFolder();
    if (path.empty()) return {};
    // For "/home/a" the buffer is "/home/a", one NUL and 504 blanks; a path of 511 or more
    // characters gets no blanks.
    std::u16string buffer = path;
    buffer += u'\0';
    if (buffer.size() < 512) buffer.resize(512, u' ');
    return buffer;
}

std::u16string SpecialFolderDir(PlatformServices& services) {
    const std::u16string buffer = SpecialFolderPath(kDesktopFolder, services);
    // Cuts at the last NUL, which is the terminator added by SpecialFolderPath; an empty result
    // has none and throws.
    const std::size_t end = buffer.rfind(u'\0');
    if (end == std::u16string::npos) throw Failure(kInvalidProcedureCall);
    return buffer.substr(0, end) + u'/';
}

std::vector<std::u16string> ChosenFiles(const FileDialogState& dialog) {
    std::vector<std::u16string> pieces;
    if (dialog.fileName.empty()) return pieces;
    // Each NUL ends a piece, and the text after the last one is the final piece, so "/home/a",
    // NUL, "x", NUL, "y" gives "/home/a", "x" and "y"; a lone piece is the whole path.
    std::size_t start = 0;
    for (std::size_t nul; (nul = dialog.fileName.find(u'\0', start)) != std::u16string::npos;
         start = nul + 1) {
        pieces.push_back(dialog.fileName.substr(start, nul - start));
    }
    pieces.push_back(dialog.fileName.substr(start));
    if (pieces.size() == 1) return pieces;
    std::vector<std::u16string> paths;
    for (std::size_t k = 1; k < pieces.size(); ++k)
        paths.push_back(CollapseBackslashes(pieces[0] + Separator(PathStyle::Native) + pieces[k]));
    return paths;
}

bool ListHasItem(const PathList& list, std::u16string_view text) {
    for (std::size_t i = 0; i < list.count(); ++i) {
        if (list.item(i) == text) return true;
    }
    return false;
}

std::u16string Unscramble(std::u16string_view value, const CodePage& codePage,
                          PlatformServices* services) {
    std::u16string plain;
    plain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (services) {
            services->processPendingEvents();
            // Stopping here returns only the characters decoded so far.
            if (services->programEnding()) break;
        }
        // Subtraction wraps by 255 over codes 1 to 255. A plain code of 250 with a key code of 20
        // was stored as 270 - 255 = 15, and 15 - 20 = -5 becomes 250 again.
        int code =
            codePage.encode(value[i]) - codePage.encode(kScrambleKey[i % kScrambleKey.size()]);
        if (code < 1) code += 255;
        plain += codePage.decode(static_cast<unsigned char>(code));
    }
    return plain;
}

std::u16string Scramble(std::u16string_view plain, const CodePage& codePage) {
    std::u16string value;
    value.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        int code =
            codePage.encode(plain[i]) + codePage.encode(kScrambleKey[i % kScrambleKey.size()]);
        if (code > 255) code -= 255;
        value += codePage.decode(static_cast<unsigned char>(code));
    }
    return value;
}

void AddSampleFiles(PathList& list, const SettingsStore& settings, const CodePage& codePage,
                    PlatformServices& services, std::u16string_view applicationFolder,
                    std::u16string_view applicationTitle) {
    const std::u16string plain = Unscramble(settings.read(keys::kSnapshot), codePage, &services);
    std::size_t start = 0;
    for (;;) {
        // The part after the last bar is taken with npos as the length, so the final entry is
        // handled before the loop ends.
        const std::size_t bar = plain.find(u'|', start);
        const std::u16string part =
            plain.substr(start, bar == std::u16string::npos ? bar : bar - start);
        if (FileExists(part) && !ListHasItem(list, part)) list.add(part);
        if (bar == std::u16string::npos) break;
        start = bar + 1;
    }
    // The offer to open the sample folder is made whether or not any file was added.
    const MessageAnswer answer = services.showMessage(std::u16string(kOpenSampleFolderQuestion),
                                                      std::u16string(applicationTitle),
                                                      MessageButtons::YesNo, MessageIcon::None);
    if (answer == MessageAnswer::Yes) {
        services.openFolder(std::u16string(applicationFolder) + u"/Samples/");
    }
}

void ClearClipboard(PlatformServices& services) {
    for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
        if (services.clearClipboard()) return;
    }
}

bool SetClipboardText(PlatformServices& services, const std::u16string& text) {
    for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
        if (services.setClipboardText(text)) return true;
    }
    return false;
}

}  // namespace tessaline
