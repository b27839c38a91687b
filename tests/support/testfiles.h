#pragma once
// Files as tests set them up and read them back.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString& path);
// The whole file read as UTF-8.
QString readText(const QString& path);
// Every file of the folder by name, hidden ones included, with its bytes.
QMap<QString, QByteArray> folderFiles(const QString& folder);
// The files in folder that this process holds open, as /proc shows them.
QStringList descriptorsInto(const QString& folder);
// Replaces the file with these bytes; false unless all of them were written.
bool writeBytes(const QString& path, const QByteArray& bytes);

// The folder as the Settings window stores it: a file URL path ending in "/".
QString folderUrl(const QString& folder);

// Nested folders under base whose absolute path is exactly length bytes of ASCII, each name
// within 255 bytes: a folder that exists but leaves no room for a file's name once its path
// nears PATH_MAX (4096 with the final NUL). Empty when they cannot be made.
QString makeFolderOfPathLength(const QString& base, int length);
// Every file anywhere under folder, hidden ones included, by path.
QStringList filesUnder(const QString& folder);

// A temporary folder that is the process's current folder while this lives, with a "relay"
// folder in it and another beside it: a relative relay path read against the current folder
// would put its files under root(). The previous current folder comes back after.
class CurrentFolderWithRelay {
public:
    CurrentFolderWithRelay();
    ~CurrentFolderWithRelay();
    CurrentFolderWithRelay(const CurrentFolderWithRelay&) = delete;
    CurrentFolderWithRelay& operator=(const CurrentFolderWithRelay&) = delete;

    bool entered() const { return m_entered; }
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
    QString m_previous;
    bool m_entered = false;
};
