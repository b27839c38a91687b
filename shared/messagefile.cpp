#include "messagefile.h"

#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace framework;

namespace messagefile {
namespace {

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

enum class Publish { Done, NameTaken, Unsupported, Failed };

Publish publishNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::link(from.constData(), to.constData()) == 0)
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::NameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK)
        return Publish::Failed;
    // No hard links here (some network and FAT file systems): rename without replacing.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                  RENAME_NOREPLACE) == 0)
        return Publish::Done;
    if (errno == EEXIST)
        return Publish::NameTaken;
    return Publish::Unsupported;
}

// The hidden temporary file in folder; it never ends in ".Xml", so the relay service skips it.
QByteArray createTemporary(const QString& folder, const QByteArray& bytes)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("/.sms-%1-%2.tmp").arg(::getpid()).arg(counter++);
        const QByteArray path = QFile::encodeName(folder + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throwNilObject("the message file cannot be created");
        }
        const bool written = writeAll(fd, bytes);
        if (::close(fd) != 0 || !written) {
            ::unlink(path.constData());
            throwNilObject("the message file cannot be written");
        }
        return path;
    }
    throwNilObject("no temporary name is free");
}

// Where the file system can neither link nor rename without replacing: create the final name
// exclusively and write it in place.
Publish writeExclusively(const QByteArray& target, const QByteArray& bytes)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Publish::NameTaken;
        throwNilObject("the message file cannot be created");
    }
    const bool written = writeAll(fd, bytes);
    if (::close(fd) != 0 || !written)
        throwNilObject("the message file cannot be written");
    return Publish::Done;
}

} // namespace

QString xmlCharacterData(const QString& value)
{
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
                   const QString& networkId)
{
    const QString text = QStringLiteral("<?xml version ='1.0' encoding='utf-8'?>\n<SMS>\n") +
                         QStringLiteral("  <Number>") + xmlCharacterData(number) +
                         QStringLiteral("</Number>\n  <Message>") + xmlCharacterData(message) +
                         QStringLiteral("</Message>\n  <From>") + xmlCharacterData(from) +
                         QStringLiteral("</From>\n  <NetworkID>") + xmlCharacterData(networkId) +
                         QStringLiteral("</NetworkID>\n</SMS>\n");
    return text.toUtf8();
}

int32_t writeMessageFile(const QString& relayPath, const QString& number, const QString& message,
                         const QString& from, const QString& networkId)
{
    const QByteArray bytes = content(number, message, from, networkId);
    QByteArray temporary;
    bool canPublish = true;
    int32_t result = 1;
    for (int draw = 0; draw < MaxNameDraws; ++draw) {
        const QString name = Str(Random::InRange(0, 1000000)) + QStringLiteral(".Xml");
        const auto item = GetFolderItem(relayPath + name, FolderItemKind::URLPath);
        if (!item)
            break;
        const QByteArray target = QFile::encodeName(item->path());
        Publish outcome = Publish::Unsupported;
        if (canPublish) {
            if (temporary.isEmpty())
                temporary = createTemporary(QFileInfo(item->path()).absolutePath(), bytes);
            outcome = publishNoReplace(temporary, target);
            if (outcome == Publish::Failed) {
                ::unlink(temporary.constData());
                throwNilObject("the message file cannot be published");
            }
            if (outcome == Publish::Unsupported) {
                canPublish = false;
                ::unlink(temporary.constData());
                temporary.clear();
            }
        }
        if (!canPublish)
            outcome = writeExclusively(target, bytes);
        if (outcome == Publish::Done) {
            result = 0;
            break;
        }
    }
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
    return result;
}

} // namespace messagefile
