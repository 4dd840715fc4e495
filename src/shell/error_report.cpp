/*
 * Builds and shows the error report, and lets a Guard send each caught failure either to a
 * diverting handler or to that report.
 */
#include "shell/error_report.h"

#include "shell/unicode.h"

namespace tessaline {

std::u16string ErrorReportMessage(std::u16string_view description, std::u16string_view location,
                                  int line) {
    std::u16string message(description);
    message += u"\r\n";
    // The location is followed directly by "at line ", so it must carry its own trailing space.
    message += location;
    message += u"at line ";
    message += Ascii16(std::to_string(line));
    message += u"\r\r";
    message += u"Please email screenshot of this message to ";
    message += kSupportEmail;
    return message;
}

void ShowErrorReport(PlatformServices& services, std::u16string_view description,
                     std::u16string_view location, int line) {
    services.showMessage(ErrorReportMessage(description, location, line),
                         std::u16string(kErrorReportTitle), MessageButtons::Ok,
                         MessageIcon::Warning);
}

void Guard::reportCurrent(int line) {
    const Failure failure = CurrentFailure();
    // A diverted failure goes only to the handler and is not counted in reportCount.
    if (handler_) {
        handler_(failure, line);
        return;
    }
    ++reports_;
    ShowErrorReport(services_, failure.description(), location_, line);
}

}  // namespace tessaline
