#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// One stored setting: its key and the default a read gives when the key is absent.
struct SettingKey {
    std::string_view name;
    std::u16string_view defaultValue;
};

// Every key the program stores, in one place. "Text1" defaults to the desktop folder, which is
// worked out at the time of reading, so its table default is empty.
namespace keys {
inline constexpr SettingKey kOption1{"Option1", u"1"};
inline constexpr SettingKey kOption2{"Option2", u"0"};
inline constexpr SettingKey kText1{"Text1", u""};
inline constexpr SettingKey kLastFolder{"LastFolder", u""};
inline constexpr SettingKey kLastFolderDot{"LastFolderDot", u""};
inline constexpr SettingKey kExtension{"Extension", u"*"};
inline constexpr SettingKey kSnapshot{"Snapshot", u"False"};
}  // namespace keys

// The per-user settings store: an INI file with the section [Tessaline]. Every read goes to the
// file and every write replaces the file at once, atomically, so nothing is kept in memory
// between steps. A key missing from the user's file is looked up in the system-wide files, which
// the program never writes.
class SettingsStore {
public:
    static constexpr std::string_view kApplication = "Brindlecote";
    static constexpr std::string_view kSection = "Tessaline";

    SettingsStore(std::filesystem::path userFile,
                  std::vector<std::filesystem::path> systemFiles = {});

    // Where the files live for this environment: $XDG_CONFIG_HOME/Brindlecote.ini (default
    // ~/.config) and Brindlecote.ini in each folder of $XDG_CONFIG_DIRS (default /etc/xdg), then
    // in applicationFolder when given: the installed program's defaults (the sample list), which
    // an administrator overrides in /etc/xdg and upgrades replace without asking.
    static SettingsStore ForEnvironment(const char* xdgConfigHome, const char* home,
                                        const char* xdgConfigDirs,
                                        const std::filesystem::path& applicationFolder = {});

    std::u16string read(std::string_view key, std::u16string_view defaultValue) const;
    std::u16string read(const SettingKey& key) const { return read(key.name, key.defaultValue); }
    // Throws Failure when the file cannot be written.
    void write(std::string_view key, std::u16string_view value) const;
    void write(const SettingKey& key, std::u16string_view value) const { write(key.name, value); }

    const std::filesystem::path& userFile() const { return userFile_; }
    const std::vector<std::filesystem::path>& systemFiles() const { return systemFiles_; }

private:
    std::filesystem::path userFile_;
    std::vector<std::filesystem::path> systemFiles_;
};

// Text to a truth value as the platform converts it: "True" or "False" in any letter case, or a
// number (0 is false, any other number true). Anything else throws "Type mismatch".
bool TextToBoolean(std::u16string_view text);
// The text form of a truth value: "True" or "False".
std::u16string BooleanText(bool value);

// The keep option as both windows store it: "Option1" and "Option2", always written together.
bool ReadKeepOption(const SettingsStore& settings, const SettingKey& key);  // throws Failure
void WriteKeepOptions(const SettingsStore& settings, bool option1, bool option2);

// INI value escapes, so that any text round-trips: backslash, control characters and leading or
// trailing blanks are written as \\, \r, \n, \t, \xHH.
std::string EscapeIniValue(std::u16string_view value);
std::u16string UnescapeIniValue(std::string_view text);

}  // namespace tessaline
