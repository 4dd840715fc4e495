#include "support/window_fixture.h"

#include "shell/error_report.h"

namespace tessaline::testing {

std::u16string WindowTest::Report(std::u16string_view description, std::u16string_view procedure,
                                  int line) {
    return ErrorReportMessage(description,
                              u"in Tessaline2021/08/31." + std::u16string(procedure) + u" ", line);
}

}  // namespace tessaline::testing
