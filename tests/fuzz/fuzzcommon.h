#pragma once
// What the fuzz targets share: a failed expectation ends the run, and a scratch folder for the
// files an input is written to.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// abort() makes libFuzzer keep the input as a crash.
inline void check(bool condition) {
    if (!condition)
        std::abort();
}

// In memory where the machine allows it: every input is written to a file, and a settings save
// syncs its file to disk.
inline QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/kestrine-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kestrine-fuzz-XXXXXX"));
    return dir;
}
