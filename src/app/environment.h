#pragma once

#include <cstdlib>

#include "files/text_encoding.h"
#include "filter/codepage.h"
#include "shell/settings.h"

namespace tessaline {

// What the programs take from their environment; only their main functions call these, and
// everything below gets the results passed in.
inline CodePageChoice CodePageFromEnvironment() {
    return ChooseCodePage(std::getenv("TESSALINE_CODEPAGE"), std::getenv("LC_ALL"),
                          std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

inline EncodingChoice EncodingFromEnvironment() {
    return ChooseEncoding(std::getenv("TESSALINE_ENCODING"), std::getenv("LC_ALL"),
                          std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

// applicationFolder, when given, holds the installed program's default settings.
inline SettingsStore SettingsFromEnvironment(const std::filesystem::path& applicationFolder = {}) {
    return SettingsStore::ForEnvironment(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                         std::getenv("XDG_CONFIG_DIRS"), applicationFolder);
}

}  // namespace tessaline
