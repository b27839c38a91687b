/*
 * Small file helpers for tests. They read files whole, write them in one go, list the files of a
 * folder, find this process's open descriptors under a folder through /proc, and build deeply
 * nested folders of an exact path length. CurrentFolderWithRelay uses RAII: it makes a temporary
 * root holding "current/relay" and "relay", and switches the process into "current". It switches
 * back on destruction only if that switch actually happened.
 */
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

// A missing or unreadable file gives the same empty array as an empty file.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString readText(const QString& path) {
    return QString::fromUtf8(readBytes(path));
}

QMap<QString, QByteArray> folderFiles(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Lists the top level only; the QMap keeps the entries ordered by file name.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QFileInfo(path).fileName(), readBytes(path));
    }
    return files;
}

QStringList descriptorsInto(const QString& folder) {
    QStringList held;
    // The trailing "/" keeps "/tmp/a" from matching files under "/tmp/ab".
    const QString prefix = QFileInfo(folder).absoluteFilePath() + u'/';
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        // readlink adds no terminating NUL, so its returned length bounds the bytes; -1 becomes an
        // empty path, which matches no prefix.
        const QString path = QFile::decodeName(QByteArray(target, std::max<ssize_t>(size, 0)));
        if (path.startsWith(prefix))
            held << path;
    }
    return held;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return file.write(bytes) == bytes.size();
}

QString folderUrl(const QString& folder) {
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + u'/';
}

QString makeFolderOfPathLength(const QString& base, int length) {
    QString path = QFileInfo(base).absoluteFilePath();
    // At least "/" and one character must fit beyond base.
    if (length < path.size() + 2)
        return QString();
    while (path.size() < length) {
        const int left = length - int(path.size());
        // With base 10 long and length 215, the first name has 200 characters (211 long), then
        // "/ddd" reaches 215. If 202 were left, a 200-character name would leave 1, too little for
        // "/" plus a character, so it takes 199.
        int name = std::min(200, left - 1);
        if (left - 1 - name == 1)
            --name; // room for one more "/" and a character
        path += u'/' + QString(name, u'd');
    }
    // mkpath creates every level at once.
    return QDir().mkpath(path) ? path : QString();
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted, so the lists compare stably between runs.
    files.sort();
    return files;
}

CurrentFolderWithRelay::CurrentFolderWithRelay()
    : m_previous(QDir::currentPath()) {
    const QDir root(m_root.path());
    // The current folder is changed only after both relay folders exist; m_entered is false if any
    // step fails.
    m_entered = m_root.isValid() && root.mkpath(QStringLiteral("current/relay")) &&
                root.mkpath(QStringLiteral("relay")) &&
                QDir::setCurrent(root.filePath(QStringLiteral("current")));
}

CurrentFolderWithRelay::~CurrentFolderWithRelay() {
    // Restores the previous folder only if this object changed it.
    if (m_entered)
        QDir::setCurrent(m_previous);
}
