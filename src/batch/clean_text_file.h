#pragma once

#include <string_view>

#include "batch/clean_file.h"
#include "files/text_encoding.h"
#include "filter/text_cleaner.h"

namespace tessaline {

// How CleanFileThrough replaces its output.
enum class Replacing {
    // Another file's cleaned copy, as the batch run writes it.
    Copy,
    // The file itself: its new content is on disk before it takes the old one's place, and it
    // keeps its modification time (as well as mode, owner and links, as every replacement does).
    InPlace,
};

// CleanFile for the command line's text cleaner (transliteration, counting what goes, UTF-8):
// the same rules (the output takes its target's place only when complete, a file that cannot
// be read writes nothing, failures go through the guard) with one cleaner for the whole file.
// The file's encoding is decided by the rule, as the batch run decides it; a UTF-8 file keeps
// its byte-order mark. The cleaner is finished either way, ready for the next file.
CleanOutcome CleanFileThrough(Guard& guard, std::u16string_view source, std::u16string_view output,
                              TextCleaner& cleaner, EncodingRule rule, Replacing replacing,
                              const CleanLines& lines = {});

}  // namespace tessaline
