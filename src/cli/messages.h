#pragma once

#include <string>
#include <string_view>

#include "shell/error_report.h"
#include "shell/failure.h"

namespace tessaline::cli {

// Why something failed, in the words Linux tools use: strerror's text for the errno behind the
// failure ("No such file or directory", "Is a directory"); the failure's own text when no errno
// lies behind it. The windows keep their own texts.
std::string ReasonOf(const Failure& failure);

// "tessaline-cli: NAME: REASON" on standard error, the name with its control characters and
// bytes that are no UTF-8 shown escaped. A name as the command line gave it (bytes), or a path.
void ReportFailure(std::string_view name, const Failure& failure);
void ReportFailure(std::u16string_view path, const Failure& failure);
void ReportError(std::string_view name, int error);

// From now on each failure the guard meets is one such line naming current (whatever it holds
// then), and sets failed.
void ReportGuardFailures(Guard& guard, const std::u16string& current, bool& failed);

}  // namespace tessaline::cli
