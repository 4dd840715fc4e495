#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/codepage.h"
#include "shell/error_report.h"
#include "shell/platform_services.h"

namespace tessaline {

// File attribute values as the program tests them, made from what this file system knows:
// directory 16, hidden 2 (a name starting with "."), archive 32 (a regular file), read-only 1
// (no write permission for the owner), reparse point 1024 (a symbolic link). System (4) never.
enum FileAttribute : int {
    kReadOnly = 1,
    kHidden = 2,
    kSystem = 4,
    kDirectory = 16,
    kArchive = 32,
    kReparsePoint = 1024,
};
// Throws Failure when the path cannot be looked at.
int FileAttributesOf(std::u16string_view path);
using AttributeReader = std::function<int(std::u16string_view path)>;

// The folder dialog, starting at the initial folder: the chosen folder, or empty on cancel.
std::u16string BrowseForFolder(PlatformServices& services, const std::u16string& title,
                               const std::u16string& initialFolder);

// True when a name holds a character whose code in the code page is below 32, from 127 to 159,
// or 63 ("?", which is also what a character the code page cannot hold becomes). Windows' folder
// walk leaves such names out; here a name is bytes and the walk takes every one.
bool HasUnsafeNameCharacters(std::u16string_view name, const CodePage& codePage);

// What a walk does with a folder it cannot go into or list (permission denied, vanished, a path
// beyond the system's limit). Without a handler of the caller's own, a folder that denies listing
// or vanished leaves the list without a word, and any other failure gets the error report.
using UnwalkableFolder = std::function<void(const std::u16string& folder, const Failure& failure)>;

// Appends every folder below the listed ones (each ending in "/") to the list, level by level:
// first-level subfolders grouped by parent in list order, each group in name order, then the
// second level, and so on. Every name the file system has is walked, whatever its bytes; file
// systems mounted below are walked too. Hidden system folders (attributes exactly 22 or 1046)
// are left out. A folder met a second time (through a symbolic link or a bind mount) is not
// walked again, so no tree makes the walk go on forever. A folder that cannot be walked goes to
// the handler and leaves the list. Pending events are let through once per folder and per
// subfolder. Without an attribute reader the folders' own attributes are used, which never
// carry the system bit here.
void GetSubDirectories2016(std::vector<std::u16string>& folders, bool recurse,
                           PlatformServices& services, const AttributeReader& attributes = {},
                           const UnwalkableFolder& unwalkable = {});

// True when a name matches a pattern as Windows matches them: letter case ignored, "*" for any
// run of characters, "?" for one, "*.*" for every name.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

// The names of the regular files (and links to regular files; hidden ones included) in a
// folder that match the pattern, in name order with letter case ignored. Named pipes, devices
// and sockets are left out: they are no text. Throws Failure when the folder cannot be listed.
std::vector<std::u16string> ListFilesInFolder(std::u16string_view folder,
                                              std::u16string_view pattern);

// ListFilesInFolder's files with the attribute value of each; the read-only bit is only looked
// up for hidden files, links and entries of unknown type, since only they can matter to the
// hidden-plus-archive test.
struct ListedFile {
    std::u16string name;
    int attributes;
};
std::vector<ListedFile> ListFolderFiles(std::u16string_view folder, std::u16string_view pattern);

// The files of a folder and of the folders below it that a folder drop or "Add All File(s) In
// Folder" adds, in order: names starting with "~" and files that are exactly hidden plus
// archive (34) left out, each path cleaned by CollapseBackslashes. Without a handler, a folder
// that cannot be listed is reported through the caller's guard on listLine, and the others are
// still listed; with one, every folder that cannot be walked or listed goes to it. The
// attribute reader serves the walk's folder test.
std::vector<std::u16string> CollectFolderFiles(std::u16string_view folder,
                                               std::u16string_view pattern, Guard& guard,
                                               int listLine, const AttributeReader& attributes = {},
                                               const UnwalkableFolder& unwalkable = {});

}  // namespace tessaline
