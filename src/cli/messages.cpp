#include "cli/messages.h"

#include <cstdio>
#include <cstring>

#include "shell/unicode.h"

namespace tessaline::cli {

std::string ReasonOf(const Failure& failure) {
    if (failure.systemError() != 0) return std::strerror(failure.systemError());
    return failure.what();
}

void ReportFailure(std::string_view name, const Failure& failure) {
    std::fprintf(stderr, "tessaline-cli: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 ReasonOf(failure).c_str());
}

void ReportError(std::string_view name, int error) {
    ReportFailure(name, FailureFromErrno(error));
}

void ReportGuardFailures(Guard& guard, const std::u16string& current, bool& failed) {
    guard.divert([&current, &failed](const Failure& failure, int) {
        failed = true;
        ReportFailure(Utf8FromUtf16(current), failure);
    });
}

}  // namespace tessaline::cli
