#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch/form2.h"
#include "shell/ui/app_context.h"
#include "single/form1.h"

namespace tessaline {

// The program's command line: every argument names a file to open (as the desktop's "Open With"
// passes them), relative ones taken from the current folder. Nothing else is an option.
std::vector<std::u16string> FileArguments(int argc, const char* const* argv);

// The program's two windows: the single-text window, and the batch window made on first use.
class AppWindows {
public:
    explicit AppWindows(AppContext& context);

    // Loads and shows the windows for the files the program was started with: none or one in
    // the single-text window (the one loaded into Text1 as "Load Text From Text File" loads it),
    // several in the batch window's list.
    void start(const std::vector<std::u16string>& files);

    Form1& form1() { return form1_; }
    Form2& form2();  // loaded on first use

private:
    AppContext& context_;
    std::unique_ptr<Form2> form2_;
    Form1 form1_;
};

}  // namespace tessaline
