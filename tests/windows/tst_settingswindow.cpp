/*
 * Checks the Settings window of the program under test: its designed controls and fixed frame
 * under the shared menu bar, how opening fills the fields from the loaded general settings, and
 * how Save writes the three-line settings file and the values in force, while Cancel and the close
 * button write nothing. It also covers the Select folder dialog, length limits on typing and
 * pasting together with Undo and Redo, text beyond ASCII, chosen folders past the relay field's
 * limit, and menu items disabled while the window is in front. Tests load settings through the
 * test environment and mGeneralSettings::LoadPrefs, then create windows with new, which show
 * themselves. cleanup closes and deletes them and checks that no window, queued dialog answer or
 * modal widget is left. In Quindle the relay field is read-only, so rows that type into it are
 * dropped or skipped.
 */
#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/files.h"
#include "menubar1.h"
#include "modaldriver.h"
#include "programinfo.h"
#include "settingsfiles.h"
#include "settingswindow.h"
#include "testedprogram.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testwindows.h"
#include "userinput.h"
#include "windowshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using framework::TextArea;

namespace {

// The general settings file inside the environment's settings folder, under the file name that
// mProgramInfo::SetConstants sets in init.
QString prefsPath(const TestEnvironment& env)
{
    return env.settingsFile(mProgramInfo::pGeneralSettingsFileName);
}

// The three lines the general settings file holds for these values.
QByteArray settingsBytes(const QString& from, const QString& relayPath, const QString& update)
{
    // Each value is put in exactly as given, with no encoding, each line ending in "\n". For
    // ("Ann", "x", "TRUE") this gives
    // "<pFrom>Ann</pFrom>\n<pRelayPath>x</pRelayPath>\n<pUpdateAtStartup>TRUE</pUpdateAtStartup>\n".
    return QString(QStringLiteral("<pFrom>") + from + QStringLiteral("</pFrom>\n<pRelayPath>") +
                   relayPath + QStringLiteral("</pRelayPath>\n<pUpdateAtStartup>") + update +
                   QStringLiteral("</pUpdateAtStartup>\n"))
        .toUtf8();
}

// Sets a field's text as code does; it also works on a read-only field.
void fill(TextArea* field, const QString& text) { field->setText(text); }

// Clicks only when the state differs, so the box ends up as asked whatever it started as. The
// click lands 8 pixels from the left edge at mid-height, not at the widget's centre where QTest
// would click by default.
void setTicked(QCheckBox* box, bool ticked)
{
    if (box->isChecked() != ticked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// For QTest::failOnWarning: any warning, but the offscreen platform's notes that it does not do
// what a window system would (raise(), size hints).
QRegularExpression anyWarningButThePlatformsNotes() {
    // A negative lookahead: the pattern matches every message that does not begin with "This
    // plugin does not support ", so failOnWarning fails on any other warning.
    return QRegularExpression(QStringLiteral("^(?!This plugin does not support )"));
}

// Repeats the pattern until there are at least count UTF-16 units, then cuts to exactly count:
// ("0123456789", 15) gives "012345678901234".
QString repeated(const QString& pattern, int count)
{
    QString text;
    while (text.size() < count)
        text += pattern;
    return text.left(count);
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void designedControls_data();
    void designedControls();
    void windowFrameAndMenuBar();
    void textAreasScrollOnlyVertically();
    void tabOrderFollowsTabIndexes();
    void platformCodeSetsButtonHeights_data();
    void platformCodeSetsButtonHeights();

    void openFillsFieldsFromSettings_data();
    void openFillsFieldsFromSettings();

    void saveWritesFieldsAndFlag_data();
    void saveWritesFieldsAndFlag();
    void saveWithEmptyRelayFieldChangesNothing_data();
    void saveWithEmptyRelayFieldChangesNothing();
    void cancelAndCloseButtonSaveNothing_data();
    void cancelAndCloseButtonSaveNothing();
    void multiLineSignatureRoundTrips_data();
    void multiLineSignatureRoundTrips();
    void failedSaveKeepsWindowOpenWithLastResortMessage();
    void severalWindowsLastSaveWins();

    void selectPutsFolderURLIntoField();
    void cancelledSelectLeavesField();

    void limitsHold_data();
    void limitsHold();
    void relayFieldTypingPerProgram();
    void userTextIsStoredAsGiven_data();
    void userTextIsStoredAsGiven();
    void aChosenFolderIsKeptWhole();
    void undoAndRedoKeepAChosenFolderWhole_data();
    void undoAndRedoKeepAChosenFolderWhole();

    void ownMenuItemsDisabledWhileInFront();

    void screenshot();

private:
    // Writes the general settings file and loads it, so the values in force match the file before
    // any window opens.
    void loadSettings(const QString& from, const QString& relayPath, const QString& update);
    QString openWithALongChosenFolder(QPointer<wGeneralSettings>& window, const QString& base);
    // Reset at the start of every test in init.
    TestEnvironment m_env;
};

// Runs before every test. The constants set here name the settings file that prefsPath and
// loadSettings use.
void TestSettingsWindow::init()
{
    m_env.reset();
    setProgramProfile(testedProfile());
    mCodebaseStd::SetPlatformVariable();
    mProgramInfo::SetConstants();
    // Text that one test copied or cut must not be pasted in the next.
    QApplication::clipboard()->clear();
}

void TestSettingsWindow::cleanup()
{
    // A test may have put a plain file where the settings folder belongs.
    if (QFileInfo(m_env.settingsFolder()).isFile())
        QFile::remove(m_env.settingsFolder());
    // Settings windows delete themselves on close; sending the DeferredDelete events carries that
    // out before the checks below.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closed Settings windows are released, not merely hidden.
    QVERIFY(topLevelWindows<wGeneralSettings>().isEmpty());
    // Every answer queued for a dialog was used; one left over means a box that was expected never
    // came.
    QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
    // No modal dialog, such as the folder dialog, may stay open.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSettingsWindow::loadSettings(const QString& from, const QString& relayPath,
                                      const QString& update)
{
    m_env.writeGeneralSettings(mProgramInfo::pGeneralSettingsFileName, from, relayPath, update);
    mGeneralSettings::LoadPrefs();
}

// Loads old settings, opens a Settings window and chooses there with Select a folder under base
// whose file URL path is well past the relay field's limit. The folder, or empty.
QString TestSettingsWindow::openWithALongChosenFolder(QPointer<wGeneralSettings>& window,
                                                      const QString& base) {
    // The old values give Save a path other than the chosen folder to replace.
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    const QString folder = makeLongNamedFolder(base);
    // The window is kept in the caller's QPointer, so the caller can see when Save has deleted it.
    window = new wGeneralSettings;
    // Either failure returns an empty string, which the callers check with QVERIFY.
    if (folder.isEmpty() || !activate(window))
        return {};
    // The driver answers the folder dialog that Select opens with folder; allHandled is false if
    // the dialog never came or did not take the answer.
    ModalDriver driver;
    driver.thenChooseFile(folder);
    QTest::mouseClick(window->pbSelect(), Qt::LeftButton);
    return driver.allHandled() ? folder : QString();
}

// Select's top is 87 in Quindle and 86 in Pelorin. The two text areas get a null caption, which
// means their text is not checked.
void TestSettingsWindow::designedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    const int selectTop = TestingQuindle ? 87 : 86;
    QTest::newRow("stt1") << "stt1" << QRect(20, 27, 100, 20) << "SMS Signature";
    QTest::newRow("edtSignature") << "edtSignature" << QRect(132, 26, 370, 49) << QString();
    QTest::newRow("edtPath") << "edtPath" << QRect(132, 86, 370, 49) << QString();
    QTest::newRow("btnSave") << "btnSave" << QRect(422, 147, 80, 20) << "Save";
    QTest::newRow("btnCancel") << "btnCancel" << QRect(330, 147, 80, 20) << "Cancel";
    QTest::newRow("chkUpdateStartup")
        << "chkUpdateStartup" << QRect(18, 147, 211, 20) << "Check for Updates at Startup";
    QTest::newRow("pbSelect") << "pbSelect" << QRect(20, selectTop, 80, 20) << "Select";
}

// Looks the control up in content(), the designed area below the menu bar, so the geometry is
// relative to that area and not to the window.
void TestSettingsWindow::designedControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    auto* window = new wGeneralSettings;
    QVERIFY(window->isVisible());
    auto* control = window->content()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());
    QVERIFY(!control->font().bold());
    // isNull, not isEmpty: only the null caption skips the check, so a row with "" would still
    // compare.
    if (!caption.isNull())
        QCOMPARE(control->property("text").toString(), caption);
    // No button may be the default or auto-default button.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

// WA_DeleteOnClose is what lets cleanup find no Settings window left after closing them all.
void TestSettingsWindow::windowFrameAndMenuBar()
{
    auto* window = new wGeneralSettings;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The one menu bar sits above the designed area, which keeps its size.
    QMenuBar* bar = window->menuBar();
    QVERIFY(bar->isVisible());
    // The bar holds the shared MenuBar1 menus themselves, the same QMenu objects in the same
    // order.
    QCOMPARE(bar->actions().size(), MenuBar1::instance().menus().size());
    for (int i = 0; i < bar->actions().size(); ++i)
        QCOMPARE(bar->actions().at(i)->menu(), MenuBar1::instance().menus().at(i));
    QCOMPARE(window->content()->size(), QSize(522, 187));
    // A QRect's bottom is its last row (top + height - 1), so + 1 is the first row below the bar.
    QCOMPARE(window->content()->geometry().top(), bar->geometry().bottom() + 1);
    QCOMPARE(window->size(), QSize(522, bar->height() + 187));

    // Not resizable.
    const QSize fixed = window->size();
    QCOMPARE(window->minimumSize(), fixed);
    QCOMPARE(window->maximumSize(), fixed);
    // The minimum and maximum size equal the current size, so Qt clamps the resize back to it.
    window->resize(800, 600);
    QCOMPARE(window->size(), fixed);
    QCOMPARE(window->content()->size(), QSize(522, 187));
}

// Both text areas always show a vertical scroll bar, never a horizontal one, and wrap at the
// widget's width.
void TestSettingsWindow::textAreasScrollOnlyVertically()
{
    auto* window = new wGeneralSettings;
    for (TextArea* field : {window->edtSignature(), window->edtPath()}) {
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(field->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(field->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    // A long unbroken path wraps instead of scrolling sideways.
    fill(window->edtPath(), repeated(QStringLiteral("folder/"), 300));
    QVERIFY(window->edtPath()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(window->edtPath()->horizontalScrollBar()->maximum(), 0);
}

// From the signature field, Tab visits the path field, Save, Cancel, the box, Select and then the
// signature field again.
void TestSettingsWindow::tabOrderFollowsTabIndexes()
{
    auto* window = new wGeneralSettings;
    QVERIFY(activate(window));
    window->edtSignature()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->edtSignature());

    // Tab leaves the text areas instead of typing a tab into them.
    const QList<QWidget*> expected{window->edtPath(), window->btnSave(), window->btnCancel(),
                                   window->chkUpdateStartup(), window->pbSelect(),
                                   window->edtSignature()};
    for (QWidget* next : expected) {
        // The key goes to whatever has focus now, so each step follows the real focus chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Both fields stay empty, which shows the Tabs moved focus and typed nothing.
    QVERIFY(window->edtSignature()->Text().isEmpty());
    QVERIFY(window->edtPath()->Text().isEmpty());
}

// Only "L" makes Save and Cancel 30 pixels high; Select stays 20 for every code, and the designed
// area keeps its size.
void TestSettingsWindow::platformCodeSetsButtonHeights_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("buttonHeight");
    QTest::newRow("M") << "M" << 20;
    QTest::newRow("W") << "W" << 20;
    QTest::newRow("L") << "L" << 30;
    QTest::newRow("empty") << "" << 20;
}

void TestSettingsWindow::platformCodeSetsButtonHeights()
{
    QFETCH(QString, platform);
    QFETCH(int, buttonHeight);
    // Set before the window is built, so its buttons are sized for this code.
    mCodebaseStd::proPlatform = platform;

    auto* window = new wGeneralSettings;
    QCOMPARE(window->btnSave()->geometry(), QRect(422, 147, 80, buttonHeight));
    QCOMPARE(window->btnCancel()->geometry(), QRect(330, 147, 80, buttonHeight));
    QCOMPARE(window->pbSelect()->height(), 20);
    QCOMPARE(window->content()->size(), QSize(522, 187));
}

// Only the exact text "TRUE" ticks the box: "true", "yes" and an empty value all leave it clear. A
// loaded path without a final slash is shown with one, the stored signature "%%Ann%0AExample Ltd"
// opens as two lines, and a 1500-character signature is cut to 100.
void TestSettingsWindow::openFillsFieldsFromSettings_data()
{
    QTest::addColumn<QStringList>("fileLines"); // empty: no settings file
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("relayPath");
    QTest::addColumn<bool>("ticked");

    // The function is called without an object, so it is a static member and a plain function
    // pointer is enough.
    const auto lines = &TestEnvironment::generalSettingsLines;
    QTest::newRow("TRUE ticks the box")
        << lines("Ann Example", "file:///srv/relay/", "TRUE") << "Ann Example"
        << "file:///srv/relay/" << true;
    QTest::newRow("FALSE leaves it clear")
        << lines("Ann", "file:///srv/relay/", "FALSE") << "Ann" << "file:///srv/relay/" << false;
    QTest::newRow("text equality is exact")
        << lines("Ann", "file:///srv/relay/", "true") << "Ann" << "file:///srv/relay/" << false;
    QTest::newRow("other text leaves it clear")
        << lines("Ann", "file:///srv/relay/", "yes") << "Ann" << "file:///srv/relay/" << false;
    QTest::newRow("empty value leaves it clear")
        << lines("", "file:///srv/relay/", "") << "" << "file:///srv/relay/" << false;
    QTest::newRow("path as loaded, with its slash")
        << lines("Ann", "file:///srv/relay", "TRUE") << "Ann" << "file:///srv/relay/" << true;
    QTest::newRow("signature with a line break")
        << lines("%%Ann%0AExample Ltd", "file:///srv/relay/", "FALSE") << "Ann\nExample Ltd"
        << "file:///srv/relay/" << false;
    // With no file, the fields are empty and the box is clear.
    QTest::newRow("no settings file") << QStringList() << "" << "" << false;
    QTest::newRow("overlong signature is cut to its limit")
        << lines(repeated("0123456789", 150), "file:///srv/relay/", "TRUE")
        << repeated("0123456789", 100) << "file:///srv/relay/" << true;
}

void TestSettingsWindow::openFillsFieldsFromSettings()
{
    QFETCH(QStringList, fileLines);
    QFETCH(QString, signature);
    QFETCH(QString, relayPath);
    QFETCH(bool, ticked);

    // The file is written only for rows that have lines; LoadPrefs runs either way, so the "no
    // settings file" row loads from a folder that init's reset left without that file.
    if (!fileLines.isEmpty())
        m_env.writeSettingsFile(mProgramInfo::pGeneralSettingsFileName, fileLines);
    mGeneralSettings::LoadPrefs();

    auto* window = new wGeneralSettings;
    QCOMPARE(window->edtSignature()->Text(), signature);
    QCOMPARE(window->edtPath()->Text(), relayPath);
    QCOMPARE(window->chkUpdateStartup()->isChecked(), ticked);
    // Opening saves nothing.
    QCOMPARE(QFile::exists(prefsPath(m_env)), !fileLines.isEmpty());
}

void TestSettingsWindow::saveWritesFieldsAndFlag_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("relayPath");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("flag");
    // The relay folder in force after Save: as loading the saved file will give it.
    QTest::addColumn<QString>("inForce");

    QTest::newRow("ticked box") << "Ann Example" << "file:///srv/relay/" << true << "TRUE"
                                << "file:///srv/relay/";
    QTest::newRow("clear box") << "Ann Example" << "file:///srv/relay/" << false << "FALSE"
                               << "file:///srv/relay/";
    QTest::newRow("one-character path") << "Ann" << "x" << true << "TRUE" << "x/";
    QTest::newRow("path kept without a final slash")
        << "Ann" << "file:///srv/relay" << false << "FALSE" << "file:///srv/relay/";
    QTest::newRow("final backslash") << "Ann" << "C:\\relay\\" << false << "FALSE"
                                     << "C:\\relay\\";
    QTest::newRow("nothing trimmed") << "  Ann  " << " file:///srv/relay/ " << true << "TRUE"
                                     << " file:///srv/relay/ /";
    QTest::newRow("empty signature") << "" << "file:///srv/relay/" << false << "FALSE"
                                     << "file:///srv/relay/";
    QTest::newRow("characters beyond ASCII")
        << QStringLiteral("Grüße \U0001F600") << QStringLiteral("file:///srv/r%C3%A9lais/") << true
        << "TRUE" << QStringLiteral("file:///srv/r%C3%A9lais/");
}

// Fills both fields, sets the box and presses Save. It then checks the file's bytes, the three
// values in force, that the window closed and was deleted, and that no box came; loading again
// must give the same path in force.
void TestSettingsWindow::saveWritesFieldsAndFlag()
{
    QFETCH(QString, signature);
    QFETCH(QString, relayPath);
    QFETCH(bool, ticked);
    QFETCH(QString, flag);
    QFETCH(QString, inForce);

    // The box starts the other way round, so the click is what decides.
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"),
                 ticked ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
    QPointer<wGeneralSettings> window = new wGeneralSettings;
    fill(window->edtSignature(), signature);
    fill(window->edtPath(), relayPath);
    setTicked(window->chkUpdateStartup(), ticked);

    QTest::mouseClick(window->btnSave(), Qt::LeftButton);

    // The file holds the field's text unchanged, without the added final slash.
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes(signature, relayPath, flag));
    QCOMPARE(mGeneralSettings::pFrom, signature);
    QCOMPARE(mGeneralSettings::pRelayPath, inForce);
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, flag);
    // The window may already be deleted here, so either a null pointer or a hidden window passes.
    QVERIFY(!window || !window->isVisible());
    QTRY_VERIFY(window.isNull());
    QVERIFY(framework::DialogRecorder::shown().empty());
    // The next start loads the same folder.
    mGeneralSettings::LoadPrefs();
    QCOMPARE(mGeneralSettings::pRelayPath, inForce);
}

void TestSettingsWindow::saveWithEmptyRelayFieldChangesNothing_data()
{
    QTest::addColumn<bool>("clearedByUser");
    QTest::newRow("field cleared by the user") << true;
    QTest::newRow("no folder chosen yet") << false;
}

// With an empty relay field, Save closes the window without writing, leaves every value in force
// as it was, and shows no box. This holds both for a path the user deleted and for one never set,
// where no settings file exists before or after.
void TestSettingsWindow::saveWithEmptyRelayFieldChangesNothing()
{
    QFETCH(bool, clearedByUser);
    if (clearedByUser && TestingQuindle)
        QSKIP("Quindle's relay field cannot be edited");

    QByteArray before;
    if (clearedByUser) {
        loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"),
                     QStringLiteral("FALSE"));
        before = readBytes(prefsPath(m_env));
    }
    // The values in force before the window opens: the loaded ones, or whatever is in force when
    // nothing was loaded.
    const QString from = mGeneralSettings::pFrom;
    const QString relay = mGeneralSettings::pRelayPath;
    const QString update = mGeneralSettings::pUpdateAtStartup;

    QPointer<wGeneralSettings> window = new wGeneralSettings;
    QVERIFY(activate(window));
    fill(window->edtSignature(), QStringLiteral("New signature"));
    setTicked(window->chkUpdateStartup(), true);
    if (clearedByUser) {
        // Cleared with the keyboard, as a user would, so the field's own editing runs rather than
        // setText.
        window->edtPath()->setFocus();
        window->edtPath()->selectAll();
        QTest::keyClick(window->edtPath(), Qt::Key_Delete);
    }
    QVERIFY(window->edtPath()->Text().isEmpty());

    QTest::mouseClick(window->btnSave(), Qt::LeftButton);

    QTRY_VERIFY(window.isNull());
    // A file exists afterwards only when one was loaded before.
    QCOMPARE(QFile::exists(prefsPath(m_env)), clearedByUser);
    QCOMPARE(readBytes(prefsPath(m_env)), before);
    QCOMPARE(mGeneralSettings::pFrom, from);
    QCOMPARE(mGeneralSettings::pRelayPath, relay);
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, update);
    QVERIFY(framework::DialogRecorder::shown().empty());
}

void TestSettingsWindow::cancelAndCloseButtonSaveNothing_data()
{
    QTest::addColumn<bool>("useCancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("close button") << false;
}

// Cancel and the window's close button both delete the window and leave the file and the values in
// force as loaded, although both fields were changed and the box was ticked.
void TestSettingsWindow::cancelAndCloseButtonSaveNothing()
{
    QFETCH(bool, useCancel);
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    const QByteArray before = readBytes(prefsPath(m_env));

    QPointer<wGeneralSettings> window = new wGeneralSettings;
    fill(window->edtSignature(), QStringLiteral("New"));
    fill(window->edtPath(), QStringLiteral("file:///new/"));
    setTicked(window->chkUpdateStartup(), true);

    if (useCancel)
        QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
    else
        QVERIFY(window->close());

    QTRY_VERIFY(window.isNull());
    QCOMPARE(readBytes(prefsPath(m_env)), before);
    QCOMPARE(mGeneralSettings::pFrom, QStringLiteral("Old"));
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///old/"));
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, QStringLiteral("FALSE"));
}

void TestSettingsWindow::multiLineSignatureRoundTrips_data() {
    // The same five line-break keys used elsewhere: Return, keypad Enter, and three with Shift.
    lineBreakKeyRows();
}

// Each key that breaks a line gives the same line break; Shift adds no U+2028.
void TestSettingsWindow::multiLineSignatureRoundTrips()
{
    QPointer<wGeneralSettings> window = new wGeneralSettings;
    QVERIFY(activate(window));
    window->edtSignature()->setFocus();
    typeThreeLines(window->edtSignature());
    const QString typed = QStringLiteral("ab\ncd\nef");
    QCOMPARE(window->edtSignature()->Text(), typed);
    fill(window->edtPath(), QStringLiteral("file:///srv/relay/"));
    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());

    // Still exactly three lines in the file, each one key's line.
    const QList<QByteArray> lines = readBytes(prefsPath(m_env)).split('\n');
    // Splitting three "\n"-ended lines gives four pieces, the last one empty, so the signature's
    // line breaks cannot have been written as raw "\n".
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("<pFrom>"));
    QVERIFY(lines[0].endsWith("</pFrom>"));
    QCOMPARE(lines[1], QByteArray("<pRelayPath>file:///srv/relay/</pRelayPath>"));
    QCOMPARE(lines[2], QByteArray("<pUpdateAtStartup>FALSE</pUpdateAtStartup>"));
    QVERIFY(lines[3].isEmpty());

    // The next start reads the signature back, line break included, and shows it so.
    mGeneralSettings::pFrom.clear();
    mGeneralSettings::LoadPrefs();
    QCOMPARE(mGeneralSettings::pFrom, typed);
    auto* again = new wGeneralSettings;
    QCOMPARE(again->edtSignature()->Text(), typed);
    // Three blocks means real paragraph breaks, not U+2028 characters inside one block.
    QCOMPARE(again->edtSignature()->document()->blockCount(), 3);
}

// A save that cannot create its file shows the unhandled-error message, keeps the window open, and
// still puts the new values in force. Once the blocking file is gone, Save writes the file and
// closes the window.
void TestSettingsWindow::failedSaveKeepsWindowOpenWithLastResortMessage()
{
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    // A plain file where the settings folder belongs: no settings file can be created.
    // (Tests run as root, so taking away write permission would not stop the save.)
    QVERIFY(QDir(m_env.settingsFolder()).removeRecursively());
    {
        // Scoped, so the file is closed before the window opens.
        QFile blocker(m_env.settingsFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }

    QPointer<wGeneralSettings> window = new wGeneralSettings;
    fill(window->edtSignature(), QStringLiteral("New"));
    fill(window->edtPath(), QStringLiteral("file:///new/"));
    setTicked(window->chkUpdateStartup(), true);

    ModalDriver driver;
    // The driver answers the one message box by pressing its button.
    driver.thenPress();
    // The handler runs from the event loop, as a click's would, so its error travels the real
    // way to the application object. (Not through a click: Qt's widget library is built without
    // exception support, so the click's own bookkeeping there is left behind as a leak.)
    QMetaObject::invokeMethod(window, &wGeneralSettings::btnSave_Action, Qt::QueuedConnection);
    QVERIFY(driver.waitUntilDone());

    // Exactly one box came, carrying the application object's text for an unhandled error.
    QCOMPARE(driver.seen(),
             QStringList{QStringLiteral("ERROR:  An Unhandled Exception Occurred ...|")});
    // A short wait, so that a close queued by the failed save would have run before the window is
    // checked.
    QTest::qWait(50);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // Nothing replaced the blocking file with a folder.
    QVERIFY(QFileInfo(m_env.settingsFolder()).isFile());
    // The new values are in force for the rest of the run, though not on disk.
    QCOMPARE(mGeneralSettings::pFrom, QStringLiteral("New"));
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///new/"));
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, QStringLiteral("TRUE"));

    // Once the folder can be made, Save again succeeds and closes the window.
    QVERIFY(QFile::remove(m_env.settingsFolder()));
    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("New", "file:///new/", "TRUE"));
}

// Two Settings windows may be open at once, and each Save writes its own window's values, so the
// last Save wins. The second window's box is still clear from the loaded "FALSE", so its Save
// writes "FALSE".
void TestSettingsWindow::severalWindowsLastSaveWins()
{
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    QPointer<wGeneralSettings> first = new wGeneralSettings;
    QPointer<wGeneralSettings> second = new wGeneralSettings;
    QVERIFY(first != second);
    QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 2);

    fill(first->edtSignature(), QStringLiteral("From first"));
    fill(first->edtPath(), QStringLiteral("file:///first/"));
    setTicked(first->chkUpdateStartup(), true);
    fill(second->edtSignature(), QStringLiteral("From second"));
    fill(second->edtPath(), QStringLiteral("file:///second/"));

    QTest::mouseClick(second->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("From second", "file:///second/", "FALSE"));

    // An open window keeps the values it was given; a new one shows the saved ones.
    QCOMPARE(first->edtSignature()->Text(), QStringLiteral("From first"));
    auto* third = new wGeneralSettings;
    QCOMPARE(third->edtSignature()->Text(), QStringLiteral("From second"));
    QCOMPARE(third->edtPath()->Text(), QStringLiteral("file:///second/"));
    // The second window is gone, so the first and third are the two visible ones.
    QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 2);

    QTest::mouseClick(first->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    // The first window's ticked box is what writes "TRUE".
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("From first", "file:///first/", "TRUE"));
    QCOMPARE(mGeneralSettings::pFrom, QStringLiteral("From first"));
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///first/"));
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, QStringLiteral("TRUE"));
}

// The folder name holds a space, so the field's URL must be percent-encoded: "relay folder"
// becomes "relay%20folder", followed by a final "/".
void TestSettingsWindow::selectPutsFolderURLIntoField()
{
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    const QByteArray before = readBytes(prefsPath(m_env));
    QTemporaryDir temporary;
    const QString folder = temporary.filePath(QStringLiteral("relay folder"));
    QVERIFY(QDir().mkpath(folder));

    auto* window = new wGeneralSettings;
    ModalDriver driver;
    driver.thenChooseFile(folder);
    QTest::mouseClick(window->pbSelect(), Qt::LeftButton);
    QVERIFY(driver.allHandled());

    const QString url = window->edtPath()->Text();
    QCOMPARE(url, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + u'/');
    QVERIFY(url.startsWith(u"file:///"));
    QVERIFY(url.endsWith(u'/'));
    // The message file writers can turn the stored form back into the folder.
    const auto item = framework::GetFolderItem(url, framework::FolderItemKind::URLPath);
    QVERIFY(item);
    // Canonical paths are compared, so a link in the temporary folder's path cannot make the same
    // folder look different.
    QCOMPARE(QFileInfo(item->path()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    QVERIFY(item->isFolder());

    // Select saves nothing.
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///old/"));
    QCOMPARE(readBytes(prefsPath(m_env)), before);
}

// A cancelled folder dialog leaves both the field and the path in force as loaded.
void TestSettingsWindow::cancelledSelectLeavesField()
{
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    auto* window = new wGeneralSettings;
    ModalDriver driver;
    driver.thenCancel();
    QTest::mouseClick(window->pbSelect(), Qt::LeftButton);
    QVERIFY(driver.allHandled());
    QCOMPARE(window->edtPath()->Text(), QStringLiteral("file:///old/"));
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///old/"));
}

// Rows per field with its limit: 100 characters for the signature, and 1000 for the path (Pelorin
// only). Input 15 characters past the limit is cut to the limit by typing, by pasting and by the
// Edit menu's Paste. A paste into a field n - 3 long keeps only "abc" of "abcde". n - 1 x's and
// two emoji (two UTF-16 units each) keep one emoji, since the limit counts characters. "ab\ncd" is
// five characters, so n - 5 digits still fit after it, and typing into a full field adds nothing.
void TestSettingsWindow::limitsHold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how"); // "type", "paste", "menu"
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString digits = QStringLiteral("0123456789");
    const QString smile = QStringLiteral("\U0001F600");
    struct Field {
        const char* name;
        int limit;
    };
    QList<Field> fields{{"edtSignature", 100}};
    // Quindle's relay field takes no typing or pasting at all (relayFieldTypingPerProgram).
    if (!TestingQuindle)
        fields.append({"edtPath", 1000});
    for (const Field& f : fields) {
        const int n = f.limit;
        for (const char* how : {"type", "paste", "menu"}) {
            // Row names such as "edtSignature type past the limit".
            QTest::addRow("%s %s past the limit", f.name, how)
                << f.name << how << QString() << repeated(digits, n + 15) << repeated(digits, n);
        }
        QTest::addRow("%s paste into a nearly full field", f.name)
            << f.name << "paste" << repeated(digits, n - 3) << QStringLiteral("abcde")
            << repeated(digits, n - 3) + QStringLiteral("abc");
        QTest::addRow("%s paste counts characters, not UTF-16 units", f.name)
            << f.name << "paste" << QString()
            << repeated(QStringLiteral("x"), n - 1) + smile + smile
            << repeated(QStringLiteral("x"), n - 1) + smile;
        QTest::addRow("%s a line break counts as one character", f.name)
            << f.name << "paste" << QString() << QStringLiteral("ab\ncd") + repeated(digits, n)
            << QStringLiteral("ab\ncd") + repeated(digits, n - 5);
        QTest::addRow("%s typing into a full field", f.name)
            << f.name << "type" << repeated(digits, n) << QStringLiteral("xyz")
            << repeated(digits, n);
    }
}

// Puts the starting text in, moves the cursor to its end, adds the input in the row's way and
// checks what the limit kept. One Undo must give back the starting text and one Redo the kept
// text.
void TestSettingsWindow::limitsHold()
{
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Any warning during this test fails it, apart from the offscreen platform's notes.
    QTest::failOnWarning(anyWarningButThePlatformsNotes());

    auto* window = new wGeneralSettings;
    QVERIFY(activate(window));
    auto* area = window->content()->findChild<TextArea*>(field);
    QVERIFY(area);
    fill(area, before);
    area->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), area);
    // The cursor goes to the end, so the input is added after the starting text, as the expected
    // values assume.
    area->moveCursor(QTextCursor::End);

    if (how == u"type") {
        QTest::keyClicks(area, input);
    } else {
        QApplication::clipboard()->setText(input);
        if (how == u"paste")
            area->paste();
        else
            MenuBar1::instance().dispatch(QStringLiteral("EditPaste"));
    }
    // Menu rows undo through the Edit menu and the other rows with Ctrl+Z; Redo is always
    // Ctrl+Shift+Z.
    QCOMPARE(area->Text(), expected);

    // One Undo gives back the text before, cut and all; Redo the text the limit left.
    if (how == u"menu")
        MenuBar1::instance().dispatch(QStringLiteral("EditUndo"));
    else
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(area->Text(), before);
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(area->Text(), expected);
}

void TestSettingsWindow::relayFieldTypingPerProgram()
{
    loadSettings(QStringLiteral("Old"), QStringLiteral("file:///old/"), QStringLiteral("FALSE"));
    auto* window = new wGeneralSettings;
    QVERIFY(activate(window));
    TextArea* path = window->edtPath();
    QCOMPARE(path->isReadOnly(), TestingQuindle);
    QVERIFY(!window->edtSignature()->isReadOnly());
    path->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), path);
    path->moveCursor(QTextCursor::End);

    QTest::keyClicks(path, QStringLiteral("relay"));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    path->paste();
    MenuBar1::instance().dispatch(QStringLiteral("EditPaste"));
    if (TestingQuindle) {
        path->selectAll();
        QTest::keyClick(path, Qt::Key_Delete);
        MenuBar1::instance().dispatch(QStringLiteral("EditClear"));
        // Only Select changes Quindle's relay folder.
        QCOMPARE(path->Text(), QStringLiteral("file:///old/"));
    } else {
        QCOMPARE(path->Text(), QStringLiteral("file:///old/relaypastedpasted"));
    }
}

void TestSettingsWindow::userTextIsStoredAsGiven_data() {
    QTest::addColumn<QString>("field");
    // "type", "paste", or "cut and paste back" (typed, then cut and pasted with the Edit menu)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored"); // the value's bytes in the settings file

    // A no-break space and U+2028 in a signature, and the UTF-8 bytes that the file must hold for
    // it.
    const QString signature = QStringLiteral("Ann\u00A0Example\u2028Example\u00A0Ltd");
    const QByteArray signatureBytes = "Ann\xC2\xA0"
                                      "Example\xE2\x80\xA8"
                                      "Example\xC2\xA0Ltd";
    QList<const char*> fields{"edtSignature"};
    if (!TestingQuindle) // Quindle's relay field takes no typing or pasting
        fields << "edtPath";
    for (const char* field : fields) {
        const bool path = qstrcmp(field, "edtPath") == 0;
        const QString text = path ? QStringLiteral("/srv/relay\u00A0one\u2028two/") : signature;
        const QByteArray bytes =
            path ? QByteArray("/srv/relay\xC2\xA0one\xE2\x80\xA8two/") : signatureBytes;
        // Each field is tried typed, pasted, and typed then cut and pasted back through the Edit
        // menu.
        for (const char* how : {"type", "paste", "cut and paste back"})
            QTest::addRow("%s %s", field, how) << field << how << text << bytes;
    }
}

// A no-break space and U+2028 reach the settings file as the user gave them, and come back.
void TestSettingsWindow::userTextIsStoredAsGiven() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);

    QPointer<wGeneralSettings> window = new wGeneralSettings;
    QVERIFY(activate(window));
    auto* area = window->content()->findChild<TextArea*>(field);
    QVERIFY(area);
    // A signature row fills the relay field, since Save with an empty relay field writes nothing
    // (saveWithEmptyRelayFieldChangesNothing).
    if (area != window->edtPath())
        fill(window->edtPath(), QStringLiteral("file:///srv/relay/"));
    area->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), area);
    if (how == u"paste") {
        QApplication::clipboard()->setText(text);
        area->paste();
    } else {
        // typeCharacters sends characters from U+0100 upward as key presses of their own, so
        // U+2028 arrives rather than being dropped; the "cut and paste back" rows type their text
        // this way too.
        typeCharacters(area, text);
    }
    if (how == u"cut and paste back") {
        area->selectAll();
        // Cut must empty the field and put the whole text on the clipboard, and Paste must put it
        // back unchanged.
        MenuBar1::instance().dispatch(QStringLiteral("EditCut"));
        QCOMPARE(area->Text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), text);
        MenuBar1::instance().dispatch(QStringLiteral("EditPaste"));
    }
    QCOMPARE(area->Text(), text);
    QCOMPARE(area->document()->blockCount(), 1); // U+2028 is no new line here

    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    const QByteArray file = readBytes(prefsPath(m_env));
    const bool path = field == u"edtPath";
    const QByteArray tag = path ? "pRelayPath" : "pFrom";
    // The signature is on the first line and the path on the second; value() gives an empty array
    // for a missing line, so the comparison fails instead of reading past the end.
    QCOMPARE(file.split('\n').value(path ? 1 : 0),
             QByteArray('<' + tag + '>' + stored + "</" + tag + '>'));

    // Read back at the next start, and shown so.
    mGeneralSettings::LoadPrefs();
    QCOMPARE(path ? mGeneralSettings::pRelayPath : mGeneralSettings::pFrom, text);
    auto* again = new wGeneralSettings;
    QCOMPARE((path ? again->edtPath() : again->edtSignature())->Text(), text);
}

// A folder whose file URL path is longer than the relay field's limit is stored whole by Save,
// also when a later Settings window is saved again; the limit holds only for typing.
void TestSettingsWindow::aChosenFolderIsKeptWhole() {
    // The chosen folder's URL is well past the relay field's limit of 1000. Save stores it whole,
    // reloading shows it whole, and a later Save of a new signature keeps it.
    QTemporaryDir temporary;
    QPointer<wGeneralSettings> window;
    const QString folder = openWithALongChosenFolder(window, temporary.path());
    QVERIFY(!folder.isEmpty());
    const QString url = folderUrl(folder);
    // makeLongNamedFolder gives a URL over 1400 characters, so the check leaves a wide margin
    // above the limit.
    QVERIFY(url.size() > 1400);
    QCOMPARE(window->edtPath()->Text(), url);
    if (!TestingQuindle) {
        // Typing adds nothing to a field beyond its limit; deleting still works.
        QVERIFY(activate(window));
        window->edtPath()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window->edtPath());
        window->edtPath()->moveCursor(QTextCursor::End);
        // A field already over its limit takes no typed character.
        QTest::keyClicks(window->edtPath(), QStringLiteral("x"));
        QCOMPARE(window->edtPath()->Text(), url);
        QTest::keyClick(window->edtPath(), Qt::Key_Backspace);
        QCOMPARE(window->edtPath()->Text(), url.chopped(1));
        QTest::keyClicks(window->edtPath(), QStringLiteral("/"));
        // After one Backspace the field is still far past 1000 characters, so the "/" is refused
        // as well.
        QCOMPARE(window->edtPath()->Text(), url.chopped(1));
        // Puts the whole URL back before Save.
        window->edtPath()->setWholeText(url);
    }
    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(mGeneralSettings::pRelayPath, url);
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("Old", url, "FALSE"));
    // The stored path still names the folder.
    const auto item =
        framework::GetFolderItem(url + QStringLiteral("1.Xml"), framework::FolderItemKind::URLPath);
    QVERIFY(item);
    QCOMPARE(QFileInfo(item->path()).absolutePath(), folder);

    // Opened again at the next start, the window shows the whole path, and saving a new
    // signature keeps it.
    mGeneralSettings::LoadPrefs();
    window = new wGeneralSettings;
    QCOMPARE(window->edtPath()->Text(), url);
    fill(window->edtSignature(), QStringLiteral("New"));
    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("New", url, "FALSE"));
}

// Three edits, each undone either with Ctrl+Z or through the Edit menu: six rows.
void TestSettingsWindow::undoAndRedoKeepAChosenFolderWhole_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("menu"); // Undo from the Edit menu, not with Ctrl+Z
    for (const char* edit : {"Backspace", "Select All, Delete", "Select All, typing"}) {
        QTest::addRow("%s, Ctrl+Z", edit) << edit << false;
        QTest::addRow("%s, Edit menu Undo", edit) << edit << true;
    }
}

// An edit in a field that holds a chosen path past its limit: Undo gives the path back whole,
// Redo the text after the edit, and Save stores the path that names the folder.
void TestSettingsWindow::undoAndRedoKeepAChosenFolderWhole() {
    // Skipped before fetching, since Quindle's field cannot be edited at all.
    if (TestingQuindle)
        QSKIP("Quindle's relay field takes no editing (relayFieldTypingPerProgram)");
    QFETCH(QString, edit);
    QFETCH(bool, menu);
    QTest::failOnWarning(anyWarningButThePlatformsNotes());
    QTemporaryDir temporary;
    QPointer<wGeneralSettings> window;
    const QString folder = openWithALongChosenFolder(window, temporary.path());
    QVERIFY(!folder.isEmpty());
    const QString url = folderUrl(folder);
    QVERIFY(activate(window));
    TextArea* path = window->edtPath();
    QCOMPARE(path->Text(), url);
    path->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), path);
    path->moveCursor(QTextCursor::End);

    // Stays empty for "Select All, Delete".
    QString after;
    if (edit == u"Backspace") {
        QTest::keyClick(path, Qt::Key_Backspace);
        after = url.chopped(1);
    } else {
        // Ctrl+A selects the whole path.
        QTest::keyClick(path, Qt::Key_A, Qt::ControlModifier);
        if (edit == u"Select All, Delete") {
            QTest::keyClick(path, Qt::Key_Delete);
        } else {
            QTest::keyClicks(path, QStringLiteral("x"));
            after = QStringLiteral("x");
        }
    }
    QCOMPARE(path->Text(), after);
    const auto undo = [&] {
        if (menu)
            MenuBar1::instance().dispatch(QStringLiteral("EditUndo"));
        else
            QTest::keyClick(path, Qt::Key_Z, Qt::ControlModifier);
    };
    // Undo must restore the whole path although it is past the limit; Redo gives the edited text,
    // and a second Undo the whole path again, which Save then stores.
    undo();
    QCOMPARE(path->Text(), url);
    QTest::keyClick(path, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(path->Text(), after);
    undo();
    QCOMPARE(path->Text(), url);

    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(mGeneralSettings::pRelayPath, url);
    QCOMPARE(readBytes(prefsPath(m_env)), settingsBytes("Old", url, "FALSE"));
}

void TestSettingsWindow::ownMenuItemsDisabledWhileInFront()
{
    MenuBar1& bar = MenuBar1::instance();
    const QStringList frameworkItems{
        QStringLiteral("FileQuit"),  QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
        QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"), QStringLiteral("EditClear"),
        QStringLiteral("EditSelectAll")};
    // Every item that only a window's handler serves (in Quindle also the Import items).
    QStringList programItems;
    for (QMenu* menu : bar.menus())
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu() &&
                !frameworkItems.contains(action->objectName()))
                programItems << action->objectName();
    for (const char* name : {"FileEditSettings", "HelpAbout", "FileCheckforUpdates"})
        QVERIFY(programItems.contains(QString::fromLatin1(name)));
    // Stands in for a main window: it handles the program's own items.
    QMainWindow handling;
    bar.installOn(&handling);
    int handled = 0;
    for (const QString& name : programItems)
        bar.AddMenuHandler(&handling, name, [&handled] {
            ++handled;
            return true;
        });
    handling.show();
    QVERIFY(activate(&handling));
    // Enabled states are worked out again for the window now active.
    bar.updateEnabled();
    for (const QString& name : programItems)
        QVERIFY2(bar.item(name)->isEnabled(), qPrintable(name));

    auto* window = new wGeneralSettings;
    QVERIFY(activate(window));
    for (const QString& name : programItems) {
        // The Settings window has no handler of its own for any of these items.
        QVERIFY2(!bar.hasHandler(window, name), qPrintable(name));
        QVERIFY2(!bar.item(name)->isEnabled(), qPrintable(name));
        // Neither the item nor a dispatch by name does anything while Settings is in front.
        bar.item(name)->trigger();
        bar.dispatch(name);
    }
    QCOMPARE(handled, 0);
    // Triggering FileEditSettings with Settings in front did not open a second Settings window.
    QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 1);
    // The framework's own items stay available.
    for (const QString& name : frameworkItems)
        QVERIFY2(bar.item(name)->isEnabled(), qPrintable(name));

    QVERIFY(activate(&handling));
    QVERIFY(bar.item(QStringLiteral("FileEditSettings"))->isEnabled());
    bar.item(QStringLiteral("FileEditSettings"))->trigger();
    QCOMPARE(handled, 1);
}

void TestSettingsWindow::screenshot()
{
    KESTRINE_SKIP_UNLESS_SHOTS_WANTED();
    // Values are loaded first, so the picture shows filled fields and a ticked box.
    loadSettings(QStringLiteral("Ann Example"), QStringLiteral("file:///srv/relay/"),
                 QStringLiteral("TRUE"));
    // The window is made in the call; cleanup closes and deletes it.
    QVERIFY(saveWindowShot(new wGeneralSettings, shotName("settings")));
}

KESTRINE_TEST_MAIN(TestSettingsWindow, TestedApplication, testedProfile())
#include "tst_settingswindow.moc"
