#include "files/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
    if (ch < 0xC0) return ch;
    if (ch <= 0xDE && ch != 0xD7) return ch + 32;                   // Latin-1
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

// One entry of a folder as the listing gives it: the name's bytes and the entry's type.
struct RawEntry {
    std::string name;
    unsigned char type;
};

// Every entry of a folder but "." and "..", read in large blocks. Throws Failure; a folder that
// is gone throws "Path not found".
class FolderReader {
public:
    explicit FolderReader(std::u16string_view folder) : folder_(folder) {
        fd_ = ::open(NativePath(folder).c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) throw FailureForPath(errno == ENOENT ? ENOTDIR : errno, folder);
    }
    ~FolderReader() { ::close(fd_); }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    int fd() const { return fd_; }

    template <class Use>
    void forEach(Use&& use) {
        alignas(8) char block[32768];
        for (;;) {
            const ssize_t got = ::getdents64(fd_, block, sizeof block);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw FailureForPath(errno, folder_);
            }
            if (got == 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(block + at);
                at += entry->d_reclen;
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                use(name, entry->d_type);
            }
        }
    }

private:
    std::u16string_view folder_;
    int fd_;
};

// The file entries of folders the walk has read, kept for the listing that follows it, so that
// each folder is read once.
struct FolderEntries {
    std::unordered_map<std::u16string, std::vector<RawEntry>> byFolder;
};

// The subfolders of one folder (links to folders included, as a folder listing has them), each
// with the identity of the folder it is: asked of the file system, since a folder with a file
// system mounted on it is that file system's root, not what the listing says. The other entries
// that may be files go to entries, when given.
struct Subfolder {
    std::u16string name;
    FolderId id;
};

std::vector<Subfolder> ReadSubfolders(std::u16string_view folder,
                                      std::vector<RawEntry>* files = nullptr) {
    FolderReader reader(folder);
    std::vector<Subfolder> subfolders;
    reader.forEach([&](std::string_view name, unsigned char type) {
        if (type != DT_DIR && type != DT_UNKNOWN && type != DT_LNK) {
            if (files && type == DT_REG) files->push_back({std::string(name), type});
            return;
        }
        const std::string terminated(name);
        struct stat info {};
        if (::fstatat(reader.fd(), terminated.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
            subfolders.push_back({PathFromNative(name), {info.st_dev, info.st_ino}});
        } else if (files && type != DT_DIR) {
            files->push_back({terminated, type});
        }
    });
    return subfolders;
}

// Name order as the folder object of Windows gives it: letter case ignored, then code units.
bool NameLess(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;  // names in one folder share long beginnings
        const char16_t fa = Fold(a[i]);
        const char16_t fb = Fold(b[i]);
        if (fa != fb) return fa < fb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The failures a window's walk passes over without a word: the folder denies listing or vanished.
bool QuietlySkipped(const Failure& failure) {
    return failure.number() == kPermissionDenied || failure.number() == kPathNotFound;
}

// What one walk keeps across its levels: the folders met, those that were gone when their turn
// came, and (for a listing that follows) the file entries of the folders read.
struct WalkState {
    std::set<FolderId> seen;
    std::set<std::u16string> vanished;
    FolderEntries* entries = nullptr;
};

// known: the folders were found as folders by this walk a moment ago, so they are not looked at
// again; one that is gone by the time it is read counts as no folder, as the test would have it.
void Walk(std::vector<std::u16string>& folders, bool recurse, PlatformServices& services,
          const AttributeReader& attributes, const UnwalkableFolder& unwalkable, WalkState& state,
          bool known) {
    static constexpr std::u16string_view kLocation =
        u"in MorvatTitle2021/08/31.AddFolder.GetSubDirectories2016 ";
    Guard guard(services, kLocation);
    std::vector<std::u16string> newFolders;
    const std::vector<std::u16string> listed = folders;  // items may leave the list as we go
    // The skip handler: once armed, a failure on an item ends the work on it and the folder
    // leaves the caller's list; the caller's handler hears of it, or else only a failure other
    // than a denied or vanished folder is reported.
    const std::u16string* current = nullptr;
    bool failed = false;
    auto skip = [&](const Failure& failure, int line) {
        failed = true;
        const auto found = std::find(folders.begin(), folders.end(), *current);
        if (found != folders.end()) folders.erase(found);
        if (unwalkable) {
            unwalkable(*current, failure);
        } else if (!QuietlySkipped(failure)) {
            ShowErrorReport(services, failure.description(), kLocation, line);
        }
    };
    for (const std::u16string& v : listed) {
        current = &v;
        failed = false;
        if (!guard.test(108, [&] { return known || IsFolder(v); }) || failed) continue;
        guard.step(114, [&] { services.processPendingEvents(); });
        if (services.programEnding()) return;  // the window was closed: stop here
        if (failed) continue;
        const bool descend = guard.test(116, [&] { return Admitted(v, attributes); });
        if (failed || !descend) continue;
        if (!guard.diverted()) guard.divert(skip);
        std::vector<Subfolder> subfolders;
        bool gone = false;
        guard.step(118, [&] {
            std::vector<RawEntry>* files = state.entries ? &state.entries->byFolder[v] : nullptr;
            try {
                subfolders = ReadSubfolders(v, files);
            } catch (const Failure& failure) {
                if (state.entries) state.entries->byFolder.erase(v);
                if (!known || failure.number() != kPathNotFound) throw;
                gone = true;
            }
        });
        if (gone) state.vanished.insert(v);
        if (failed || gone) continue;
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const Subfolder& a, const Subfolder& b) { return NameLess(a.name, b.name); });
        for (const Subfolder& subfolder : subfolders) {
            guard.step(120, [&] { services.processPendingEvents(); });
            if (services.programEnding()) return;
            if (failed) break;
            // A folder already met (through a link back up the tree) is not walked again.
            if (!state.seen.insert(subfolder.id).second) continue;
            std::u16string path = v + subfolder.name + u"/";
            // Beyond the system's limit no call can reach it: said, never skipped in silence.
            if (path.size() * 3 >= PATH_MAX && NativePath(path).size() >= PATH_MAX) {
                const std::u16string* parent = current;
                current = &path;
                guard.step(132, [&] { throw FailureForPath(ENAMETOOLONG, path); });
                current = parent;
                failed = false;
                continue;
            }
            newFolders.push_back(std::move(path));
        }
    }
    guard.restoreReport();
    if (recurse && !newFolders.empty()) {
        guard.step(
            150, [&] { Walk(newFolders, recurse, services, attributes, unwalkable, state, true); });
    }
    for (const std::u16string& w : newFolders) {
        if (!guard.test(154, [&] { return state.vanished.count(w) == 0; })) continue;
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

namespace {

void WalkFrom(std::vector<std::u16string>& folders, bool recurse, PlatformServices& services,
              const AttributeReader& attributes, const UnwalkableFolder& unwalkable,
              FolderEntries* entries) {
    WalkState state;
    state.entries = entries;
    for (const std::u16string& folder : folders) {
        FolderId id;
        if (IdentifyFolder(NativePath(folder), &id)) state.seen.insert(id);
    }
    Walk(folders, recurse, services, attributes, unwalkable, state, false);
}

}  // namespace

void GetSubDirectories2016(std::vector<std::u16string>& folders, bool recurse,
                           PlatformServices& services, const AttributeReader& attributes,
                           const UnwalkableFolder& unwalkable) {
    WalkFrom(folders, recurse, services, attributes, unwalkable, nullptr);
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
                                              std::u16string_view pattern) {
    std::vector<std::u16string> names;
    names.reserve(100);
    for (ListedFile& file : ListFolderFiles(folder, pattern))
        names.push_back(std::move(file.name));
    return names;
}

namespace {

// The files among a folder's entries that match the pattern, in name order; at: the folder,
// open, or AT_FDCWD with the names' folder in prefix. Each name comes after shownPrefix.
std::vector<ListedFile> FilesAmong(const std::vector<RawEntry>& entries,
                                   std::u16string_view pattern, int at, const std::string& prefix,
                                   std::u16string_view shownPrefix = {}) {
    std::vector<ListedFile> files;
    files.reserve(entries.size());
    for (const RawEntry& entry : entries) {
        // Named pipes, devices and sockets are no text files: reading one could block or never
        // end.
        if (entry.type != DT_REG && entry.type != DT_LNK && entry.type != DT_UNKNOWN) continue;
        std::u16string name;
        name.reserve(shownPrefix.size() + entry.name.size());
        name += shownPrefix;
        AppendPathFromNative(name, entry.name);
        if (!MatchesPattern(std::u16string_view(name).substr(shownPrefix.size()), pattern))
            continue;
        // A plain file the listing has just met is there, and without a leading "." it cannot
        // be hidden: only links, hidden files and unknown types need a closer look.
        if (entry.type == DT_REG && entry.name[0] != '.') {
            files.push_back({std::move(name), kArchive});
            continue;
        }
        const std::string path = prefix + entry.name;
        struct stat link {};
        if (::fstatat(at, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) continue;
        struct stat target = link;
        if (S_ISLNK(link.st_mode) && ::fstatat(at, path.c_str(), &target, 0) != 0) continue;
        if (!S_ISREG(target.st_mode)) continue;
        files.push_back({std::move(name), AttributesFrom(link, target, entry.name)});
    }
    // Files by name, letter case ignored, as the folders are.
    const std::size_t skip = shownPrefix.size();
    std::sort(files.begin(), files.end(), [skip](const ListedFile& a, const ListedFile& b) {
        return NameLess(std::u16string_view(a.name).substr(skip),
                        std::u16string_view(b.name).substr(skip));
    });
    return files;
}

// The files of one folder, read now; each name after shownPrefix.
std::vector<ListedFile> ReadFolderFiles(std::u16string_view folder, std::u16string_view pattern,
                                        std::u16string_view shownPrefix) {
    std::u16string base(folder);
    if (base.empty() || base.back() != u'/') base += u'/';
    FolderReader reader(base);
    std::vector<RawEntry> entries;
    reader.forEach([&](std::string_view name, unsigned char type) {
        if (type != DT_DIR) entries.push_back({std::string(name), type});
    });
    return FilesAmong(entries, pattern, reader.fd(), std::string(), shownPrefix);
}

}  // namespace

std::vector<ListedFile> ListFolderFiles(std::u16string_view folder, std::u16string_view pattern) {
    return ReadFolderFiles(folder, pattern, {});
}

std::vector<std::u16string> CollectFolderFiles(std::u16string_view folder,
                                               std::u16string_view pattern, Guard& guard,
                                               int listLine, const AttributeReader& attributes,
                                               const UnwalkableFolder& unwalkable) {
    std::vector<std::u16string> folders = {std::u16string(folder)};
    if (folders[0].empty() || folders[0].back() != u'/') folders[0] += u'/';
    // The walk keeps the file entries of the folders it reads, so that each is read once.
    FolderEntries entries;
    WalkFrom(folders, true, guard.services(), attributes, unwalkable, &entries);
    std::vector<std::u16string> files;
    if (guard.services().programEnding()) return files;
    for (std::u16string& each : folders) {
        each.pop_back();  // the trailing separator
        // A name holds no separator, so the folder's part of each path is collapsed once.
        std::u16string prefix = CollapseBackslashes(each);
        if (prefix.empty() || prefix.back() != u'/') prefix += u'/';
        std::vector<ListedFile> listed;
        guard.step(listLine, [&] {
            try {
                const auto cached = entries.byFolder.find(each + u'/');
                if (cached == entries.byFolder.end()) {
                    listed = ReadFolderFiles(each, pattern, prefix);
                } else {
                    listed = FilesAmong(cached->second, pattern, AT_FDCWD, NativePath(each) + '/',
                                        prefix);
                    entries.byFolder.erase(cached);
                }
            } catch (const Failure& failure) {
                if (!unwalkable) throw;
                unwalkable(each, failure);
            }
        });
        // The listing has just opened each file and read its attributes: no file is looked at
        // twice, which keeps a walk of many thousand files near the speed of the file system.
        for (ListedFile& file : listed) {
            if (file.name[prefix.size()] == u'~' || file.attributes == kHiddenArchiveFile) continue;
            files.push_back(std::move(file.name));
        }
    }
    return files;
}

}  // namespace tessaline
