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

enum class Publish { Done, NameTaken, Unsupported, NoFolder };

PublishMethod& firstPublishMethod() {
    static PublishMethod method = PublishMethod::UnnamedFile;
    return method;
}

std::function<void(const QString&)>& beforePublishHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// An error for each SystemStep, the last of which is RemoveTemporary.
using StepErrors = std::array<int, size_t(SystemStep::RemoveTemporary) + 1>;

StepErrors& stepErrors() {
    static StepErrors errors{};
    return errors;
}

std::function<void(SystemStep)>& stepHook() {
    static std::function<void(SystemStep)> hook;
    return hook;
}

bool& folderFlushSkipped() {
    static bool skipped = false;
    return skipped;
}

// True, with errno set, where a test has made this step fail.
bool failsForTests(SystemStep step) {
    if (const auto& hook = stepHook())
        hook(step);
    const int error = stepErrors()[size_t(step)];
    if (error != 0)
        errno = error;
    return error != 0;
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
    return flush == Flush::None || (!failsForTests(SystemStep::FlushFile) && ::fdatasync(fd) == 0);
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

// Hidden temporary files whose removal was refused while the file system still had them open
// (smbnetfs answers EBUSY until its own handling of the close is done): each is tried again
// after every later message and at a batch's flush, so that none stays in the relay folder.
std::vector<QByteArray>& refusedRemovals() {
    static std::vector<QByteArray> paths;
    return paths;
}

// True once the file is gone.
bool removed(const QByteArray& path) {
    const bool unlinked =
        !failsForTests(SystemStep::RemoveTemporary) && ::unlink(path.constData()) == 0;
    return unlinked || errno == ENOENT;
}

void removeTemporary(const QByteArray& path) {
    if (!removed(path))
        refusedRemovals().push_back(path);
}

void retryRefusedRemovals() {
    auto& paths = refusedRemovals();
    paths.erase(std::remove_if(paths.begin(), paths.end(), removed), paths.end());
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
    failPublishing();
}

Publish linkNoReplace(const QByteArray& from, const QByteArray& to) {
    if (!failsForTests(SystemStep::NameTemporary) && ::link(from.constData(), to.constData()) == 0)
        return Publish::Done;
    return linkFailure();
}

Publish renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (!failsForTests(SystemStep::NameTemporary) &&
        ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                  RENAME_NOREPLACE) == 0)
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::NameTaken;
    if (noRoomForTheName())
        return Publish::NoFolder;
    // Kernels or file systems without the no-replace flag.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return Publish::Unsupported;
    failPublishing();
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

// A waiting batch flush keeps the first file of the run that it can open, read-only and only
// once the file is complete, named and announced: a descriptor held before would keep the
// announce from reaching an SMB server, and a hidden temporary file held open could not be
// removed on every file system. A name that no longer is the file written (the relay service
// has taken it) is left for the next file.
void holdForBatchFlush(const QByteArray& target, const struct stat& written) {
    FolderFlush::Held* held = waitingFlush();
    if (!held || held->file >= 0)
        return;
    held->anyWritten = true;
    const int fd = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && sameFile(opened, written))
        held->file = fd;
    else if (fd >= 0)
        ::close(fd);
}

// A file with no name yet in folder (O_TMPFILE): nobody sees it until it is linked, and it
// vanishes with the process. -1 with errno set where it cannot be made.
int createUnnamed(const QByteArray& folder) {
    if (failsForTests(SystemStep::CreateUnnamed))
        return -1;
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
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
        const bool linked = !failsForTests(SystemStep::NameByDescriptor) &&
                            !failsForTests(SystemStep::NameUnnamed) &&
                            ::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0;
        if (linked)
            return Publish::Done;
        if (errno != ENOENT)
            return linkFailure();
        if (!isFolder(folderOf(target)))
            return Publish::NoFolder;
        // The folder is there: what is missing is the kernel's leave to name a descriptor.
        descriptorNamingRefused() = true;
    }
    const bool linked = !failsForTests(SystemStep::NameUnnamed) &&
                        ::linkat(AT_FDCWD, procPathOf(fd).constData(), AT_FDCWD, target.constData(),
                                 AT_SYMLINK_FOLLOW) == 0;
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
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (noRoomForTheName() || !isFolder(folder))
                return QByteArray();
            throwNilObject("the message file cannot be created");
        }
        if (!fillBeforeNaming(fd, bytes, flush)) {
            ::close(std::exchange(fd, -1));
            removeTemporary(path);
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
    return !failsForTests(SystemStep::SyncFileSystem) && ::syncfs(fd) == 0;
}

// The folder entry that names the file, on disk: an fsync of the folder, or a syncfs of its
// file system through the file itself where the folder has no flush of its own: in a folder
// that lets the program add files but not read it (a drop-box), or on a file system that
// refuses to flush folders (a VirtualBox shared folder, older network file systems answer
// EINVAL; ENOTSUP is EOPNOTSUPP here). A write-back error is a failure either way.
bool flushName(const QByteArray& folder, int fd) {
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return syncFileSystemOf(fd);
    const bool flushed = !failsForTests(SystemStep::FlushFolder) && ::fsync(folderFd) == 0;
    const int error = errno;
    ::close(folderFd);
    if (flushed)
        return true;
    return (error == EINVAL || error == EOPNOTSUPP || error == EBADF) && syncFileSystemOf(fd);
}

// A relay service that waits for a finished file (inotify's IN_CLOSE_WRITE, which a file
// written under its name gives) would otherwise never hear of a linked file: the link gives
// only IN_CREATE, and the close of the written file names the unnamed or hidden file. Opening
// the name for writing and closing it, writing nothing, gives that close. The file is complete
// and named already, so a name the relay service has taken meanwhile, or any other failure
// here, is no failure of the send.
void announce(const QByteArray& target) {
    if (failsForTests(SystemStep::Announce))
        return;
    const int fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// The publish method that last worked in each folder: one that a file system refused is not
// tried again for the rest of the run, so each message is written, and flushed, once.
QHash<QByteArray, PublishMethod>& methodInFolder() {
    static QHash<QByteArray, PublishMethod> methods;
    return methods;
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
            removeTemporary(m_temporary);
        retryRefusedRemovals();
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    Publish publish(const QByteArray& folder, const QByteArray& target) {
        if (!m_methodChosen) {
            m_method = std::max(firstPublishMethod(),
                                methodInFolder().value(folder, PublishMethod::UnnamedFile));
            m_methodChosen = true;
        }
        for (;;) {
            const Publish outcome = publishBy(m_method, folder, target);
            if (outcome == Publish::Done)
                finish(folder, target);
            if (outcome != Publish::Unsupported)
                return outcome;
            fallBack();
            methodInFolder().insert(folder, m_method);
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
                if (const auto& hook = beforePublishHook())
                    hook(QFile::decodeName(m_temporary));
            }
            if (method == PublishMethod::HardLink)
                return linkNoReplace(m_temporary, target);
            {
                const Publish outcome = renameNoReplace(m_temporary, target);
                if (outcome == Publish::Done)
                    m_temporary.clear(); // it is the message file now
                return outcome;
            }
        case PublishMethod::ExclusiveCreate:
            return writeExclusively(target, m_bytes, m_flush, m_written);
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
            if (const auto& hook = beforePublishHook())
                hook(QFile::decodeName(procPathOf(m_written)));
        }
        return linkUnnamed(m_written, target);
    }

    // The file has its name: what was asked to be on disk is made so, and the relay service
    // hears of the file once. A file renamed while open, or written under its name, is named by
    // its own close; a linked one is announced once only its final name is left, since an SMB
    // server refuses to open the file for writing while another name or descriptor holds it.
    void finish(const QByteArray& folder, const QByteArray& target) {
        // Taken now: a close that fails leaves no descriptor to ask.
        struct stat written;
        const bool known = ::fstat(m_written, &written) == 0;
        // The name goes before the close, so that nobody hears of a file that failed.
        const auto failNamed = [&] {
            if (known)
                removeIfStillNamed(written, target);
            closeWritten();
            failWriting();
        };
        if (m_flush == Flush::FileAndName && !flushName(folder, m_written))
            failNamed();
        if (::close(std::exchange(m_written, -1)) != 0)
            failNamed();
        if (!m_temporary.isEmpty())
            removeTemporary(std::exchange(m_temporary, QByteArray()));
        if (m_method == PublishMethod::UnnamedFile || m_method == PublishMethod::HardLink)
            announce(target);
        if (known)
            holdForBatchFlush(target, written);
    }

    void closeWritten() {
        if (m_written >= 0)
            ::close(std::exchange(m_written, -1));
    }

    // The next method in order, as on a file system that lacks the one tried.
    void fallBack() {
        switch (m_method) {
        case PublishMethod::UnnamedFile:
            closeWritten();
            m_method = PublishMethod::HardLink;
            break;
        case PublishMethod::HardLink:
            m_method = PublishMethod::RenameNoReplace;
            break;
        case PublishMethod::RenameNoReplace:
        case PublishMethod::ExclusiveCreate:
            closeWritten();
            removeTemporary(std::exchange(m_temporary, QByteArray()));
            m_method = PublishMethod::ExclusiveCreate;
            break;
        }
    }

    QByteArray m_bytes;
    Flush m_flush;
    // The written file, open until it has its name: unnamed, hidden or (exclusive) final.
    int m_written = -1;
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
        if (!m_held.anyWritten)
            throwNilObject("no message file was written to flush");
        return; // every file was taken before it could be held: none of the run is left here
    }
    const bool flushed = syncFileSystemOf(m_held.file);
    // Held no longer than needed: on FUSE file systems a removed file that is still open
    // stays in the folder as a hidden copy.
    ::close(std::exchange(m_held.file, -1));
    retryRefusedRemovals();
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

void setStepErrorForTests(SystemStep step, int error) {
    stepErrors()[size_t(step)] = error;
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
