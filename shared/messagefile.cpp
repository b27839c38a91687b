#include "messagefile.h"

#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace framework;

namespace messagefile {
namespace {

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

enum class Publish { Done, NameTaken, Unsupported, NoFolder, Failed };

PublishMethod& firstPublishMethod() {
    static PublishMethod method = PublishMethod::UnnamedFile;
    return method;
}

std::function<void(const QString&)>& beforePublishHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// How a test has a step fail: in place of the call, or once the call has done its work, as a
// request whose answer was lost.
struct StepFault {
    int error = 0;
    bool afterTheCall = false;
};

// A fault for each SystemStep, the last of which is RemoveTemporary.
using StepFaults = std::array<StepFault, size_t(SystemStep::RemoveTemporary) + 1>;

StepFaults& stepFaults() {
    static StepFaults faults{};
    return faults;
}

std::function<void(SystemStep)>& stepHook() {
    static std::function<void(SystemStep)> hook;
    return hook;
}

bool& folderFlushSkipped() {
    static bool skipped = false;
    return skipped;
}

// True, with errno set, where a test has the step fail in place of the call.
bool failsForTests(SystemStep step) {
    if (const auto& hook = stepHook())
        hook(step);
    const StepFault fault = stepFaults()[size_t(step)];
    if (fault.error != 0 && !fault.afterTheCall)
        errno = fault.error;
    return fault.error != 0 && !fault.afterTheCall;
}

// True, with errno set, where a test has the step report a failure after the call succeeded.
bool failsAfterTheCallForTests(SystemStep step) {
    const StepFault fault = stepFaults()[size_t(step)];
    if (fault.error != 0 && fault.afterTheCall)
        errno = fault.error;
    return fault.error != 0 && fault.afterTheCall;
}

// The step's call that opens a descriptor, as tests arrange it: -1 with errno set on failure.
template <typename Open> int openStep(SystemStep step, Open open) {
    if (failsForTests(step))
        return -1;
    const int fd = open();
    if (fd >= 0 && stepFaults()[size_t(step)].afterTheCall) {
        ::close(fd);
        failsAfterTheCallForTests(step);
        return -1;
    }
    return fd;
}

// The step's call that answers 0 or -1, as tests arrange it: false with errno set on failure.
template <typename Call> bool callStep(SystemStep step, Call call) {
    return !failsForTests(step) && call() == 0 && !failsAfterTheCallForTests(step);
}

// Whatever file the Publisher holds goes with it.
[[noreturn]] void failPublishing() {
    throwNilObject("the message file cannot be given its name");
}
[[noreturn]] void failWriting() {
    throwNilObject("the message file cannot be written");
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes back a name given to a file that then failed, but only while the name still is that
// file: once named, the file may have been taken by the relay service, and the name given to
// another writer's message since.
void removeIfStillNamed(const struct stat& written, const QByteArray& name) {
    struct stat named;
    if (::lstat(name.constData(), &named) == 0 && sameFile(written, named))
        ::unlink(name.constData());
}

void removeIfStillNamed(int fd, const QByteArray& name) {
    struct stat written;
    if (::fstat(fd, &written) == 0)
        removeIfStillNamed(written, name);
}

// Writes the bytes and, where asked, waits until the file system has them; false if either
// fails. A file whose data cannot be flushed counts as not written.
bool fill(int fd, const QByteArray& bytes, Flush flush) {
    if (!writeAll(fd, bytes))
        return false;
    return flush == Flush::None ||
           callStep(SystemStep::FlushFile, [fd] { return ::fdatasync(fd); });
}

// Network and FUSE clients keep what was written in their own cache until a descriptor of the
// file is closed (close calls their flush) or the file is synced; a name made before that
// reaches the server before the data, and a relay there reads an empty file. Closing a
// duplicate hands the data over and keeps the file; on local disks it costs next to nothing.
// Its failure is the write-back error of the data.
bool handOver(int fd) {
    if (failsForTests(SystemStep::HandOverData))
        return false;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 && ::close(copy) == 0;
}

// The bytes of a file that is given its name only once it is written: on the file system
// before the name, flushed to disk where asked.
bool fillBeforeNaming(int fd, const QByteArray& bytes, Flush flush) {
    return fill(fd, bytes, flush) && (flush == Flush::FileAndName || handOver(fd));
}

// The publish method that last worked in each folder: one that a file system refused is not
// tried again for the rest of the run, so each message is written, and flushed, once. A
// method is only ever followed by a later one.
QHash<QByteArray, PublishMethod>& methodInFolder() {
    static QHash<QByteArray, PublishMethod> methods;
    return methods;
}

void rememberMethod(const QByteArray& folder, PublishMethod method) {
    PublishMethod& remembered = methodInFolder()[folder];
    remembered = std::max(remembered, method);
}

// A folder that keeps a hidden temporary file it was asked to remove (an append-only folder,
// a share that grants creating files but not deleting them) would keep one for every message:
// the rest of the run writes each file in place under its name there, which leaves nothing
// behind.
void keepsWhatItIsGiven(const QByteArray& folder) {
    rememberMethod(folder, PublishMethod::ExclusiveCreate);
}

// Hidden temporary files whose removal was refused for a while (smbnetfs answers EBUSY until
// it has finished with the file's close). Each is tried again after the next few messages, at
// a batch's flush and before the program ends. The list is short and each file is tried a few
// times only, so that a message costs no more however many came before it.
struct RefusedRemoval {
    QByteArray path;
    QByteArray folder;
    int triesLeft;
    bool passing;
};
constexpr size_t MaxRefusedRemovals = 8;
constexpr int TriesAfterMessages = 3;

std::vector<RefusedRemoval>& refusedRemovals() {
    static std::vector<RefusedRemoval> refused;
    return refused;
}

// A refusal that says only "not yet".
bool refusalPasses(int error) {
    return error == EBUSY || error == EAGAIN || error == EINTR;
}

// True where this call removed the file; else errno says why not.
bool unlinkTemporary(const QByteArray& path) {
    return callStep(SystemStep::RemoveTemporary, [&] { return ::unlink(path.constData()); });
}

// True once the file is gone; else errno says why not.
bool removed(const QByteArray& path) {
    return unlinkTemporary(path) || errno == ENOENT;
}

bool stillThere(const QByteArray& path) {
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

enum class Retry { AfterAMessage, Everything };

void retryRefusedRemovals(Retry which) {
    auto& refused = refusedRemovals();
    const auto gone = [which](RefusedRemoval& file) {
        if (which == Retry::AfterAMessage) {
            if (file.triesLeft == 0)
                return false;
            --file.triesLeft;
        }
        if (removed(file.path))
            return true;
        file.passing = refusalPasses(errno);
        if (which == Retry::AfterAMessage && (file.triesLeft == 0 || !file.passing)) {
            file.triesLeft = 0;
            keepsWhatItIsGiven(file.folder);
        }
        return false;
    };
    refused.erase(std::remove_if(refused.begin(), refused.end(), gone), refused.end());
}

// At the end of the program a file system that only needed a moment is given a few more,
// so that a single send followed by Quit leaves nothing behind.
void retryRefusedRemovalsAtExit() {
    for (int round = 0; round < 10; ++round) {
        retryRefusedRemovals(Retry::Everything);
        const auto& refused = refusedRemovals();
        if (std::none_of(refused.begin(), refused.end(),
                         [](const RefusedRemoval& file) { return file.passing; }))
            return;
        ::usleep(50 * 1000);
    }
}

// Every removal of a hidden temporary file goes through here.
void removeTemporary(const QByteArray& folder, const QByteArray& path) {
    if (removed(path))
        return;
    auto& refused = refusedRemovals();
    if (refusalPasses(errno) && refused.size() < MaxRefusedRemovals) {
        static const bool retriedAtExit = std::atexit(retryRefusedRemovalsAtExit) == 0;
        (void)retriedAtExit;
        refused.push_back({path, folder, TriesAfterMessages, true});
    } else if (stillThere(path)) {
        keepsWhatItIsGiven(folder);
    }
}

// A path that leaves no room for the file's name (over PATH_MAX as a whole, or the part that
// holds the name over NAME_MAX) is one where no file object can be made, as in a missing
// folder: result 1, not an error of the file system.
bool noRoomForTheName() {
    return errno == ENAMETOOLONG;
}

// What a failed link says of the file system; a missing path is a failure here (callers that
// can tell a missing /proc or folder ask first).
Publish linkFailure() {
    if (errno == EEXIST)
        return Publish::NameTaken;
    if (noRoomForTheName())
        return Publish::NoFolder;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
        errno == ENOSYS)
        return Publish::Unsupported;
    return Publish::Failed;
}

Publish linkNoReplace(const QByteArray& from, const QByteArray& to) {
    if (callStep(SystemStep::NameTemporary,
                 [&] { return ::link(from.constData(), to.constData()); }))
        return Publish::Done;
    return linkFailure();
}

Publish renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (callStep(SystemStep::NameTemporary, [&] {
            return int(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD,
                                 to.constData(), RENAME_NOREPLACE));
        }))
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::NameTaken;
    if (noRoomForTheName())
        return Publish::NoFolder;
    // Kernels or file systems without the no-replace flag.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return Publish::Unsupported;
    return Publish::Failed;
}

// Asked only once creating a file has failed: a missing folder means no file object, which is
// not an error.
bool isFolder(const QByteArray& path) {
    struct stat status;
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QByteArray folderOf(const QByteArray& target) {
    return QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
}

// What the batch flush waiting for its first file holds, if one waits.
FolderFlush::Held*& waitingFlush() {
    static FolderFlush::Held* held = nullptr;
    return held;
}

// A descriptor of the relay folder's file system for the batch's flush, taken once a file of
// the run is complete, named and announced: a descriptor held before would keep the announce
// from reaching an SMB server, and a hidden temporary file held open could not be removed on
// every file system. First the file itself, read-only by its name; where the program may not
// read it (a drop-box, files made write-only by the umask) or the relay service has taken it
// already, the relay folder; and where the program may not open that either (a drop-box), the
// nearest folder above it on the same file system. -1 where none of them can be opened.
// O_NONBLOCK: whatever has the name now (a FIFO, say) is only looked at, never waited for.
int openOnFileSystemOf(const QByteArray& folder, const QByteArray& target,
                       const struct stat& written) {
    struct stat opened;
    int fd = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && sameFile(opened, written))
        return fd;
    if (fd >= 0)
        ::close(fd);
    for (QByteArray above = folder;; above = folderOf(above)) {
        fd = ::open(above.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            if (::fstat(fd, &opened) == 0 && opened.st_dev == written.st_dev)
                return fd;
            ::close(fd);
            return -1; // another file system from here up
        }
        if (above == "/")
            return -1;
    }
}

void holdForBatchFlush(const QByteArray& folder, const QByteArray& target,
                       const struct stat& written) {
    FolderFlush::Held* held = waitingFlush();
    if (held && held->file < 0)
        held->file = openOnFileSystemOf(folder, target, written);
}

// A file with no name yet in folder (O_TMPFILE): nobody sees it until it is linked, and it
// vanishes with the process. -1 with errno set where it cannot be made.
int createUnnamed(const QByteArray& folder) {
    return openStep(SystemStep::CreateUnnamed, [&] {
        return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    });
}

// Whether the kernel has refused to name a descriptor (older kernels allow it only with
// privilege); from then on every file is named through /proc, so no call is wasted per file.
std::atomic<bool>& descriptorNamingRefused() {
    static std::atomic<bool> refused{false};
    return refused;
}

QByteArray procPathOf(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Names the unnamed file; linkat refuses a taken name. The file is named by its descriptor
// where the kernel allows that without privilege (Linux 6.10 on, for a file the caller
// opened), else through its /proc entry, which costs a lookup in /proc per file.
Publish linkUnnamed(int fd, const QByteArray& target) {
    if (!descriptorNamingRefused()) {
        const bool linked =
            !failsForTests(SystemStep::NameByDescriptor) && callStep(SystemStep::NameUnnamed, [&] {
                return ::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH);
            });
        if (linked)
            return Publish::Done;
        if (errno != ENOENT)
            return linkFailure();
        if (!isFolder(folderOf(target)))
            return Publish::NoFolder;
        // The folder is there: what is missing is the kernel's leave to name a descriptor.
        descriptorNamingRefused() = true;
    }
    const bool linked = callStep(SystemStep::NameUnnamed, [&] {
        return ::linkat(AT_FDCWD, procPathOf(fd).constData(), AT_FDCWD, target.constData(),
                        AT_SYMLINK_FOLLOW);
    });
    if (linked)
        return Publish::Done;
    if (errno != ENOENT)
        return linkFailure();
    // With the folder still there, what is missing is /proc.
    if (!isFolder(folderOf(target)))
        return Publish::NoFolder;
    return Publish::Unsupported;
}

// The hidden temporary file in folder, written and left open; it never ends in ".Xml", so the
// relay service skips it. A folder that is missing or not a folder gives an empty path.
QByteArray createTemporary(const QByteArray& folder, const QByteArray& bytes, Flush flush,
                           int& fd) {
    static const QByteArray prefix = "/.sms-" + QByteArray::number(::getpid()) + '-';
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = folder + prefix + QByteArray::number(counter++) + ".tmp";
        fd = openStep(SystemStep::CreateTemporary, [&] {
            return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        });
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (noRoomForTheName() || !isFolder(folder))
                return QByteArray();
            // A create that failed on the way back (a share's server restarting) may have made
            // the file all the same; the name is this program's own.
            removeTemporary(folder, path);
            throwNilObject("the message file cannot be created");
        }
        if (!fillBeforeNaming(fd, bytes, flush)) {
            ::close(std::exchange(fd, -1));
            removeTemporary(folder, path);
            failWriting();
        }
        return path;
    }
    throwNilObject("no temporary name is free");
}

// Where the file system can neither link nor rename without replacing: create the final name
// exclusively and write it in place, leaving it open.
Publish writeExclusively(const QByteArray& target, const QByteArray& bytes, Flush flush, int& fd) {
    fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Publish::NameTaken;
        if (noRoomForTheName() || !isFolder(folderOf(target)))
            return Publish::NoFolder;
        throwNilObject("the message file cannot be created");
    }
    if (!fill(fd, bytes, flush)) {
        removeIfStillNamed(fd, target);
        ::close(std::exchange(fd, -1));
        failWriting();
    }
    return Publish::Done;
}

bool syncFileSystemOf(int fd) {
    return callStep(SystemStep::SyncFileSystem, [fd] { return ::syncfs(fd); });
}

// The folder entry that names the file, on disk: an fsync of the folder, or a syncfs of its
// file system through fd (the file, or what holds its file system) where the folder has no
// flush of its own: in a folder that lets the program add files but not read it (a drop-box),
// or on a file system that refuses to flush folders (a VirtualBox shared folder, older network
// file systems answer EINVAL; ENOTSUP is EOPNOTSUPP here). A write-back error is a failure
// either way.
bool flushName(const QByteArray& folder, int fd) {
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return syncFileSystemOf(fd);
    const bool flushed =
        callStep(SystemStep::FlushFolder, [folderFd] { return ::fsync(folderFd); });
    const int error = errno;
    ::close(folderFd);
    if (flushed)
        return true;
    return (error == EINVAL || error == EOPNOTSUPP || error == EBADF) && syncFileSystemOf(fd);
}

// A relay service that waits for a finished file (inotify's IN_CLOSE_WRITE, which a file
// written under its name gives) would otherwise never hear of a linked or renamed file: the
// link gives only IN_CREATE, a rename IN_MOVED_TO, and the close of the written file names the
// unnamed or hidden file (a desktop share mount closes the file on its server before it
// renames it, whenever we close it). Opening the name for writing and closing it, writing
// nothing, gives that close, on the server of a share too. O_APPEND, because share mounts
// without random-access writes (gvfs) refuse to open an existing file for plain writing.
// A share mount that writes a file back to its server only once something was written to it
// (KDE's kio-fuse) would give that close to the mounted folder alone: setting the file's size
// to the size it has marks it written without changing a byte, and its close then writes it
// back, which the server hears as one close. Only a file of the message's size is touched, so
// that a file given the name since, or a size a cache reports stale, is never cut.
// The file is complete and named already, so a name the relay service has taken meanwhile, or
// any other failure here, is no failure of the send.
void announce(const QByteArray& target, qsizetype size) {
    if (failsForTests(SystemStep::Announce))
        return;
    const int fd =
        ::open(target.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_size == size && ::ftruncate(fd, size) != 0) {
        // Refused: the close alone is the announce, as on a client that needs no more.
    }
    ::close(fd);
}

// Gives the written bytes the name target, never replacing a file there. The file is written
// on first use and kept across draws; whatever is left unnamed goes with the Publisher.
class Publisher {
public:
    Publisher(QByteArray bytes, Flush flush)
        : m_bytes(std::move(bytes))
        , m_flush(flush) {}
    ~Publisher() {
        closeWritten();
        if (!m_temporary.isEmpty())
            removeTemporary(m_folder, m_temporary);
        retryRefusedRemovals(Retry::AfterAMessage);
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    Publish publish(const QByteArray& folder, const QByteArray& target) {
        if (!m_methodChosen) {
            m_method = std::max(firstPublishMethod(),
                                methodInFolder().value(folder, PublishMethod::UnnamedFile));
            m_methodChosen = true;
        }
        m_folder = folder;
        for (;;) {
            Publish outcome = publishBy(m_method, folder, target);
            // A naming step can fail on the way back after it was carried out (a share's
            // server restarting or answering late; a retried request that finds its own
            // result, EEXIST). It is judged by what only it can have done: the final name
            // holding the very file written, or, for a rename, our hidden file gone from the
            // folder (a share mount may give the renamed file a new identity).
            if (outcome != Publish::Done &&
                (renameCarriedOut(folder, outcome) || namesTheFileWritten(target)))
                outcome = Publish::Done;
            if (outcome == Publish::Failed)
                failPublishing();
            if (outcome == Publish::Done) {
                if (m_method == PublishMethod::RenameNoReplace)
                    m_temporary.clear(); // it is the message file now
                finish(folder, target);
            }
            if (outcome != Publish::Unsupported)
                return outcome;
            fallBack();
            rememberMethod(folder, m_method);
        }
    }

private:
    Publish publishBy(PublishMethod method, const QByteArray& folder, const QByteArray& target) {
        switch (method) {
        case PublishMethod::UnnamedFile:
            return publishUnnamed(folder, target);
        case PublishMethod::HardLink:
        case PublishMethod::RenameNoReplace:
            if (m_temporary.isEmpty()) {
                m_temporary = createTemporary(folder, m_bytes, m_flush, m_written);
                if (m_temporary.isEmpty())
                    return Publish::NoFolder;
                noteWritten();
                if (const auto& hook = beforePublishHook())
                    hook(QFile::decodeName(m_temporary));
            }
            if (method == PublishMethod::HardLink)
                return linkNoReplace(m_temporary, target);
            // Closed before its rename, so that the close names the hidden file on every file
            // system: a share mount closes it on its server before renaming it anyway, and the
            // announce is then the one close each side hears under the final name. A close
            // that fails is the write-back error of the data.
            if (m_written >= 0 && ::close(std::exchange(m_written, -1)) != 0)
                failWriting();
            return renameNoReplace(m_temporary, target);
        case PublishMethod::ExclusiveCreate: {
            const Publish outcome = writeExclusively(target, m_bytes, m_flush, m_written);
            noteWritten();
            return outcome;
        }
        }
        return Publish::Unsupported;
    }

    Publish publishUnnamed(const QByteArray& folder, const QByteArray& target) {
        if (m_written < 0) {
            m_written = createUnnamed(folder);
            if (m_written < 0) {
                // Kernels without O_TMPFILE report EISDIR; file systems without it EOPNOTSUPP.
                if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
                    return Publish::Unsupported;
                if (!isFolder(folder))
                    return Publish::NoFolder;
                throwNilObject("the message file cannot be created");
            }
            if (!fillBeforeNaming(m_written, m_bytes, m_flush))
                failWriting();
            noteWritten();
            if (const auto& hook = beforePublishHook())
                hook(QFile::decodeName(procPathOf(m_written)));
        }
        return linkUnnamed(m_written, target);
    }

    // The identity of the complete file, taken while its descriptor is open: the file may be
    // closed before it is named, and a close that fails leaves no descriptor to ask.
    void noteWritten() {
        m_writtenKnown = m_written >= 0 && ::fstat(m_written, &m_writtenStatus) == 0;
    }

    // Whether target is the file written (same device and inode), whatever the naming step
    // answered. A file created in place has no identity until its create succeeds.
    bool namesTheFileWritten(const QByteArray& target) const {
        struct stat named;
        return m_writtenKnown && ::lstat(target.constData(), &named) == 0 &&
               sameFile(m_writtenStatus, named);
    }

    // Whether a rename that reported a failure was carried out: only it takes our hidden file
    // out of a folder that is still there. Where an unclear failure leaves the hidden name
    // seemingly there (a share mount answers lstat from its cache for a while), its server is
    // asked by removing the name: only one of the rename and the removal can take it, so a
    // rename still on its way is never counted both ways. Removed, it was not renamed, and the
    // file written is gone with it.
    bool renameCarriedOut(const QByteArray& folder, Publish outcome) {
        if (m_method != PublishMethod::RenameNoReplace || m_temporary.isEmpty())
            return false;
        if (stillThere(m_temporary)) {
            if (outcome != Publish::Failed)
                return false;
            if (unlinkTemporary(m_temporary)) {
                m_temporary.clear();
                m_writtenKnown = false;
                return false;
            }
        }
        return errno == ENOENT && isFolder(folder);
    }

    // The file has its name: what was asked to be on disk is made so, and the relay service
    // hears of the file once. A file written under its name is named by its own close; a linked
    // or renamed one is announced once only its final name is left, since an SMB server refuses
    // to open the file for writing while another name or descriptor holds it.
    void finish(const QByteArray& folder, const QByteArray& target) {
        // The name goes before the close, so that nobody hears of a file that failed.
        const auto failNamed = [&] {
            if (m_writtenKnown)
                removeIfStillNamed(m_writtenStatus, target);
            closeWritten();
            failWriting();
        };
        // A renamed file was closed before its rename. Where its name is to be flushed, it is
        // held again meanwhile: the name is then taken back only while it is ours (with no
        // descriptor, its inode could go to another writer's file), and its file system is
        // flushed through it; where it cannot be read, through the folder or one above it.
        if (m_flush == Flush::FileAndName && m_written < 0 && m_writtenKnown)
            m_written = openOnFileSystemOf(folder, target, m_writtenStatus);
        if (m_flush == Flush::FileAndName && !flushName(folder, m_written))
            failNamed();
        if (m_written >= 0 && ::close(std::exchange(m_written, -1)) != 0)
            failNamed();
        if (!m_temporary.isEmpty())
            removeTemporary(folder, std::exchange(m_temporary, QByteArray()));
        if (m_method != PublishMethod::ExclusiveCreate)
            announce(target, m_bytes.size());
        if (FolderFlush::Held* held = waitingFlush())
            held->anyWritten = true;
        if (m_writtenKnown)
            holdForBatchFlush(folder, target, m_writtenStatus);
    }

    void closeWritten() {
        if (m_written >= 0)
            ::close(std::exchange(m_written, -1));
    }

    // The written file is given up for another way of writing it.
    void forgetWritten() {
        closeWritten();
        m_writtenKnown = false;
    }

    // The next method in order, as on a file system that lacks the one tried.
    void fallBack() {
        switch (m_method) {
        case PublishMethod::UnnamedFile:
            forgetWritten();
            m_method = PublishMethod::HardLink;
            break;
        case PublishMethod::HardLink:
            m_method = PublishMethod::RenameNoReplace;
            break;
        case PublishMethod::RenameNoReplace:
        case PublishMethod::ExclusiveCreate:
            forgetWritten();
            removeTemporary(m_folder, std::exchange(m_temporary, QByteArray()));
            m_method = PublishMethod::ExclusiveCreate;
            break;
        }
    }

    QByteArray m_bytes;
    Flush m_flush;
    QByteArray m_folder;
    // The written file, open until it has its name (a hidden file to be renamed, until just
    // before): unnamed, hidden or (exclusive) final; and its identity. Where a renamed file's
    // name is flushed, what holds its file system until then.
    int m_written = -1;
    struct stat m_writtenStatus {};
    bool m_writtenKnown = false;
    QByteArray m_temporary;
    PublishMethod m_method = PublishMethod::UnnamedFile;
    bool m_methodChosen = false;
};

} // namespace

QString xmlCharacterData(const QString& value) {
    // Most values stand as they are: handed back shared, with no copy made (a batch writes
    // thousands of files).
    const auto standsAsItIs = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0xD800 && u != '&' && u != '<' && u != '>') || u == 0x9 ||
               u == 0xA || u == 0xD || (u >= 0xE000 && u <= 0xFFFD);
    };
    if (std::all_of(value.begin(), value.end(), standsAsItIs))
        return value;
    QString result;
    result.reserve(value.size() + 16);
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = value[i];
        if (c.isHighSurrogate() && i + 1 < size && value[i + 1].isLowSurrogate()) {
            result += c;
            result += value[++i];
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode()))
            continue;
        switch (c.unicode()) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QByteArray content(const QString& number, const QString& message, const QString& from,
                   const QString& networkId) {
    const QString text = QStringLiteral("<?xml version ='1.0' encoding='utf-8'?>\n<SMS>\n") +
                         QStringLiteral("  <Number>") + xmlCharacterData(number) +
                         QStringLiteral("</Number>\n  <Message>") + xmlCharacterData(message) +
                         QStringLiteral("</Message>\n  <From>") + xmlCharacterData(from) +
                         QStringLiteral("</From>\n  <NetworkID>") + xmlCharacterData(networkId) +
                         QStringLiteral("</NetworkID>\n</SMS>\n");
    return text.toUtf8();
}

namespace {

// Where a name stands as the last part of the relay path, every drawn name lands in the same
// folder. Finding it is text work alone; a batch asks for the same relay path for every
// message, so the last answer is kept.
struct RelayFolder {
    QString relayPath;
    QByteArray folder;
};

// The folder every drawn name lands in; empty where names do not all land in one folder.
const QByteArray& relayFolderOf(const QString& relayPath) {
    thread_local std::optional<RelayFolder> last;
    if (!last || last->relayPath != relayPath) {
        const QFileInfo probe(localPathOfURLPath(relayPath + QStringLiteral("0.Xml")));
        QByteArray folder;
        if (probe.isAbsolute() && probe.fileName() == u"0.Xml")
            folder = QFile::encodeName(probe.absolutePath());
        if (folder == "/")
            folder.clear(); // names are joined with "/"
        last = RelayFolder{relayPath, folder};
    }
    return last->folder;
}

} // namespace

int32_t writeMessageFile(const QString& relayPath, const QString& number, const QString& message,
                         const QString& from, const QString& networkId, Flush flush) {
    Publisher publisher(content(number, message, from, networkId), flush);
    const QByteArray folder = relayFolderOf(relayPath);
    // A drawn name that is taken is drawn again: a message file still waiting in the folder is
    // never replaced, and a full folder ends in result 1 rather than a long search.
    for (int draw = 0; draw < MaxNameDraws; ++draw) {
        const int32_t number = Random::InRange(0, 1000000);
        Publish outcome;
        if (!folder.isEmpty()) {
            outcome = publisher.publish(folder, folder + '/' + QByteArray::number(number) + ".Xml");
        } else {
            const QString name = Str(number) + QStringLiteral(".Xml");
            const auto item = GetFolderItem(relayPath + name, FolderItemKind::URLPath);
            if (!item)
                return 1;
            outcome = publisher.publish(QFile::encodeName(QFileInfo(item->path()).absolutePath()),
                                        QFile::encodeName(item->path()));
        }
        if (outcome == Publish::Done)
            return 0;
        if (outcome == Publish::NoFolder)
            return 1;
    }
    return 1;
}

FolderFlush::FolderFlush()
    : m_outer(std::exchange(waitingFlush(), &m_held)) {}

FolderFlush::~FolderFlush() {
    waitingFlush() = m_outer;
    if (m_held.file >= 0)
        ::close(m_held.file);
}

void FolderFlush::flush() {
    if (folderFlushSkipped())
        return;
    if (m_held.file < 0) {
        // A run that wrote files confirms them only through a flush of their file system.
        if (m_held.anyWritten)
            throwNilObject("nothing on the relay folder's file system can be opened to flush it");
        throwNilObject("no message file was written to flush");
    }
    const bool flushed = syncFileSystemOf(m_held.file);
    // Held no longer than needed: on FUSE file systems a removed file that is still open
    // stays in the folder as a hidden copy.
    ::close(std::exchange(m_held.file, -1));
    retryRefusedRemovals(Retry::Everything);
    if (!flushed)
        failWriting();
}

void setFirstPublishMethodForTests(PublishMethod method) {
    firstPublishMethod() = method;
    methodInFolder().clear();
}

void setBeforePublishHookForTests(std::function<void(const QString& writtenPath)> hook) {
    beforePublishHook() = std::move(hook);
}

void setStepErrorForTests(SystemStep step, int error, StepFailure when) {
    stepFaults()[size_t(step)] = StepFault{error, when == StepFailure::AfterTheCall};
    if (error == 0) {
        descriptorNamingRefused() = false;
        methodInFolder().clear();
    }
}

void setStepHookForTests(std::function<void(SystemStep step)> hook) {
    stepHook() = std::move(hook);
}

void setFolderFlushSkippedForTests(bool skipped) {
    folderFlushSkipped() = skipped;
}

} // namespace messagefile
