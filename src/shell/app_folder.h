#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// The folder that holds the program's own files (the samples, the skin and the pointers),
// without a trailing separator: the folder of the running executable when they lie beside it,
// as in the build tree; for an installed program (bin/tessaline) the folder share/tessaline
// beside bin/.
std::u16string ApplicationFolder();

// The same rule for an executable folder given: pure, for tests.
std::u16string ApplicationFolderFor(std::u16string_view executableFolder);

}  // namespace tessaline
