// tessaline-samples: lists the sample texts in the settings, so that "Load Sample/Example Files"
// finds them. The program itself only reads that list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/environment.h"
#include "shell/app_folder.h"
#include "shell/failure.h"
#include "shell/sample_list.h"
#include "shell/unicode.h"

using namespace tessaline;

int main(int argc, char** argv) {
    std::u16string folder = ApplicationFolder() + u"/Samples";
    std::u16string listedAs;
    std::string settingsFile;
    int codePageNumber = 0;
    // Arguments are read in pairs: an option that takes a value consumes the next argument, and a
    // repeated option overwrites the earlier one. Any unknown argument, or a known one given last
    // with no value after it, prints the usage and ends with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue =
            arg == "--folder" || arg == "--as" || arg == "--settings" || arg == "--codepage";
        if (takesValue && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--folder") folder = Utf16FromUtf8(value);
            if (arg == "--as") listedAs = Utf16FromUtf8(value);
            if (arg == "--settings") settingsFile = value;
            if (arg == "--codepage") codePageNumber = std::atoi(value.c_str());
        } else {
            std::fprintf(
                stderr,
                "usage: tessaline-samples [--folder DIR] [--as DIR] [--settings FILE] "
                "[--codepage N]\n"
                "Stores the files of DIR (default: the program's Samples folder) as the\n"
                "sample list in the settings (default: the user's Brindlecote.ini), for the\n"
                "code page the program picks (or N). --as lists them under the folder where\n"
                "they will be installed.\n");
            return 2;
        }
    }
    const CodePageChoice choice = CodePageFromEnvironment();
    // A codePageNumber of 0 (no --codepage, or a value atoi cannot read) falls back to the code
    // page chosen from the environment.
    const CodePage* codePage = CodePage::find(codePageNumber ? codePageNumber : choice.number);
    if (!codePage) {
        std::fprintf(stderr, "tessaline-samples: code page %d is not supported\n", codePageNumber);
        return 2;
    }
    // An explicit --settings file is used alone; otherwise the store comes from the XDG and HOME
    // variables, with no application folder.
    const SettingsStore settings =
        settingsFile.empty() ? SettingsFromEnvironment() : SettingsStore(settingsFile);
    auto paths = SampleFilesIn(folder);
    // --as keeps each path from its last '/' on and puts that under the given folder:
    // "/build/Samples/a.txt" with --as /opt/t becomes "/opt/t/a.txt".
    if (!listedAs.empty()) {
        for (auto& path : paths)
            path = listedAs + path.substr(path.rfind(u'/'));
    }
    // Only a Failure is turned into an exit code here. Writing fails with 1, a usage or code page
    // problem ends with 2, and 0 means the list was stored.
    try {
        WriteSampleList(settings, paths, *codePage);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tessaline-samples: %s: %s\n", settings.userFile().c_str(),
                     failure.what());
        return 1;
    }
    std::printf("tessaline-samples: %zu sample files listed in %s\n", paths.size(),
                settings.userFile().c_str());
    return 0;
}
