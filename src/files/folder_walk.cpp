#include "files/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <unordered_map>
#include <utility>

#include "files/native_path.h"
#include "files/text_file.h"
#include "shell/paths.h"
#include "shell/unicode.h"

namespace tessaline {
namespace {

constexpr int kHiddenSystemFolder = kDirectory | kSystem | kHidden;     // 22
constexpr int kHiddenSystemLink = kHiddenSystemFolder | kReparsePoint;  // 1046
constexpr int kHiddenArchiveFile = kHidden | kArchive;                  // 34
constexpr std::size_t kMaxPath = 260;

using FolderId = std::pair<dev_t, ino_t>;

// The attribute value of an entry from what lstat and stat tell of it.
int AttributesFrom(const struct stat& link, const struct stat& target, std::string_view name) {
    int value = 0;
    if (S_ISLNK(link.st_mode)) value |= kReparsePoint;
    if (S_ISDIR(target.st_mode)) value |= kDirectory;
    if (S_ISREG(target.st_mode)) value |= kArchive;
    if (!(target.st_mode & S_IWUSR)) value |= kReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") value |= kHidden;
    return value;
}

bool IdentifyFolder(const std::string& native, FolderId* id) {
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    *id = {info.st_dev, info.st_ino};
    return true;
}

bool IsRootFolder(std::u16string_view folder) {
    return folder == u"/";
}

// The attribute test of the walk: descend into (and keep) a folder unless it is a hidden system
// folder; a drive's root is always walked. The attributes this file system gives never carry the
// system bit, so without a reader of its own no folder is looked at for it.
bool Admitted(std::u16string_view folder, const AttributeReader& attributes) {
    if (IsRootFolder(folder) || !attributes) return true;
    const int value = attributes(folder);
    return value != kHiddenSystemFolder && value != kHiddenSystemLink;
}

char16_t Fold(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') return ch + 32;
    if ((ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) return ch + 32;   // Latin-1
    if (ch >= 0x391 && ch <= 0x3AB && ch != 0x3A2) return ch + 32;  // Greek
    if (ch >= 0x410 && ch <= 0x42F) return ch + 32;                 // Cyrillic
    if (ch >= 0x400 && ch <= 0x40F) return ch + 80;
    if (ch >= 0x100 && ch <= 0x17F && ch % 2 == 0 && ch != 0x130 && ch != 0x138)
        return ch + 1;  // Latin Extended-A pairs
    return ch;
}

bool MatchFrom(std::u16string_view name, std::size_t n, std::u16string_view pattern,
               std::size_t p) {
    // Iterative wildcard match with one backtrack point for the last "*".
    std::size_t starP = std::u16string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The subfolders of one folder (links to folders included, as a folder listing has them), with
// their names decoded from the file system's UTF-8 and the identity of the folder each is.
struct Subfolder {
    std::u16string name;
    FolderId id;
};

// device: the folder's own device, which its real subfolders share.
std::vector<Subfolder> ReadSubfolders(std::u16string_view folder, dev_t device) {
    const std::string native = NativePath(folder);
    DIR* dir = ::opendir(native.c_str());
    if (!dir) throw FailureForPath(errno == ENOENT ? ENOTDIR : errno, folder);
    const int fd = ::dirfd(dir);
    std::vector<Subfolder> subfolders;
    for (;;) {
        errno = 0;  // readdir tells its failure only through errno
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR) {
            // A real subfolder lives on its parent's device: no need to ask the file system.
            subfolders.push_back({Utf16FromUtf8(name), {device, entry->d_ino}});
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
                subfolders.push_back({Utf16FromUtf8(name), {info.st_dev, info.st_ino}});
            }
        }
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw FailureForPath(error, folder);
    return subfolders;
}

// Name order as the folder object of Windows gives it: letter case ignored, then code units.
bool NameLess(const std::u16string& a, const std::u16string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t fa = Fold(a[i]);
        const char16_t fb = Fold(b[i]);
        if (fa != fb) return fa < fb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// What one walk remembers across its levels: every folder met, and the device of each folder on
// the list (its real subfolders share it).
struct WalkState {
    std::set<FolderId> seen;
    std::unordered_map<std::u16string, dev_t> device;

    dev_t deviceOf(const std::u16string& folder) {
        const auto known = device.find(folder);
        if (known != device.end()) return known->second;
        FolderId id{};
        IdentifyFolder(NativePath(folder), &id);
        return device[folder] = id.first;
    }
};

void Walk(std::vector<std::u16string>& folders, bool recurse, PlatformServices& services,
          const CodePage& codePage, const AttributeReader& attributes, WalkState& state) {
    Guard guard(services, u"in MorvatTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
    std::vector<std::u16string> newFolders;
    const std::vector<std::u16string> listed = folders;  // items may leave the list as we go
    // The skip handler: once armed, a failure on an item ends the work on it, and a folder that
    // denies listing or vanished leaves the caller's list without a word.
    const std::u16string* current = nullptr;
    bool failed = false;
    auto skip = [&](const Failure& failure, int) {
        failed = true;
        if (failure.number() == kPermissionDenied || failure.number() == kPathNotFound) {
            const auto found = std::find(folders.begin(), folders.end(), *current);
            if (found != folders.end()) folders.erase(found);
        }
    };
    for (const std::u16string& v : listed) {
        current = &v;
        failed = false;
        if (!guard.test(108, [&] { return IsFolder(v); }) || failed) continue;
        if (guard.test(110, [&] { return v.size() >= kMaxPath; }) || failed) continue;
        guard.step(114, [&] { services.processPendingEvents(); });
        if (services.programEnding()) return;  // the window was closed: stop here
        if (failed) continue;
        const bool descend = guard.test(116, [&] { return Admitted(v, attributes); });
        if (failed || !descend) continue;
        if (!guard.diverted()) guard.divert(skip);
        std::vector<Subfolder> subfolders;
        guard.step(118, [&] { subfolders = ReadSubfolders(v, state.deviceOf(v)); });
        if (failed) continue;
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const Subfolder& a, const Subfolder& b) { return NameLess(a.name, b.name); });
        for (const Subfolder& subfolder : subfolders) {
            const std::u16string& name = subfolder.name;
            guard.step(120, [&] { services.processPendingEvents(); });
            if (services.programEnding()) return;
            if (failed) break;
            if (name.size() >= kMaxPath) continue;
            if (HasUnsafeNameCharacters(name, codePage)) continue;
            if (name.find(u'?') != std::u16string::npos) continue;
            if (name == u"." || name == u"..") continue;
            // A folder already met (through a link back up the tree) is not walked again.
            if (!state.seen.insert(subfolder.id).second) continue;
            newFolders.push_back(v + name + u"/");
            state.device[newFolders.back()] = subfolder.id.first;
        }
    }
    guard.restoreReport();
    if (recurse && !newFolders.empty()) {
        guard.step(150, [&] { Walk(newFolders, recurse, services, codePage, attributes, state); });
    }
    for (const std::u16string& w : newFolders) {
        if (!guard.test(154, [&] { return IsFolder(w); })) continue;
        guard.step(156, [&] { services.processPendingEvents(); });
        if (services.programEnding()) return;
        if (guard.test(158, [&] { return Admitted(w, attributes); })) {
            guard.step(160, [&] { folders.push_back(w); });
        }
    }
}

}  // namespace

int FileAttributesOf(std::u16string_view path) {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    struct stat link {};
    if (native.empty() || ::lstat(native.c_str(), &link) != 0) throw FailureForPath(errno, path);
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && ::stat(native.c_str(), &target) != 0) target = link;
    const std::size_t slash = native.rfind('/');
    return AttributesFrom(link, target,
                          slash == std::string::npos ? native : native.substr(slash + 1));
}

std::u16string BrowseForFolder(PlatformServices& services, const std::u16string& title,
                               const std::u16string& initialFolder) {
    return services.browseForFolder(title, initialFolder);
}

bool HasUnsafeNameCharacters(std::u16string_view name, const CodePage& codePage) {
    for (const char16_t ch : name) {
        const int code = codePage.encode(ch);
        if (code < 32 || (code >= 127 && code <= 159) || code == 63) return true;
    }
    return false;
}

void GetSubDirectories2016(std::vector<std::u16string>& folders, bool recurse,
                           PlatformServices& services, const CodePage& codePage,
                           const AttributeReader& attributes) {
    WalkState state;
    for (const std::u16string& folder : folders) {
        FolderId id;
        if (IdentifyFolder(NativePath(folder), &id)) {
            state.seen.insert(id);
            state.device[folder] = id.first;
        }
    }
    Walk(folders, recurse, services, codePage, attributes, state);
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    if (MatchFrom(name, 0, pattern, 0)) return true;
    // A pattern ending in "." also matches names without an extension ("*." lists them).
    if (!pattern.empty() && pattern.back() == u'.' &&
        name.find(u'.') == std::u16string_view::npos) {
        return MatchFrom(name, 0, pattern.substr(0, pattern.size() - 1), 0);
    }
    return false;
}

std::vector<std::u16string> ListFilesInFolder(std::u16string_view folder,
                                              std::u16string_view pattern,
                                              const CodePage& codePage) {
    std::vector<std::u16string> names;
    names.reserve(100);
    for (ListedFile& file : ListFolderFiles(folder, pattern, codePage))
        names.push_back(std::move(file.name));
    return names;
}

std::vector<ListedFile> ListFolderFiles(std::u16string_view folder, std::u16string_view pattern,
                                        const CodePage& codePage) {
    std::u16string base(folder);
    if (base.empty() || base.back() != u'/') base += u'/';
    const std::string native = NativePath(base);
    DIR* dir = ::opendir(native.c_str());
    if (!dir) throw FailureForPath(errno == ENOENT ? ENOTDIR : errno, base);
    // A folder path the code page cannot hold names no file through 8-bit text.
    const bool folderHeld = codePage.decode(codePage.encode(base)) == base;
    const int fd = ::dirfd(dir);
    std::vector<ListedFile> files;
    for (;;) {
        errno = 0;  // readdir tells its failure only through errno
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (!folderHeld || entry->d_type == DT_DIR) continue;
        const std::string_view rawName = entry->d_name;
        if (rawName == "." || rawName == "..") continue;
        std::u16string name = Utf16FromUtf8(rawName);
        if (!MatchesPattern(name, pattern)) continue;
        // The tests of IsExistingFile, on the entry itself: a name that survives the file
        // system's UTF-8 and the code page, naming something that is there and no folder.
        if (NativePath(name) != rawName || codePage.decode(codePage.encode(name)) != name) continue;
        // A plain file the listing has just met is there, and without a leading "." it cannot
        // be hidden: only links, hidden files and unknown types need a closer look.
        if (entry->d_type == DT_REG && rawName[0] != '.') {
            files.push_back({std::move(name), kArchive});
            continue;
        }
        struct stat link {};
        if (::fstatat(fd, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
        struct stat target = link;
        if (S_ISLNK(link.st_mode) && ::fstatat(fd, entry->d_name, &target, 0) != 0) continue;
        if (S_ISDIR(target.st_mode)) continue;
        files.push_back({std::move(name), AttributesFrom(link, target, rawName)});
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw FailureForPath(error, base);
    return files;
}

std::vector<std::u16string> CollectFolderFiles(std::u16string_view folder,
                                               std::u16string_view pattern, Guard& guard,
                                               int listLine, const CodePage& codePage,
                                               const AttributeReader& attributes) {
    std::vector<std::u16string> folders = {std::u16string(folder)};
    if (folders[0].empty() || folders[0].back() != u'/') folders[0] += u'/';
    GetSubDirectories2016(folders, true, guard.services(), codePage, attributes);
    std::vector<std::u16string> files;
    if (guard.services().programEnding()) return files;
    for (std::u16string& each : folders) {
        each.pop_back();  // the trailing separator
        std::vector<ListedFile> listed;
        guard.step(listLine, [&] { listed = ListFolderFiles(each, pattern, codePage); });
        // The listing has just opened each file and read its attributes: no file is looked at
        // twice, which keeps a walk of many thousand files near the speed of the file system.
        for (const ListedFile& file : listed) {
            if (file.name[0] == u'~' || file.attributes == kHiddenArchiveFile) continue;
            files.push_back(CollapseBackslashes(each + u"/" + file.name));
        }
    }
    return files;
}

}  // namespace tessaline
