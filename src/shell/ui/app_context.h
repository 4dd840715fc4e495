#pragma once

#include <functional>
#include <string>

#include "filter/codepage.h"
#include "shell/platform_services.h"
#include "shell/settings.h"

namespace tessaline {

// What both windows work with: the desktop, the settings, the code page of every file and the
// folder that holds the program's own files.
struct AppContext {
    PlatformServices& services;
    const SettingsStore& settings;
    const CodePage& codePage;
    std::u16string applicationFolder;
    // A whole number from 1 to 100, all equally likely.
    std::function<int()> drawOneToHundred;
};

// Set once the user has closed a window: the program is ending, and long work stops at its next
// pending-event point.
bool ProgramEnding();
void EndProgram();
// Tests that close a window start the next one afresh.
void ResetProgramEndingForTests();

}  // namespace tessaline
