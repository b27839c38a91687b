#include "dropboxfolder.h"

#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells the child process which folder the parent made.
constexpr char FolderVariable[] = "KESTRINE_DROPBOX_FOLDER";

// Anyone may add files, only the owner may list them (the owner is root or, unprivileged,
// refused as well: 0333).
constexpr mode_t DropBoxMode = 01733;
constexpr mode_t OwnerTooMode = 0333;
// Files made with it are mode 0200: only written, never read, by their owner.
constexpr mode_t WriteOnlyUmask = 0577;

// The pictures' folder holds files only.
bool copyFiles(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    const QStringList names = QDir(from).entryList(QDir::Files);
    for (const QString& name : names)
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    return true;
}

} // namespace

DropBoxFolder::DropBoxFolder(Files files)
    : m_writeOnly(files == Files::WriteOnly) {
    const QByteArray given = qgetenv(FolderVariable);
    if (!given.isEmpty()) {
        m_isChild = true;
        m_folder = QFile::decodeName(given);
    } else {
        m_asRoot = ::geteuid() == 0;
    }
    if (!m_isChild) {
        // Other users must reach the folder through this one.
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
        m_folder = m_root.filePath(QStringLiteral("relay"));
        QDir().mkpath(m_folder);
        ::chmod(QFile::encodeName(m_folder).constData(), m_asRoot ? DropBoxMode : OwnerTooMode);
    }
    // Only while the test sends: the test's own settings files stay readable.
    if (m_writeOnly && sendsHere())
        m_umask = ::umask(WriteOnlyUmask);
}

DropBoxFolder::~DropBoxFolder() {
    if (m_writeOnly && sendsHere())
        ::umask(m_umask);
    if (!m_isChild) // the temporary folder can be removed only when readable
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
}

QString DropBoxFolder::relayUrl() const {
    return folderUrl(m_folder);
}

bool DropBoxFolder::sendInChild() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        qWarning("there is no user nobody");
        return false;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    // The build tree may lie in a folder that nobody cannot enter: the child runs a copy of
    // this executable and its pictures, with a home of its own.
    const QString runFolder = m_root.filePath(QStringLiteral("run"));
    const QString home = m_root.filePath(QStringLiteral("home"));
    const QString program =
        runFolder + u'/' + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
    if (!QDir().mkpath(runFolder) || !QDir().mkpath(home) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), program) ||
        (QFileInfo(resources).isDir() &&
         !copyFiles(resources, runFolder + QStringLiteral("/Resources"))) ||
        ::chown(QFile::encodeName(home).constData(), uid, gid) != 0) {
        qWarning("cannot prepare the child's folders in %s", qPrintable(m_root.path()));
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(FolderVariable), m_folder);
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // root's, closed to others
    // The leak checker's suppressions may lie in the closed build tree too.
    QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]*)"));
    if (const auto match = suppressions.match(leakOptions); match.hasMatch()) {
        const QString copy = runFolder + QStringLiteral("/lsan.supp");
        QFile::copy(match.captured(1), copy);
        leakOptions.replace(match.capturedStart(1), match.capturedLength(1), copy);
        environment.insert(QStringLiteral("LSAN_OPTIONS"), leakOptions);
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
    // The child runs this row alone: "function:tag".
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag())
        test += u':' + QString::fromUtf8(tag);
    child.start(program, {test});
    const bool finished = child.waitForFinished(60000);
    const QByteArray output = child.readAll();
    qInfo("the send as nobody:\n%s", output.constData());
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

QMap<QString, QByteArray> DropBoxFolder::files() const {
    ::chmod(QFile::encodeName(m_folder).constData(), 0755);
    if (m_writeOnly && !m_asRoot) // its owner may not read a write-only file either
        for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
            ::chmod(QFile::encodeName(m_folder + u'/' + name).constData(), 0600);
    const QMap<QString, QByteArray> files = folderFiles(m_folder);
    ::chmod(QFile::encodeName(m_folder).constData(), m_asRoot ? DropBoxMode : OwnerTooMode);
    return files;
}
