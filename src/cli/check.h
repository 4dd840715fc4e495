#pragma once

#include "cli/options.h"
#include "files/text_encoding.h"
#include "filter/codepage.h"
#include "shell/platform_services.h"

namespace tessaline::cli {

// --check: prints FILE:LINE:COLUMN: U+XXXX NAME for each character cleaning would remove and
// writes nothing else. The exit status: 0 when nothing would be removed, 1 when something would,
// 2 when a file could not be read.
// Each file is read in its own encoding by the policy's rule; standard input in the encoding of
// text without a file.
int RunCheck(const Options& options, const CodePage& codePage, const EncodingPolicy& policy,
             PlatformServices& services);

}  // namespace tessaline::cli
