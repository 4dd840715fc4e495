#include "files/text_encoding.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "files/mapped_input.h"
#include "filter/utf8_validator.h"

namespace tessaline {
namespace {

// Small enough to stay in the processor's cache while the validator runs over it.
constexpr std::size_t kScanBytes = 256 << 10;
// A mapping is looked at in pieces as large as the mappings themselves: no copy to keep small.
constexpr std::size_t kMappedScanBytes = 1 << 20;

// Hands the rest of an open file, from its offset, to look until look returns false: through
// mappings where it is a regular file, with read (which gives 0 at the end) where it cannot be
// mapped or shrinks while it is.
void LookOn(int fd, const std::function<bool(std::string_view)>& look, const ReadBytes& read) {
    bool more = true;
    {
        MappedInput input(fd);
        while (more && input.more()) {
            if (!input.consume(kMappedScanBytes, [&](const char* data, std::size_t size) {
                    more = look(std::string_view(data, size));
                }))
                break;
        }
    }
    if (!more) return;
    const std::unique_ptr<char[]> buffer(new char[kScanBytes]);
    while (more) {
        const std::size_t got = read(buffer.get(), kScanBytes);
        if (got == 0) break;
        more = look(std::string_view(buffer.get(), got));
    }
}

// read() on fd, which gives 0 at the end or after a failure, whose errno goes to readError.
ReadBytes ReaderOf(int fd, int& readError) {
    return [fd, &readError](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) {
                readError = errno;
                return 0;
            }
        }
    };
}

// The rule Auto over the rest of an open file: UTF-8 with a byte-order mark, or well-formed to
// its end with something beyond ASCII; code page text otherwise. The file is looked at where
// the page cache holds it rather than copied out.
FileEncoding WholeFileEncoding(int fd, const ReadBytes& read) {
    Utf8Validator validator;
    bool first = true;
    bool marked = false;
    LookOn(
        fd,
        [&](std::string_view piece) {
            if (std::exchange(first, false))
                marked = piece.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
            validator.feed(piece);
            return validator.valid() && !marked;
        },
        read);
    if (marked) return {true, true};
    validator.finish();
    return validator.valid() && validator.anyNonAscii() ? kUtf8Text : kCodePageText;
}

std::string Lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower;
}

}  // namespace

std::optional<EncodingRule> ParseEncodingRule(std::string_view name) {
    const std::string lower = Lowercase(name);
    if (lower == "auto") return EncodingRule::Auto;
    if (lower == "utf-8" || lower == "utf8") return EncodingRule::Utf8;
    if (lower == "codepage") return EncodingRule::CodePage;
    return std::nullopt;
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    for (const char* value : {lcAll, lcCtype, lang}) {
        if (!value || !*value) continue;
        std::string locale = Lowercase(value);
        locale = locale.substr(0, locale.find('@'));
        const std::size_t dot = locale.find('.');
        if (dot == std::string::npos) return false;
        const std::string charset = locale.substr(dot + 1);
        return charset == "utf-8" || charset == "utf8";
    }
    return false;
}

EncodingChoice ChooseEncoding(const char* override, const char* lcAll, const char* lcCtype,
                              const char* lang) {
    EncodingChoice choice;
    choice.policy.localeUtf8 = LocaleIsUtf8(lcAll, lcCtype, lang);
    if (override && *override) {
        if (const auto rule = ParseEncodingRule(override)) {
            choice.policy.files = *rule;
        } else {
            choice.warning = std::string("TESSALINE_ENCODING=") + override +
                             " is not auto, utf-8 or codepage; each file's own encoding is used.";
        }
    }
    return choice;
}

std::size_t FirstNonAsciiByte(std::string_view bytes) {
    return FirstNonAsciiByte(reinterpret_cast<const unsigned char*>(bytes.data()), 0, bytes.size());
}

FileEncoding DecideFromFirstNonAscii(std::string_view rest, const ReadBytes& read) {
    Utf8Validator validator;
    validator.feed(rest);
    if (validator.valid()) {
        const std::unique_ptr<char[]> buffer(new char[kScanBytes]);
        for (;;) {
            const std::size_t got = read(buffer.get(), kScanBytes);
            validator.feed(std::string_view(buffer.get(), got));
            if (got < kScanBytes || !validator.valid()) break;
        }
    }
    validator.finish();
    return validator.valid() ? kUtf8Text : kCodePageText;
}

FileEncoding DecideFromFirstNonAscii(std::string_view rest, int fd, int& readError) {
    const off_t resumeAt = ::lseek(fd, 0, SEEK_CUR);
    Utf8Validator validator;
    validator.feed(rest);
    if (validator.valid()) {
        LookOn(
            fd,
            [&](std::string_view piece) {
                validator.feed(piece);
                return validator.valid();
            },
            ReaderOf(fd, readError));
    }
    if (resumeAt >= 0) ::lseek(fd, resumeAt, SEEK_SET);
    validator.finish();
    return validator.valid() ? kUtf8Text : kCodePageText;
}

FileEncoding DecideFromFirstNonAscii(InputFile& file, std::string_view rest) {
    // Nothing is left to look at: no seek there and back.
    if (file.readToItsSize())
        return DecideFromFirstNonAscii(rest, [](char*, std::size_t) { return std::size_t{0}; });
    const std::uint64_t resumeAt = file.offset();
    const FileEncoding encoding = DecideFromFirstNonAscii(
        rest, [&](char* buffer, std::size_t size) { return file.read(buffer, size); });
    file.seek(resumeAt);
    return encoding;
}

FileEncoding DecideFileEncoding(InputFile& file, EncodingRule rule) {
    FileEncoding encoding = kCodePageText;
    if (rule == EncodingRule::Utf8) {
        // Forced UTF-8 only wants the byte-order mark.
        char mark[kUtf8ByteOrderMark.size()];
        const std::size_t got = file.read(mark, sizeof mark);
        encoding = std::string_view(mark, got) == kUtf8ByteOrderMark ? FileEncoding{true, true}
                                                                     : kUtf8Text;
    } else if (rule == EncodingRule::Auto) {
        file.seek(0);
        encoding = WholeFileEncoding(file.descriptor(), [&](char* buffer, std::size_t size) {
            return file.read(buffer, size);
        });
    }
    file.seek(0);
    return encoding;
}

FileEncoding DecideFileEncoding(int fd, int& readError) {
    const off_t resumeAt = ::lseek(fd, 0, SEEK_CUR);
    const FileEncoding encoding = WholeFileEncoding(fd, ReaderOf(fd, readError));
    if (resumeAt >= 0 && ::lseek(fd, resumeAt, SEEK_SET) < 0 && readError == 0) readError = errno;
    return encoding;
}

}  // namespace tessaline
