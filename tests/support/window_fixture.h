#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "shell/ui/app_context.h"
#include "support/fake_services.h"
#include "support/temp_dir.h"

class QWidget;

namespace tessaline::testing {

// One control of a window's design: name, text, twip geometry in its container, container.
struct ControlCase {
    const char* name;
    const char* text;
    int left, top, width, height;
    const char* container;
};
// Checks every control's geometry (twips / 15), container, text and font against the design.
void ExpectLayout(const QWidget& window, std::initializer_list<ControlCase> controls);
// Checks that every control of the window has an accessible name of its own, so a screen reader
// tells them apart.
void ExpectDistinctAccessibleNames(const QWidget& window);
// The names of the controls that Tab visits from start on, steps of them, choosing the selected
// one of a group of option buttons.
std::vector<std::string> TabVisits(QWidget* start, int steps);

// Files as code page text whatever they hold, as TESSALINE_ENCODING=codepage makes them: the
// bytes the window tests check. A test of UTF-8 files sets context.encoding itself.
inline const EncodingPolicy kCodePageOnly{EncodingRule::CodePage, false};

// A window's world for one test: scripted desktop services, a settings file and an application
// folder of its own in a temporary folder, and a home-page draw that never comes up 7.
class WindowTest : public ::testing::Test {
protected:
    WindowTest()
        : settings(dir / "config/Brindlecote.ini"), context{services,
                                                            settings,
                                                            CodePage::windows1252(),
                                                            dir.text("app"),
                                                            [this] { return draw; },
                                                            kCodePageOnly} {
        std::filesystem::create_directories(dir / "app");
    }

    // Puts one of the shipped application files into this test's application folder.
    void install(const std::string& assetPath, const std::string& as) {
        std::filesystem::create_directories((dir / ("app/" + as)).parent_path());
        std::filesystem::copy_file(std::string(TESSALINE_ASSETS_DIR) + "/" + assetPath,
                                   dir / ("app/" + as));
    }

    // The error report a guarded procedure shows, as text.
    static std::u16string Report(std::u16string_view description, std::u16string_view procedure,
                                 int line);

    TempDir dir;
    FakeServices services;
    SettingsStore settings;
    int draw = 1;
    AppContext context;
};

}  // namespace tessaline::testing
