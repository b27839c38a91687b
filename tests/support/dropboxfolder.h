#pragma once
// A relay folder that lets the program add files but not list or read it: a drop-box, as a
// relay service may offer. Root is not stopped by permissions (CI runs as root), so there the
// test function runs again in a child process as the user nobody, which sends into the
// drop-box, and this process checks what the child left. Run unprivileged, the folder is made
// unreadable to its owner too (mode 0333) and the test sends in its own process.
//
//     DropBoxFolder dropBox;
//     if (dropBox.sendsHere()) {
//         ... send into dropBox.relayUrl(), check what the window shows ...
//         if (dropBox.isChild())
//             return; // the parent checks the files
//     } else {
//         QVERIFY2(dropBox.sendInChild(), ...);
//     }
//     ... check dropBox.files() ...

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class DropBoxFolder {
public:
    // WriteOnly: the sender's umask is 0577, so that it cannot read back the files it makes
    // either (mode 0200).
    enum class Files { Readable, WriteOnly };
    explicit DropBoxFolder(Files files = Files::Readable);
    ~DropBoxFolder();
    DropBoxFolder(const DropBoxFolder&) = delete;
    DropBoxFolder& operator=(const DropBoxFolder&) = delete;

    // The folder as the Settings window stores it: a file URL path ending in "/".
    QString relayUrl() const;
    // True where this process is to send: a child, or a test run without privilege.
    bool sendsHere() const { return !m_asRoot; }
    bool isChild() const { return m_isChild; }
    // As root: runs the current test function again in a child process as nobody. True when
    // it passed; its output goes to this test's log either way.
    bool sendInChild();
    // Every file in the folder by name, hidden ones included, with its bytes; the folder gets
    // its read permission back for this.
    QMap<QString, QByteArray> files() const;

private:
    QString m_folder;
    QTemporaryDir m_root;
    bool m_asRoot = false;
    bool m_isChild = false;
    bool m_writeOnly = false;
    mode_t m_umask = 0;
};
