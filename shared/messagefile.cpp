#include "messagefile.h"

#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"

#include <QFile>
#include <QFileInfo>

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

std::array<int, 5>& stepErrors() {
    static std::array<int, 5> errors{};
    return errors;
}

bool& folderFlushSkipped() {
    static bool skipped = false;
    return skipped;
}

// True, with errno set, where a test has made this step fail.
bool failsForTests(SystemStep step) {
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

// Writes the bytes and, where asked, waits until the file system has them; false if either
// fails. A file whose data cannot be flushed counts as not written.
bool fill(int fd, const QByteArray& bytes, Flush flush) {
    if (!writeAll(fd, bytes))
        return false;
    return flush == Flush::None || (!failsForTests(SystemStep::FlushFile) && ::fdatasync(fd) == 0);
}

// What a failed link says of the file system; a missing path is a failure here (callers that
// can tell a missing /proc or folder ask first).
Publish linkFailure() {
    if (errno == EEXIST)
        return Publish::NameTaken;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
        errno == ENOSYS)
        return Publish::Unsupported;
    failPublishing();
}

Publish linkNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::link(from.constData(), to.constData()) == 0)
        return Publish::Done;
    return linkFailure();
}

Publish renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                  RENAME_NOREPLACE) == 0)
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::NameTaken;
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

// The hidden temporary file in folder; it never ends in ".Xml", so the relay service skips it.
// A folder that is missing or not a folder gives an empty path.
QByteArray createTemporary(const QByteArray& folder, const QByteArray& bytes, Flush flush) {
    static const QByteArray prefix = "/.sms-" + QByteArray::number(::getpid()) + '-';
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = folder + prefix + QByteArray::number(counter++) + ".tmp";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (!isFolder(folder))
                return QByteArray();
            throwNilObject("the message file cannot be created");
        }
        const bool written = fill(fd, bytes, flush);
        if (::close(fd) != 0 || !written) {
            ::unlink(path.constData());
            failWriting();
        }
        return path;
    }
    throwNilObject("no temporary name is free");
}

// Where the file system can neither link nor rename without replacing: create the final name
// exclusively and write it in place.
Publish writeExclusively(const QByteArray& target, const QByteArray& bytes, Flush flush) {
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Publish::NameTaken;
        if (!isFolder(folderOf(target)))
            return Publish::NoFolder;
        throwNilObject("the message file cannot be created");
    }
    const bool written = fill(fd, bytes, flush);
    if (::close(fd) != 0 || !written) {
        ::unlink(target.constData());
        failWriting();
    }
    return Publish::Done;
}

// Gives the written bytes the name target, never replacing a file there. The file is written
// on first use and kept across draws; whatever is left unnamed goes with the Publisher.
class Publisher {
public:
    Publisher(QByteArray bytes, Flush flush)
        : m_bytes(std::move(bytes))
        , m_flush(flush) {}
    ~Publisher() {
        dropUnnamed();
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    Publish publish(const QByteArray& folder, const QByteArray& target) {
        for (;;) {
            Publish outcome = Publish::Unsupported;
            switch (m_method) {
            case PublishMethod::UnnamedFile:
                outcome = publishUnnamed(folder, target);
                break;
            case PublishMethod::HardLink:
            case PublishMethod::RenameNoReplace:
                if (m_temporary.isEmpty()) {
                    m_temporary = createTemporary(folder, m_bytes, m_flush);
                    if (m_temporary.isEmpty())
                        return Publish::NoFolder;
                    if (const auto& hook = beforePublishHook())
                        hook(QFile::decodeName(m_temporary));
                }
                if (m_method == PublishMethod::HardLink) {
                    outcome = linkNoReplace(m_temporary, target);
                } else {
                    outcome = renameNoReplace(m_temporary, target);
                    if (outcome == Publish::Done)
                        m_temporary.clear(); // it is the message file now
                }
                break;
            case PublishMethod::ExclusiveCreate:
                return writeExclusively(target, m_bytes, m_flush);
            }
            if (outcome != Publish::Unsupported)
                return outcome;
            fallBack();
        }
    }

private:
    Publish publishUnnamed(const QByteArray& folder, const QByteArray& target) {
        if (m_unnamed < 0) {
            m_unnamed = createUnnamed(folder);
            if (m_unnamed < 0) {
                // Kernels without O_TMPFILE report EISDIR; file systems without it EOPNOTSUPP.
                if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
                    return Publish::Unsupported;
                if (!isFolder(folder))
                    return Publish::NoFolder;
                throwNilObject("the message file cannot be created");
            }
            if (!fill(m_unnamed, m_bytes, m_flush))
                failWriting();
            if (const auto& hook = beforePublishHook())
                hook(QFile::decodeName(procPathOf(m_unnamed)));
        }
        const Publish outcome = linkUnnamed(m_unnamed, target);
        if (outcome == Publish::Done) {
            const int fd = std::exchange(m_unnamed, -1);
            if (::close(fd) != 0) {
                ::unlink(target.constData());
                failWriting();
            }
        }
        return outcome;
    }

    void dropUnnamed() {
        if (m_unnamed >= 0)
            ::close(std::exchange(m_unnamed, -1));
    }

    // The next method in order, as on a file system that lacks the one tried.
    void fallBack() {
        switch (m_method) {
        case PublishMethod::UnnamedFile:
            dropUnnamed();
            m_method = PublishMethod::HardLink;
            break;
        case PublishMethod::HardLink:
            m_method = PublishMethod::RenameNoReplace;
            break;
        case PublishMethod::RenameNoReplace:
        case PublishMethod::ExclusiveCreate:
            ::unlink(m_temporary.constData());
            m_temporary.clear();
            m_method = PublishMethod::ExclusiveCreate;
            break;
        }
    }

    QByteArray m_bytes;
    Flush m_flush;
    int m_unnamed = -1;
    QByteArray m_temporary;
    PublishMethod m_method = firstPublishMethod();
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

namespace {

// The relay folder opened for a flush; -1 where it cannot be opened.
int openFolderOf(const QString& relayPath) {
    QByteArray folder = relayFolderOf(relayPath);
    if (folder.isEmpty())
        folder = QFile::encodeName(
            QFileInfo(localPathOfURLPath(relayPath + QStringLiteral("0.Xml"))).absolutePath());
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

FolderFlush::FolderFlush(const QString& relayPath)
    : m_relayPath(relayPath)
    , m_folder(openFolderOf(relayPath)) {}

FolderFlush::~FolderFlush() {
    if (m_folder >= 0)
        ::close(m_folder);
}

void FolderFlush::flush() {
    if (folderFlushSkipped())
        return;
    // A folder that was missing at the start may have been made since.
    if (m_folder < 0)
        m_folder = openFolderOf(m_relayPath);
    if (m_folder < 0)
        throwNilObject("the relay folder cannot be opened to flush it");
    if (failsForTests(SystemStep::FlushFolder) || ::syncfs(m_folder) != 0)
        failWriting();
}

void setFirstPublishMethodForTests(PublishMethod method) {
    firstPublishMethod() = method;
}

void setBeforePublishHookForTests(std::function<void(const QString& writtenPath)> hook) {
    beforePublishHook() = std::move(hook);
}

void setStepErrorForTests(SystemStep step, int error) {
    stepErrors()[size_t(step)] = error;
    if (error == 0)
        descriptorNamingRefused() = false;
}

void setFolderFlushSkippedForTests(bool skipped) {
    folderFlushSkipped() = skipped;
}

} // namespace messagefile
