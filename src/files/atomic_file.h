#pragma once

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/input_file.h"
#include "shell/failure.h"

namespace tessaline {

// Replaces a file without ever leaving it half-written, and without changing what the file is.
// The new content goes to a hidden file beside the target. When it is complete it takes the
// target's place by a rename, which keeps the old file whole until that instant; the new file
// takes the target's permissions and owner. Where a rename would change what the file is (it
// has several hard links or extended attributes, its owner cannot be kept, or its folder takes
// no new files) the target is overwritten in place instead, with its old content kept in a
// second hidden file until the new content is complete, and put back when writing fails.
// A symbolic link is written through to the file it points at. Only a regular file (or a link
// to one) is ever replaced. Dropping the writer without commit() removes what it made and
// leaves the target as it was.
class AtomicFileWriter {
public:
    // Flushed: the new content is on disk before it takes the old one's place, so not even a
    // power cut can lose both. FlushedWhenReplacing: the same when an existing file is replaced;
    // a new file is only handed to the file system (a crash can lose only the new file), which
    // saves a disk flush per file in a batch writing thousands of new files.
    enum class Durability { Flushed, FlushedWhenReplacing };

    // Throws Failure: a read-only target is refused ("Permission denied"), as is a folder or
    // anything else that is no regular file, and a symbolic link that another user planted in
    // a sticky world-writable folder such as /tmp. newFileMode: the permissions of a file that
    // does not exist yet, before the umask (an output is never more readable than its source).
    // known: KnownMissing when a look a moment ago found nothing at all at the target, not even
    // a link; the writer then does not look again.
    enum class Known { Nothing, KnownMissing };
    explicit AtomicFileWriter(std::u16string_view target,
                              Durability durability = Durability::Flushed,
                              mode_t newFileMode = 0666, Known known = Known::Nothing);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);  // throws Failure ("Disk full", "Device I/O error", ...)
    // Drops what was written so far: the new content starts again from nothing. Throws Failure.
    void startOver();
    // The replacement takes this modification time, before it takes the target's place.
    void setModificationTime(const timespec& modified) { modified_ = modified; }
    void commit();  // throws Failure; the target is as it was on failure

    // The file that holds the new content, once committed.
    FileIdentity identity() const { return identity_; }
    // True when the target existed and is replaced (rather than created).
    bool replacesExistingFile() const { return exists_; }
    // True when the new file takes the target's place by a rename (not overwritten in place).
    bool renames() const { return !inPlace_; }

    // The file name prefix of the files being written; a crash can only leave these behind.
    static constexpr std::string_view kTemporaryPrefix = ".~tessaline-";

    // Removes the hidden files that writers of this process have open: for a handler of a
    // terminating signal (only async-signal-safe calls). An overwrite in place is never
    // interrupted by such a signal: it is held back until the target is whole again.
    static void RemoveTemporaryFilesNow();
    // Makes Ctrl+C, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove those files before the process
    // ends as the signal would end it. A signal the process was started ignoring stays ignored.
    static void RemoveTemporaryFilesOnSignals();

private:
    friend class CommitGroup;
    void applyModificationTime(int fd) const;
    void rename();
    void discard();
    void commitInPlace();
    bool flushes() const;

    std::u16string target_;
    std::string finalPath_;
    std::string temporaryPath_;
    Durability durability_;
    int fd_ = -1;
    bool exists_ = false;
    bool inPlace_ = false;
    int slot_ = -1;
    std::optional<timespec> modified_;
    FileIdentity identity_;
};

// Writers that replace existing files, made durable together and then renamed into place in the
// order they came: one flush of the file system for a group instead of one per file, which is
// what makes a run over thousands of files in place affordable. A writer whose target another
// pending writer has is only taken after the group is committed, so the later one wins.
class CommitGroup {
public:
    struct Item {
        std::u16string source;
        std::u16string output;
    };
    // Told of each item once its writer is committed (failure null) or has failed (the target
    // is then as it was).
    using Committed = std::function<void(const Item& item, const Failure* failure)>;

    explicit CommitGroup(Committed committed) : committed_(std::move(committed)) {}
    ~CommitGroup() = default;  // what is still pending is dropped: the targets stay as they were

    // Takes a writer whose content is complete; one that creates a file or overwrites in place
    // is committed at once.
    void add(std::unique_ptr<AtomicFileWriter> writer, Item item);
    // True when a pending writer replaces that target.
    bool pendingFor(std::u16string_view output) const;
    // Flushes and renames all pending writers.
    void commitAll();

private:
    static constexpr std::size_t kMaxPending = 64;

    Committed committed_;
    std::vector<std::pair<std::unique_ptr<AtomicFileWriter>, Item>> pending_;
};

// Appends bytes to a regular file, creating it when it is missing. Throws Failure.
void AppendToFile(std::u16string_view path, std::string_view bytes);

}  // namespace tessaline
