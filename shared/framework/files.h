#pragma once
// File objects and line-based text streams.
// - A bare name (kind 0) resolves in the per-user settings folder
//   (GenericConfigLocation + "/Kestrine"), which is created on first save.
// - A file URL path (kind 2) is "file:///..." or, as typed by a user, a plain absolute path;
//   it gives a file object only when its parent folder exists.
// - Text files are UTF-8 (other encodings on request when reading) with "\n" line endings;
//   ReadLine ends a line at LF, CR or CRLF.

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>

namespace framework {

enum class FolderItemKind { BareName = 0, URLPath = 2 };

class FolderItem {
public:
    explicit FolderItem(QString absolutePath) : m_path(std::move(absolutePath)) {}
    const QString& path() const { return m_path; }
    bool exists() const;
    bool isFolder() const;
    // "file:///..." form; folders end in "/".
    QString URLPath() const;
    std::optional<FolderItem> Child(const QString& name) const;

private:
    QString m_path;
};

std::optional<FolderItem> GetFolderItem(const QString& path, FolderItemKind kind);

// Writes all of bytes to the descriptor, going on after interrupted and partial writes;
// false when the system writes less (a full disk, a file size limit).
bool writeAll(int fd, QByteArrayView bytes);

// The absolute local path that a file URL path (or a plain absolute path) names, as
// GetFolderItem reads it, without looking at the disk; empty where it names none.
QString localPathOfURLPath(const QString& path);

// The folder that bare names resolve in. Tests point it at a temporary folder.
QString settingsFolder();
void setSettingsFolderForTests(const QString& folder);

// The folder of pictures shipped beside the executable (its "Resources" sibling), if present.
std::optional<FolderItem> ResourcesFolder();
void setResourcesFolderForTests(const QString& folder);

std::optional<FolderItem> DesktopFolder();

// The name under which the Mac Roman decoder is asked of the system; nullptr restores it.
// Tests name one that does not exist.
void setMacRomanDecoderNameForTests(const char* name);

class TextOutputStream {
public:
    ~TextOutputStream();
    void WriteLine(const QString& text);
    // Completes the file. A file that cannot be completed keeps its old content and
    // raises the nil-object error.
    void Close();

private:
    friend std::unique_ptr<TextOutputStream> CreateTextFile(const FolderItem& item);
    TextOutputStream(int fd, QByteArray temporaryPath, QByteArray targetPath);
    void discard();
    int m_fd = -1;
    QByteArray m_temporaryPath;
    QByteArray m_targetPath;
    QByteArray m_buffer;
};

// A new empty file that replaces any old one when closed: the text goes to a temporary file
// beside it, which takes the file's name only once it is completely on disk.
// Null when the file cannot be created.
std::unique_ptr<TextOutputStream> CreateTextFile(const FolderItem& item);

enum class TextEncoding { UTF8, MacRoman };

class TextInputStream {
public:
    // Raises the nil-object error when the system has no decoder for the encoding.
    void setEncoding(TextEncoding encoding);
    // The next line without its ending; empty past the end.
    QString ReadLine();
    // The same line as a view into the stream's buffer, valid until the next ReadLine,
    // ReadLineView or Eof; it saves a copy per line where the caller only looks.
    QStringView ReadLineView();
    // True once the last line has been read and nothing is left. (EOF itself is a C macro.)
    bool Eof();
    void Close();

private:
    friend std::unique_ptr<TextInputStream> OpenAsTextFile(const FolderItem& item);
    TextInputStream() = default;
    bool fill(); // decodes the next chunk into m_pending; false at the end of the file
    QFile m_file;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    const char16_t* m_byteTable = nullptr; // one character per byte, for Mac Roman
    QByteArray m_chunk; // the bytes of the chunk being decoded, kept for the next one
    QString m_pending;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_started = false;
};

// Null when the file is missing, unreadable, or not a regular file (a folder, a FIFO, a device).
std::unique_ptr<TextInputStream> OpenAsTextFile(const FolderItem& item);

} // namespace framework
