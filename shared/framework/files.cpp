#include "framework/files.h"

#include "framework/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framework {
namespace {

QString& settingsFolderOverride()
{
    static QString folder;
    return folder;
}

QString& resourcesFolderOverride()
{
    static QString folder;
    return folder;
}

constexpr qint64 ChunkSize = 1 << 20;

constexpr const char* MacRomanName = "macintosh";

const char*& macRomanDecoderName() {
    static const char* name = MacRomanName;
    return name;
}

// Mac Roman has one character per byte. Its upper half is asked of the system's converter once
// and kept as a table; decoding by table is several times quicker than the converter, and the
// text comes out the same. Null where the converter does not give one character per byte.
const char16_t* macRomanTable()
{
    static const std::optional<std::array<char16_t, 256>> table =
        []() -> std::optional<std::array<char16_t, 256>> {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        QStringDecoder decoder(MacRomanName);
        const QString text = decoder.isValid() ? decoder.decode(bytes) : QString();
        if (decoder.hasError() || text.size() != 256)
            return std::nullopt;
        std::array<char16_t, 256> characters;
        for (int i = 0; i < 256; ++i)
            characters[size_t(i)] = text.at(i).unicode();
        return characters;
    }();
    return table ? table->data() : nullptr;
}

// Bytes to characters by table; runs of ASCII go sixteen bytes at a time.
void decodeByTable(const char16_t* table, const char* in, qsizetype size, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(sixteen) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(sixteen, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                             _mm_unpackhi_epi8(sixteen, zero));
        } else {
            for (qsizetype k = i; k < i + 16; ++k)
                out[k] = table[uint8_t(in[k])];
        }
        i += 16;
    }
#endif
    for (; i < size; ++i)
        out[i] = table[uint8_t(in[i])];
}

} // namespace

bool FolderItem::exists() const { return QFileInfo::exists(m_path); }
bool FolderItem::isFolder() const { return QFileInfo(m_path).isDir(); }

QString FolderItem::URLPath() const
{
    QString url = QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded);
    if (isFolder() && !url.endsWith(u'/'))
        url += u'/';
    return url;
}

std::optional<FolderItem> FolderItem::Child(const QString& name) const
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return std::nullopt;
    return FolderItem(QDir(m_path).filePath(name));
}

QString settingsFolder()
{
    if (!settingsFolderOverride().isEmpty())
        return settingsFolderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kestrine");
}

void setSettingsFolderForTests(const QString& folder) { settingsFolderOverride() = folder; }

std::optional<FolderItem> ResourcesFolder()
{
    QString folder = resourcesFolderOverride();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return FolderItem(folder);
}

void setResourcesFolderForTests(const QString& folder) { resourcesFolderOverride() = folder; }

void setMacRomanDecoderNameForTests(const char* name) {
    macRomanDecoderName() = name ? name : MacRomanName;
}

std::optional<FolderItem> DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return std::nullopt;
    return FolderItem(desktop);
}

std::optional<FolderItem> GetFolderItem(const QString& path, FolderItemKind kind)
{
    if (kind == FolderItemKind::BareName)
        return FolderItem(settingsFolder()).Child(path);
    const QString localPath = localPathOfURLPath(path);
    if (localPath.isEmpty())
        return std::nullopt;
    const QFileInfo info(localPath);
    if (!info.absoluteDir().exists())
        return std::nullopt;
    return FolderItem(info.absoluteFilePath());
}

QString localPathOfURLPath(const QString& path)
{
    QString localPath;
    if (path.startsWith(u"file:", Qt::CaseInsensitive)) {
        // A file URL path names a file and nothing else: a "#" or "?" in it is part of a
        // folder's or file's name, as a user types "Relay #2", never the start of a fragment
        // or query, which would cut the path short and put the file into a folder above.
        QString escaped = path;
        escaped.replace(u'#', QStringLiteral("%23")).replace(u'?', QStringLiteral("%3F"));
        const QUrl url(escaped, QUrl::TolerantMode);
        if (!url.isValid() || !url.isLocalFile())
            return QString();
        localPath = url.toLocalFile();
    } else {
        localPath = path;
    }
    // A relative path ("file:relay/" as well as "relay/") would be read against whatever
    // folder the program was started in, so it names no place.
    if (!localPath.startsWith(u'/') || localPath.contains(QChar(0)))
        return QString();
    return localPath;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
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

TextOutputStream::TextOutputStream(int fd, QByteArray temporaryPath, QByteArray targetPath)
    : m_fd(fd), m_temporaryPath(std::move(temporaryPath)), m_targetPath(std::move(targetPath))
{
}

TextOutputStream::~TextOutputStream() { discard(); }

void TextOutputStream::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temporaryPath.constData());
    m_fd = -1;
}

void TextOutputStream::WriteLine(const QString& text)
{
    if (m_fd < 0)
        throwNilObject("write to a closed stream");
    m_buffer += text.toUtf8();
    m_buffer += '\n';
}

void TextOutputStream::Close()
{
    if (m_fd < 0)
        return;
    // Every step is checked: a short write (a full disk) must not pass for a saved file.
    bool ok = writeAll(m_fd, m_buffer);
    ok = ok && ::fsync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    ok = ok && ::rename(m_temporaryPath.constData(), m_targetPath.constData()) == 0;
    if (!ok) {
        ::unlink(m_temporaryPath.constData());
        throwNilObject("the file could not be completed");
    }
}

std::unique_ptr<TextOutputStream> CreateTextFile(const FolderItem& item)
{
    const QFileInfo info(item.path());
    if (info.isDir())
        return nullptr;
    QDir().mkpath(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0644);
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(fd, temporary, target));
}

void TextInputStream::setEncoding(TextEncoding encoding)
{
    // Only before the first line: a decoder change mid-stream would split characters.
    if (m_started)
        return;
    if (encoding == TextEncoding::MacRoman) {
        QStringDecoder decoder(macRomanDecoderName());
        // Without a decoder every line would read as empty text.
        if (!decoder.isValid())
            throwNilObject("no Mac Roman decoder");
        m_decoder = std::move(decoder);
        m_byteTable = macRomanTable();
    } else {
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
        m_byteTable = nullptr;
    }
}

bool TextInputStream::fill()
{
    m_started = true;
    if (m_atEnd)
        return false;
    // Bounded by what is left, so a small file does not cost a whole chunk's allocation.
    const qint64 left = m_file.size() - m_file.pos();
    const qint64 wanted = left > 0 ? std::min(ChunkSize, left) : ChunkSize;
    // The chunk and the decoded text reuse their buffers: fresh megabytes for every chunk cost
    // more in first-touch page faults than the reading itself.
    m_chunk.resize(wanted);
    const qint64 got = m_file.read(m_chunk.data(), wanted);
    if (got <= 0) {
        m_atEnd = true;
        m_pending += m_decoder.decode(QByteArrayView()); // flushes an unfinished sequence
        return false;
    }
    if (m_pos > 0) {
        // What is left moves to the front of the same buffer. (QString::remove(0, n) would only
        // move the start along, and the next resize would then take a fresh buffer.)
        const qsizetype left = m_pending.size() - m_pos;
        QChar* data = m_pending.data();
        std::memmove(data, data + m_pos, size_t(left) * sizeof(QChar));
        m_pending.truncate(left);
        m_pos = 0;
    }
    const qsizetype kept = m_pending.size();
    if (m_byteTable) {
        m_pending.resize(kept + got);
        decodeByTable(m_byteTable, m_chunk.constData(), got,
                      reinterpret_cast<char16_t*>(m_pending.data()) + kept);
        return true;
    }
    m_pending.resize(kept + m_decoder.requiredSpace(got));
    const QChar* end = m_decoder.appendToBuffer(m_pending.data() + kept,
                                                QByteArrayView(m_chunk.constData(), got));
    m_pending.resize(end - m_pending.constData());
    return true;
}

QString TextInputStream::ReadLine() { return ReadLineView().toString(); }

QStringView TextInputStream::ReadLineView()
{
    qsizetype scanFrom = m_pos;
    for (;;) {
        const QChar* data = m_pending.constData();
        const qsizetype size = m_pending.size();
        qsizetype i = scanFrom;
        while (i < size && data[i] != u'\n' && data[i] != u'\r')
            ++i;
        if (i == size) {
            const qsizetype offset = size - m_pos;
            if (!fill()) {
                const QStringView line = QStringView(m_pending).mid(m_pos);
                m_pos = m_pending.size();
                return line;
            }
            scanFrom = m_pos + offset;
            continue;
        }
        if (data[i] == u'\r' && i + 1 == size && !m_atEnd) {
            // A CR at the end of what is decoded so far may be the first half of a CRLF.
            const qsizetype offset = i - m_pos;
            fill();
            scanFrom = m_pos + offset;
            continue;
        }
        const QStringView line = QStringView(m_pending).mid(m_pos, i - m_pos);
        qsizetype next = i + 1;
        if (data[i] == u'\r' && next < size && data[next] == u'\n')
            ++next;
        m_pos = next;
        return line;
    }
}

bool TextInputStream::Eof()
{
    while (m_pos >= m_pending.size()) {
        if (!fill())
            return m_pos >= m_pending.size();
    }
    return false;
}

void TextInputStream::Close() { m_file.close(); }

std::unique_ptr<TextInputStream> OpenAsTextFile(const FolderItem& item)
{
    // Only a regular file has an end: a FIFO would block the program for good and a device such
    // as /dev/zero would be read until memory runs out. The look comes after a non-blocking
    // open, so it is the file that will be read, and the open cannot wait for a FIFO's writer.
    const int fd = ::open(QFile::encodeName(item.path()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<TextInputStream> stream(new TextInputStream);
    if (!stream->m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return stream;
}

} // namespace framework
