#pragma once

#include <functional>
#include <string>

#include "files/text_encoding.h"
#include "filter/codepage.h"
#include "shell/platform_services.h"
#include "shell/settings.h"

namespace tessaline {

// What both windows work with: the desktop, the settings, the code page of the extended
// characters (and of files read as code page text), the folder that holds the program's own
// files, and how the encoding of files is chosen.
struct AppContext {
    PlatformServices& services;
    const SettingsStore& settings;
    const CodePage& codePage;
    std::u16string applicationFolder;
    // A whole number from 1 to 100, all equally likely.
    std::function<int()> drawOneToHundred;
    EncodingPolicy encoding;
};

// Set once the user has closed a window: the program is ending, and long work stops at its next
// pending-event point.
bool ProgramEnding();
void EndProgram();
// Tests that close a window start the next one afresh.
void ResetProgramEndingForTests();

}  // namespace tessaline
