#include "testfiles.h"

#include <QFile>
#include <QUrl>

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString readText(const QString& path) {
    return QString::fromUtf8(readBytes(path));
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QString folderUrl(const QString& folder) {
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + u'/';
}
