#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/input_file.h"

namespace tessaline {

// How the encoding of a file is chosen: by looking at the file (UTF-8 when its bytes are
// well-formed UTF-8 holding at least one non-ASCII character, or when it starts with the
// byte-order mark; 8-bit code page text otherwise), or always the one or the other.
enum class EncodingRule { Auto, Utf8, CodePage };

// "auto", "utf-8" (or "utf8") and "codepage"; nothing for anything else.
std::optional<EncodingRule> ParseEncodingRule(std::string_view name);

// The encoding one file is read in and written back in.
struct FileEncoding {
    bool utf8 = false;
    bool byteOrderMark = false;  // only with utf8: the file starts with EF BB BF
    bool operator==(const FileEncoding&) const = default;
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr FileEncoding kCodePageText{};
inline constexpr FileEncoding kUtf8Text{true, false};

// The program's rule for files and the encoding of text that comes from no file of its own (the
// saved result, standard input): UTF-8 on a UTF-8 locale.
struct EncodingPolicy {
    EncodingRule files = EncodingRule::Auto;
    bool localeUtf8 = false;
    // Text without a file of its own: the rule's encoding, and under Auto the locale's.
    FileEncoding unfiledText() const {
        const bool utf8 =
            files == EncodingRule::Utf8 || (files == EncodingRule::Auto && localeUtf8);
        return utf8 ? kUtf8Text : kCodePageText;
    }
};

struct EncodingChoice {
    EncodingPolicy policy;
    // Set when the override was present but not usable; the caller tells the user once.
    std::string warning;
};

// True when the first set of LC_ALL, LC_CTYPE and LANG names the UTF-8 character set.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The policy from the override (TESSALINE_ENCODING) and the locale.
EncodingChoice ChooseEncoding(const char* override, const char* lcAll, const char* lcCtype,
                              const char* lang);

// Fills the buffer with up to size bytes of a file, from its start on; fewer only at its end.
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t size)>;

// The encoding of an open file by the rule, which is then left at its start; under Auto the
// whole file is looked at once (and nothing is kept of it) before the decision. Throws Failure.
FileEncoding DecideFileEncoding(InputFile& file, EncodingRule rule);
// The rule Auto over the rest of an open file from its offset, which is put back after; through
// mappings where it is a regular file. A failed read's errno goes to readError.
FileEncoding DecideFileEncoding(int fd, int& readError);

// Where the first byte beyond ASCII stands; the size when there is none.
std::size_t FirstNonAsciiByte(std::string_view bytes);
// The Auto decision for a file read so far as pure ASCII (the same in both encodings), without
// a byte-order mark, taken when its first byte beyond ASCII turns up: rest is what was read from
// that byte on; the file is read on to its end and then put back where it was. So a pure-ASCII
// file is never read twice. Throws Failure.
FileEncoding DecideFromFirstNonAscii(InputFile& file, std::string_view rest);
// The same reading on with read; putting the file back is the caller's.
FileEncoding DecideFromFirstNonAscii(std::string_view rest, const ReadBytes& read);
// The same reading on from the offset of an open file, through mappings where it is a regular
// file, with read() where it is not; the offset is put back. A failed read's errno goes to
// readError.
FileEncoding DecideFromFirstNonAscii(std::string_view rest, int fd, int& readError);

}  // namespace tessaline
