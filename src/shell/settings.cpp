/*
 * Reads and writes keys of one INI section kept in a per-user file, with read-only system-wide
 * files as fallbacks, and converts values between escaped UTF-8 in the file and UTF-16 in the
 * program. Each read parses the files afresh through ReadLines and FindValue, trying the user file
 * first. Each write rereads the user file, edits its list of lines and replaces the whole file
 * through AtomicFileWriter. Beyond the two paths nothing is kept between calls. Truth values are
 * stored as "True" or "False", and TextToBoolean also accepts decimal numbers.
 */
#include "shell/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "files/atomic_file.h"
#include "files/native_path.h"
#include "shell/failure.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

// Only spaces and tabs are cut, at both ends; an empty or all-blank text gives an empty view.
// Example: " a b\t" gives "a b".
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Missing is only a file or folder that does not exist; Refused covers every other failure,
// including a file that is not regular.
enum class FileRead { Done, Missing, Refused };

// The lines of a settings file. Only a regular file is read, and a named pipe or a device can
// never hold the program up: it is opened without blocking and looked at first.
FileRead ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // ENOTDIR means a folder on the path is a plain file, so no settings file can exist there
    // either.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Refused;
    struct stat info {};
    // fstat checks the descriptor already opened, so the file tested is the very one read;
    // anything not regular is closed unread.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileRead::Refused;
    }
    std::string content;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried instead of counting as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return FileRead::Refused;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Splits on '\n' and drops one '\r' before it, so CRLF files read the same. A final newline
    // adds no empty line: "a\n\nb\n" gives "a", "", "b".
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return FileRead::Done;
}

// Example: "  [Tessaline] " sets name to "Tessaline"; "[]" gives an empty name.
bool IsSectionLine(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    *name = line.substr(1, line.size() - 2);
    return true;
}

// The raw value of key in our section, if the file has it.
bool FindValue(const std::vector<std::string>& lines, std::string_view key, std::string* value) {
    // Lines before any header are outside the section. Names match exactly, letter case included.
    // The first matching key wins, and a repeated [Tessaline] header later in the file is searched
    // too.
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string_view name;
        if (IsSectionLine(line, &name)) {
            inSection = name == SettingsStore::kSection;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, equals)) == key) {
            *value = std::string(Trim(std::string_view(line).substr(equals + 1)));
            return true;
        }
    }
    return false;
}

// The value of one hex digit in either case, or -1 for anything else.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path userFile,
                             std::vector<std::filesystem::path> systemFiles)
    : userFile_(std::move(userFile)), systemFiles_(std::move(systemFiles)) {}

SettingsStore SettingsStore::ForEnvironment(const char* xdgConfigHome, const char* home,
                                            const char* xdgConfigDirs,
                                            const std::filesystem::path& applicationFolder) {
    const std::string fileName = std::string(kApplication) + ".ini";
    std::filesystem::path configHome;
    // An unset, empty or relative XDG_CONFIG_HOME is ignored. Example: home "/home/u" gives
    // "/home/u/.config/Brindlecote.ini"; without HOME it is "/.config".
    if (xdgConfigHome && *xdgConfigHome == '/') {
        configHome = xdgConfigHome;
    } else {
        configHome = std::filesystem::path(home && *home ? home : "/") / ".config";
    }
    std::vector<std::filesystem::path> systemFiles;
    std::string dirs = xdgConfigDirs && *xdgConfigDirs ? xdgConfigDirs : "/etc/xdg";
    std::stringstream list(dirs);
    // Empty and relative entries are skipped; the order is kept, so earlier folders win on read.
    for (std::string dir; std::getline(list, dir, ':');) {
        if (!dir.empty() && dir[0] == '/')
            systemFiles.push_back(std::filesystem::path(dir) / fileName);
    }
    // Added last, so any XDG folder's file overrides it.
    if (!applicationFolder.empty()) systemFiles.push_back(applicationFolder / fileName);
    return SettingsStore(configHome / fileName, std::move(systemFiles));
}

std::u16string SettingsStore::read(std::string_view key, std::u16string_view defaultValue) const {
    // The default is returned only when no file can be read with the key in it; an unreadable file
    // is passed over.
    std::vector<std::filesystem::path> files = {userFile_};
    files.insert(files.end(), systemFiles_.begin(), systemFiles_.end());
    for (const auto& file : files) {
        std::vector<std::string> lines;
        std::string value;
        if (ReadLines(file, lines) == FileRead::Done && FindValue(lines, key, &value))
            return UnescapeIniValue(value);
    }
    return std::u16string(defaultValue);
}

void SettingsStore::write(std::string_view key, std::u16string_view value) const {
    std::vector<std::string> lines;
    // Settings that cannot be read would be cut down to the one key written: nothing is written.
    if (ReadLines(userFile_, lines) == FileRead::Refused) {
        struct stat info {};
        // A path that exists but is not a regular file gets its own failure, carrying its mode;
        // every other refusal reads as permission denied.
        if (::stat(userFile_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw NotARegularFile(info.st_mode, PathFromNative(userFile_.string()));
        throw Failure(kPermissionDenied);
    }
    const std::string entry = std::string(key) + "=" + EscapeIniValue(value);

    // Replace the key in our section, or add it at the section's end, or add the section.
    bool inSection = false;
    // The index just after the section's last non-blank line, so a new key goes before the blank
    // lines ahead of the next section; -1 while no header is seen.
    std::ptrdiff_t sectionEnd = -1;
    bool replaced = false;
    // Stops at the first match, so later duplicates of the key stay as they are.
    for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
        std::string_view name;
        if (IsSectionLine(lines[i], &name)) {
            inSection = name == kSection;
            // Counting the header means an empty section takes the entry right after it.
            if (inSection) sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = lines[i].find('=');
        if (equals != std::string::npos &&
            Trim(std::string_view(lines[i]).substr(0, equals)) == key) {
            lines[i] = entry;
            replaced = true;
        } else if (!Trim(lines[i]).empty()) {
            sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
        }
    }
    if (!replaced) {
        if (sectionEnd < 0) {
            // A blank line separates the new section unless the file already ends with one.
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            std::string header = "[";
            header.append(kSection).append("]");
            lines.push_back(header);
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + sectionEnd, entry);
        }
    }

    std::error_code ignored;
    // The error code is discarded.
    std::filesystem::create_directories(userFile_.parent_path(), ignored);
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    AtomicFileWriter writer(PathFromNative(userFile_.string()));
    writer.write(content);
    writer.commit();
}

bool TextToBoolean(std::u16string_view text) {
    // A character beyond ASCII is a type mismatch before any comparison.
    std::string ascii;
    for (const char16_t ch : text) {
        if (ch > 0x7F) throw Failure(kTypeMismatch);
        ascii += static_cast<char>(ch);
    }
    std::string lower;
    for (const char ch : ascii)
        lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    // The words are matched untrimmed: " true" falls through to the number check and fails there.
    if (lower == "true") return true;
    if (lower == "false") return false;

    // A decimal number, with blanks around it allowed: sign, digits, fraction, exponent.
    const std::string number(Trim(ascii));
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9')
        ++i, ++digits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && number[i] >= '0' && number[i] <= '9')
            ++i, ++digits;
    }
    if (digits > 0 && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
        const std::size_t exponentStart = j;
        while (j < number.size() && number[j] >= '0' && number[j] <= '9')
            ++j;
        if (j > exponentStart) i = j;
    }
    if (digits == 0 || i != number.size()) throw Failure(kTypeMismatch);
    // Any nonzero number is true: "0.0" gives false, "2" true.
    return std::strtod(number.c_str(), nullptr) != 0.0;
}

std::u16string BooleanText(bool value) {
    return value ? u"True" : u"False";
}

std::string EscapeIniValue(std::u16string_view value) {
    const std::string utf8 = Utf8FromUtf16(value);
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(utf8[i]);
        // Only a blank at the very first or last byte is escaped, so the trim on reading cannot
        // eat it: " a " becomes "\x20a\x20".
        const bool edgeBlank = (ch == ' ' || ch == '\t') && (i == 0 || i + 1 == utf8.size());
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch < 0x20 || ch == 0x7F || edgeBlank) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

std::u16string UnescapeIniValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'r') {
            out += '\r';
        } else if (next == 'n') {
            out += '\n';
        } else if (next == 't') {
            out += '\t';
        } else if (next == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // Bytes are collected first and turned into UTF-16 at the end, so escaped bytes can
            // join into one UTF-8 character.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += next;  // "\\" and any other escaped character stand for themselves
        }
    }
    return Utf16FromUtf8(out);
}

// Throws when the stored text is not a truth value.
bool ReadKeepOption(const SettingsStore& settings, const SettingKey& key) {
    return TextToBoolean(settings.read(key));
}

// Two separate writes, each replacing the whole file.
void WriteKeepOptions(const SettingsStore& settings, bool option1, bool option2) {
    settings.write(keys::kOption1, BooleanText(option1));
    settings.write(keys::kOption2, BooleanText(option2));
}

}  // namespace tessaline
