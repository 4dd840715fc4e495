#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/failure.h"
#include "shell/platform_services.h"

namespace tessaline {

// Where users are asked to send a screenshot of an error report.
inline constexpr std::u16string_view kSupportEmail = u"support@brindlecote.example";
inline constexpr std::u16string_view kErrorReportTitle = u"Application Error";

// The text of the error report: description, CR LF, location, "at line ", number, CR CR, request.
std::u16string ErrorReportMessage(std::u16string_view description, std::u16string_view location,
                                  int line);

void ShowErrorReport(PlatformServices& services, std::u16string_view description,
                     std::u16string_view location, int line);

// Runs the numbered steps of one guarded procedure. A step that fails is reported with the
// procedure's location text and the step's line number, and the procedure goes on with its next
// step. A failing test of a conditional block counts as passed, so the block's steps run, as the
// resume-after-failure rule has it. Inside a loop, a failed step leaves the loop going.
//
//     Guard guard(services, u"in Tessaline2021/08/31.Form1.PushButton2_Click ");
//     if (guard.test(100, [&] { return !input.empty(); })) {
//         guard.step(102, [&] { setBusy(); });
//         ...
class Guard {
public:
    Guard(PlatformServices& services, std::u16string_view location)
        : services_(services), location_(location) {}

    // Runs one step; true when it completed, false when it failed and was reported.
    template <class Step>
    bool step(int line, Step&& run) {
        try {
            run();
            return true;
        } catch (...) {
            reportCurrent(line);
            return false;
        }
    }

    // Evaluates the test of a conditional block; a failing test is reported and counts as true.
    template <class Test>
    bool test(int line, Test&& evaluate) {
        try {
            return static_cast<bool>(evaluate());
        } catch (...) {
            reportCurrent(line);
            return true;
        }
    }

    // From now on a failure goes to handler instead of the error report (a procedure's silent
    // stretch), until restoreReport().
    using FailureHandler = std::function<void(const Failure& failure, int line)>;
    void divert(FailureHandler handler) { handler_ = std::move(handler); }
    void restoreReport() { handler_ = nullptr; }
    bool diverted() const { return static_cast<bool>(handler_); }

    int reportCount() const { return reports_; }
    PlatformServices& services() const { return services_; }

private:
    // Only called from inside a catch block: it reads the exception being handled.
    void reportCurrent(int line);

    PlatformServices& services_;
    std::u16string location_;
    int reports_ = 0;
    FailureHandler handler_;
};

}  // namespace tessaline
