/*
 * Writes each failure as one standard-error line; the byte-name and errno overloads turn their
 * input into a path and a Failure and end in the path form, which prints ShownPathUtf8's text with
 * ReasonOf's reason.
 */
#include "cli/messages.h"

#include <cstdio>
#include <cstring>

#include "files/native_path.h"
#include "shell/unicode.h"

namespace tessaline::cli {

std::string ReasonOf(const Failure& failure) {
    if (failure.systemError() != 0) return std::strerror(failure.systemError());
    return failure.what();
}

void ReportFailure(std::u16string_view path, const Failure& failure) {
    std::fprintf(stderr, "tessaline-cli: %s: %s\n", ShownPathUtf8(path).c_str(),
                 ReasonOf(failure).c_str());
}

void ReportFailure(std::string_view name, const Failure& failure) {
    ReportFailure(PathFromNative(name), failure);
}

void ReportError(std::string_view name, int error) {
    ReportFailure(name, FailureFromErrno(error));
}

void ReportGuardFailures(Guard& guard, const std::u16string& current, bool& failed) {
    // Both are captured by reference, so each line names what current holds when the failure
    // happens, and both must outlive the guard's use of this handler.
    guard.divert([&current, &failed](const Failure& failure, int) {
        failed = true;
        ReportFailure(std::u16string_view(current), failure);
    });
}

}  // namespace tessaline::cli
