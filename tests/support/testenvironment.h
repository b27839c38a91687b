#pragma once
// A clean, predictable environment for one test executable: settings in a temporary folder,
// a fixed network identity, instant transitions, quits recorded instead of ending the run, and
// the message boxes and dialogs recorded while it exists.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    // Forgets all module state and recorded dialogs, empties the settings folder and restores
    // the fixed network identity.
    void reset();
    // The fixed network identity, also for a test that replaced it.
    static void installFixedNetwork();

    QString settingsFolder() const { return m_settings.path() + QStringLiteral("/Kestrine"); }
    QString settingsFile(const QString& name) const { return settingsFolder() + u'/' + name; }
    // Writes a settings file with these lines (each ending in "\n").
    void writeSettingsFile(const QString& name, const QStringList& lines) const;
    // The three lines of a general settings file, the values written as they are.
    static QStringList generalSettingsLines(const QString& from, const QString& relayPath,
                                            const QString& updateAtStartup);
    void writeGeneralSettings(const QString& name, const QString& from, const QString& relayPath,
                              const QString& updateAtStartup) const;

    int quitCount() const { return m_quits; }
    // The code of the last quit; -1 before the first.
    int lastQuitCode() const { return m_lastQuitCode; }
    static constexpr const char* NetworkId = "192.0.2.10 / 255.255.255.0 / 02:00:00:AA:BB:CC";

private:
    QTemporaryDir m_settings;
    int m_quits = 0;
    int m_lastQuitCode = -1;
};

// main() of a test executable that needs the real application object of a program.
#define KESTRINE_TEST_MAIN(TestClass, AppClass, profile)                                          \
    int main(int argc, char** argv)                                                              \
    {                                                                                            \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                 \
        setProgramProfile(profile);                                                              \
        AppClass app(argc, argv);                                                                \
        TestClass test;                                                                          \
        return QTest::qExec(&test, argc, argv);                                                  \
    }
