/*
 * Tests `SettingsStore`, which reads a key first from the user file, then from each system file in
 * order, then from a built-in default, and writes only to the user file. `ForEnvironment` builds
 * those file paths from XDG-style variables, the home folder and an optional application folder.
 * Failed writes, and files that are unreadable or not regular files, raise `Failure` and leave the
 * file as it was. `TextToBoolean` and `BooleanText` convert between setting text and booleans.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/failure.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace tessaline {
namespace {

using testing::TempDir;

// Each key has its own default until written. The first write creates the file even though its
// "config" folder did not exist.
TEST(SettingsStore, ReadsDefaultsUntilWrittenThenWhatWasWritten) {
    TempDir dir;
    const SettingsStore store(dir / "config/Brindlecote.ini");
    EXPECT_EQ(store.read(keys::kOption1), u"1");
    EXPECT_EQ(store.read(keys::kOption2), u"0");
    EXPECT_EQ(store.read(keys::kExtension), u"*");
    EXPECT_EQ(store.read(keys::kSnapshot), u"False");
    EXPECT_EQ(store.read(keys::kLastFolder), u"");

    store.write(keys::kOption1, u"False");
    store.write(keys::kOption2, u"True");
    store.write(keys::kText1, u"/home/me/out dir/");
    EXPECT_EQ(store.read(keys::kOption1), u"False");
    EXPECT_EQ(store.read(keys::kOption2), u"True");
    EXPECT_EQ(store.read(keys::kText1), u"/home/me/out dir/");
    // Rewriting a key replaces its line in place, so Option1 stays first, and the file is one
    // section with one line per key, each ending in LF.
    store.write(keys::kOption1, u"True");
    EXPECT_EQ(TempDir::read(dir / "config/Brindlecote.ini"),
              "[Tessaline]\nOption1=True\nOption2=True\nText1=/home/me/out dir/\n");
}

// Separators, comment marks, control characters, a NUL, a character outside the BMP, a
// section-like header and a literal backslash escape must all read back unchanged. The second
// argument of `read` is the value given when the key is absent.
TEST(SettingsStore, RoundTripsAnyText) {
    TempDir dir;
    const SettingsStore store(dir / "Brindlecote.ini");
    const std::u16string values[] = {
        u" leading and trailing ",
        u"a=b;c#d",
        u"C:\\\\server\\share",
        u"line\r\nbreak\ttab",
        u"\u00E9\u20AC\u03A9\U0001F600",
        std::u16string(u"nul\0x", 5),
        u"\x01\x7F\u0081",
        u"[Tessaline]",
        u"\\x41",
    };
    for (const auto& value : values) {
        store.write("Key", value);
        EXPECT_EQ(store.read("Key", u"absent"), value);
    }
}

// The user file's value wins and a missing system file is skipped. A new key is appended at the
// end of its section, and the comment, the blank line and the other section are kept. The system
// file is never written.
TEST(SettingsStore, KeepsOtherSectionsAndKeysAndFallsBackToSystemFiles) {
    TempDir dir;
    dir.write("user.ini", "; my notes\n[Other]\nOption1=elsewhere\n\n[Tessaline]\nExtension=txt\n");
    dir.write("system.ini", "[Tessaline]\nSnapshot=from system\nExtension=sys\n");
    const SettingsStore store(dir / "user.ini", {dir / "missing.ini", dir / "system.ini"});
    EXPECT_EQ(store.read(keys::kExtension), u"txt");
    EXPECT_EQ(store.read(keys::kSnapshot), u"from system");
    EXPECT_EQ(store.read(keys::kOption1), u"1");
    store.write(keys::kOption1, u"False");
    EXPECT_EQ(
        TempDir::read(dir / "user.ini"),
        "; my notes\n[Other]\nOption1=elsewhere\n\n[Tessaline]\nExtension=txt\nOption1=False\n");
    EXPECT_EQ(TempDir::read(dir / "system.ini"),
              "[Tessaline]\nSnapshot=from system\nExtension=sys\n");
}

// A relative config home is ignored in favour of home/.config. Null or empty config dirs fall back
// to /etc/xdg. An application folder, when given, comes after the XDG folders.
TEST(SettingsStore, FindsItsFilesTheXdgWay) {
    const SettingsStore custom = SettingsStore::ForEnvironment("/cfg", "/home/me", "/a:/b");
    EXPECT_EQ(custom.userFile(), "/cfg/Brindlecote.ini");
    const SettingsStore standard = SettingsStore::ForEnvironment(nullptr, "/home/me", nullptr);
    EXPECT_EQ(standard.userFile(), "/home/me/.config/Brindlecote.ini");
    EXPECT_EQ(SettingsStore::ForEnvironment("relative", "/home/me", "").userFile(),
              "/home/me/.config/Brindlecote.ini");
    // The installed program's own defaults come after every XDG folder.
    EXPECT_EQ(SettingsStore::ForEnvironment(nullptr, "/home/me", "/a:/b", "/usr/share/tessaline")
                  .systemFiles(),
              (std::vector<std::filesystem::path>{"/a/Brindlecote.ini", "/b/Brindlecote.ini",
                                                  "/usr/share/tessaline/Brindlecote.ini"}));
    EXPECT_EQ(standard.systemFiles(),
              std::vector<std::filesystem::path>{"/etc/xdg/Brindlecote.ini"});
}

// A file standing where the parent folder should be makes the write throw.
TEST(SettingsStore, AWriteThatCannotHappenFails) {
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    const SettingsStore store(dir / "blocker/Brindlecote.ini");
    EXPECT_THROW(store.write(keys::kOption1, u"True"), Failure);
}

// The file is made write-only (mode 0200) for the nobody user, and the test returns early where
// that cannot be arranged. Reading then gives the default, and writing throws `kPermissionDenied`
// instead of rewriting the file from what could be read.
TEST(SettingsStore, SettingsThatCannotBeReadAreNeverCutDown) {
    // Writable but unreadable: a change is refused rather than leaving one key.
    testing::AsNobody nobody([](const std::filesystem::path& root) {
        TempDir::put(root / "Brindlecote.ini", "[Tessaline]\nText1=/out/\nExtension=txt\n");
        ::chown((root / "Brindlecote.ini").c_str(), testing::kNobody, testing::kNobody);
        ::chmod((root / "Brindlecote.ini").c_str(), 0200);
    });
    if (!nobody.runsHere()) return;
    const std::filesystem::path file = nobody.folder() / "Brindlecote.ini";
    const SettingsStore store(file);
    EXPECT_EQ(store.read(keys::kExtension), u"*");  // unreadable: the default
    try {
        store.write(keys::kOption1, u"False");
        ADD_FAILURE() << "unreadable settings were written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kPermissionDenied);
    }
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(TempDir::read(file), "[Tessaline]\nText1=/out/\nExtension=txt\n");
}

TEST(SettingsStore, ASettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    ::alarm(30);  // reading a named pipe would block: let the test fail instead
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    // For a named pipe and a symlink to /dev/zero, reads give the default and writes throw; both
    // afterwards are still a pipe and a symlink, not replaced by a regular file.
    for (const char* name : {"pipe.ini", "zero.ini"}) {
        SCOPED_TRACE(name);
        const SettingsStore store(dir / name);
        EXPECT_EQ(store.read(keys::kExtension), u"*");
        EXPECT_THROW(store.write(keys::kExtension, u"txt"), Failure);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "zero.ini"));
    ::alarm(0);
}

// True and False are accepted in any letter case. Any number is accepted, with surrounding spaces,
// a sign, an exponent or a leading dot, and gives true unless it is zero. Empty text, only spaces,
// trailing junk, a doubled sign, a lone dot or a non-ASCII digit throw `kTypeMismatch` with the
// description "Type mismatch".
TEST(TextToBoolean, FollowsThePlatformsConversion) {
    struct Case {
        const char16_t* text;
        bool value;
    } accepted[] = {{u"True", true},   {u"true", true}, {u"TRUE", true}, {u"False", false},
                    {u"fAlSe", false}, {u"1", true},    {u"-1", true},   {u"2.5", true},
                    {u"0", false},     {u"0.0", false}, {u" 1 ", true},  {u"+0", false},
                    {u"1e3", true},    {u".5", true}};
    for (const Case& c : accepted)
        EXPECT_EQ(TextToBoolean(c.text), c.value) << Utf8FromUtf16(c.text);
    for (const char16_t* text : {u"", u"yes", u"Truth", u"1x", u"--1", u".", u" ", u"\u0661"}) {
        try {
            TextToBoolean(text);
            ADD_FAILURE() << Utf8FromUtf16(text);
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), kTypeMismatch);
            EXPECT_EQ(failure.description(), u"Type mismatch");
        }
    }
    // Booleans are written as capitalised words.
    EXPECT_EQ(BooleanText(true), u"True");
    EXPECT_EQ(BooleanText(false), u"False");
}

}  // namespace
}  // namespace tessaline
