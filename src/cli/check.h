#pragma once

#include "cli/options.h"
#include "filter/codepage.h"
#include "shell/platform_services.h"

namespace tessaline::cli {

// --check: prints FILE:LINE:COLUMN: U+XXXX NAME for each character cleaning would remove and
// writes nothing else. The exit status: 0 when nothing would be removed, 1 when something would,
// 2 when a file could not be read.
int RunCheck(const Options& options, const CodePage& codePage, PlatformServices& services);

}  // namespace tessaline::cli
