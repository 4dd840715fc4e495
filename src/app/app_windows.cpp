/*
 * Turns the command line into absolute file paths and opens the program's windows for them. The
 * single-text window gets a callback that shows the batch window. That window is made and loaded
 * only on the first call to form2(), so start() and the callback share one instance.
 */
#include "app/app_windows.h"

#include <filesystem>

#include "files/native_path.h"

namespace tessaline {

std::vector<std::u16string> FileArguments(int argc, const char* const* argv) {
    std::vector<std::u16string> files;
    std::u16string folder;
    for (int i = 1; i < argc; ++i) {
        std::u16string file = PathFromNative(argv[i]);  // the very bytes, whatever they are
        // An argument not starting with '/' is joined to the current folder, which is read once
        // and only when needed: "notes.txt" run in /home/u becomes "/home/u/notes.txt".
        if (!file.starts_with(u'/')) {
            if (folder.empty()) folder = PathFromNative(std::filesystem::current_path().native());
            file = folder + u'/' + file;
        }
        files.push_back(std::move(file));
    }
    return files;
}

AppWindows::AppWindows(AppContext& context)
    : context_(context), form1_(context, [this] { form2().show(); }) {}

Form2& AppWindows::form2() {
    // Form_Load runs once, right after construction, before anyone uses the window.
    if (!form2_) {
        form2_ = std::make_unique<Form2>(context_);
        form2_->Form_Load();
    }
    return *form2_;
}

void AppWindows::start(const std::vector<std::u16string>& files) {
    form1_.Form_Load();
    // Two or more files go to the batch list only; the single-text window is loaded but not shown.
    if (files.size() > 1) {
        form2().list().addMany(files);
        form2().show();
        return;
    }
    form1_.show();
    if (files.size() == 1) form1_.OpenTextFile(files.front());
}

}  // namespace tessaline
