#pragma once
// The message file: one small XML file per SMS, dropped into the relay folder for the relay
// service. Both programs write it through writeMessageFile.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace messagefile {

// The value as XML 1.0 character data: "&", "<" and ">" as entity references; characters that
// XML 1.0 cannot carry (C0 controls other than tab, LF and CR, U+FFFE, U+FFFF, unpaired
// surrogates) are left out. Everything else stands as it is.
QString xmlCharacterData(const QString& value);

// The seven lines of the file, each ending in "\n", as UTF-8.
QByteArray content(const QString& number, const QString& message, const QString& from,
                   const QString& networkId);

// How many names are drawn before a folder counts as full.
inline constexpr int MaxNameDraws = 100;

// What the writer waits for before it returns. FileAndName: the file's data is on disk before
// it is given its name, and the folder entry that names it after, so that a confirmed message
// survives a power cut; it costs two disk round trips per file. A batch writes with None and
// flushes its file system once at the end (FolderFlush).
enum class Flush { None, FileAndName };

// Writes one message file named <0..1000000>.Xml into the folder relayPath names (a file URL
// path ending in "/", as the Settings window stores it, or a plain absolute path).
// 0: written. 1: no file object for the path, or no free name after MaxNameDraws draws.
// A file that cannot be created, written or flushed raises the nil-object error.
// A file already in the folder is never replaced. The file is written with no name at all and
// then linked to its name in one step, so a crash leaves either the whole file or nothing.
// Only where the file system cannot hold unnamed files does it go to a hidden temporary file
// first (which a crash can leave behind), linked or renamed to its name; the relay service
// never sees a half-written file under its name. That does not hold where the file is written
// in place under its final name: file systems with neither links nor no-replace renames (FAT,
// smbnetfs), and a folder that refuses to remove a hidden temporary file for good, which gets
// no more of them. There the relay service can see the file in the making, and a create whose
// answer was lost (a share's server restarting) can leave an empty message file.
// A way the folder's file system refuses is not tried there again for the rest of the run.
// What was written is handed to the file system before the file is named, so that on a
// network share the server has the data before the name. A naming step that reports a
// failure but was carried out (an answer lost or late on a share) has written the message:
// it is judged by the final name holding the file written, or, for a rename, by our hidden
// file gone from the folder (where it still seems there, its removal asks the server: only
// one of the two can take it).
// A relay service waiting for a closed file (IN_CLOSE_WRITE) hears of each file once, under
// its name: a linked or renamed file (closed before its rename) is opened for appending, its
// size set to the size it has (so that a share mount writing back only what was written sends
// the close to its server) and closed again, changing no byte, once named and once nothing
// else (no other name, no descriptor of ours) holds it; an exclusively created one by its own
// close. A name that was given and then failed is taken back only while it still names the
// file written.
int32_t writeMessageFile(const QString& relayPath, const QString& number, const QString& message,
                         const QString& from, const QString& networkId, Flush flush = Flush::None);

// The flush that ends a batch: one syncfs of the relay folder's file system. It goes through
// a descriptor taken once the first message file of the run is complete, named and
// announced: that file opened read-only; where the program may not read it, or the relay
// service has taken it already, the relay folder; where it may not open that either (a
// drop-box), the nearest folder above it on the same file system. A new descriptor still
// reports the file system's write-back errors that nobody has seen, so the syncfs reports
// those of the whole run.
class FolderFlush {
public:
    FolderFlush();
    ~FolderFlush();
    FolderFlush(const FolderFlush&) = delete;
    FolderFlush& operator=(const FolderFlush&) = delete;

    // Waits until everything written to that file system is on disk, then lets the
    // descriptor go. A run that wrote no file, one whose file system nothing could be opened
    // on, or a flush that fails raises the nil-object error, as a failed write does.
    void flush();

    // What the writer fills in while the FolderFlush waits.
    struct Held {
        int file = -1;
        bool anyWritten = false;
    };

private:
    Held m_held;
    Held* m_outer = nullptr;
};

// How a written file gets its final name without replacing another, in the order tried: an
// unnamed file (O_TMPFILE) linked to its name; else a hidden temporary file hard-linked to it;
// else renamed to it by a rename that refuses to replace; else (file systems that can do none
// of these) creating the final name exclusively and writing it in place.
enum class PublishMethod { UnnamedFile, HardLink, RenameNoReplace, ExclusiveCreate };

// Tests start at a later method, as on a file system without the earlier ones.
void setFirstPublishMethodForTests(PublishMethod method);
// Tests look at the folder when the file is complete, before it is published. The path is the
// hidden temporary file, or the unnamed file's /proc/self/fd entry.
void setBeforePublishHookForTests(std::function<void(const QString& writtenPath)> hook);

// The system calls that tests can make fail as a file system or kernel would. NameUnnamed is
// every way of naming the unnamed file; NameByDescriptor only the first (linkat of the
// descriptor, which older kernels refuse without privilege), after which /proc is tried;
// CreateTemporary the exclusive create of the hidden temporary file; NameTemporary its link
// or rename. HandOverData is the close of a duplicate descriptor that hands the data of an
// unflushed file to its file system before it is named. FlushFolder is the fsync of the
// folder that names the file; SyncFileSystem the syncfs that stands in for it where the
// folder has no flush of its own, and the batch's flush. Announce is the open of the final
// name that a linked file's relay service hears; RemoveTemporary the removal of a hidden
// temporary file.
enum class SystemStep {
    CreateUnnamed,
    CreateTemporary,
    HandOverData,
    NameByDescriptor,
    NameUnnamed,
    NameTemporary,
    FlushFile,
    FlushFolder,
    SyncFileSystem,
    Announce,
    RemoveTemporary
};
// InPlaceOfTheCall: the call is not made. AfterTheCall: the call does its work and the step
// then reports the error, as a request carried out whose answer was lost; not for
// HandOverData and Announce.
enum class StepFailure { InPlaceOfTheCall, AfterTheCall };
// From now on the step fails with error (an errno value); 0 lets it run again and has the
// writer try naming by descriptor, and every publish method, again.
void setStepErrorForTests(SystemStep step, int error,
                          StepFailure when = StepFailure::InPlaceOfTheCall);
// Tests act just before each step that they could make fail, as another process might.
void setStepHookForTests(std::function<void(SystemStep step)> hook);
// Benchmarks time a batch without its final flush: FolderFlush::flush then does nothing.
void setFolderFlushSkippedForTests(bool skipped);

} // namespace messagefile
