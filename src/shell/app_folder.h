#pragma once

#include <string>

namespace tessaline {

// The folder of the running executable, without a trailing separator; the samples, the skin and
// the pointer files are looked for in it.
std::u16string ApplicationFolder();

}  // namespace tessaline
