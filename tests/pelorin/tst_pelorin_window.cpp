// Pelorin's main window: its designed layout, opening, activation, the saved position with its
// lower bounds, and the logo.
#include "pelorinfixture.h"

#include "designwidgets.h"
#include "framework/controls.h"
#include "framework/errors.h"
#include "framework/files.h"
#include "menubar1.h"
#include "pelorin.h"
#include "programinfo.h"
#include "settingswindow.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <limits>

using namespace framework;

namespace {

// Closes every Settings window, then runs deferred deletions so that later counts of visible
// Settings windows start from zero.
void closeSettingsWindows()
{
    for (wGeneralSettings* window : topLevelWindows<wGeneralSettings>())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The labels use Verdana when that font is installed. Otherwise they fall back to the
// application's font family, so the expected family depends on the machine.
QString expectedFamily()
{
    return QFontDatabase::hasFamily(QStringLiteral("Verdana")) ? QStringLiteral("Verdana")
                                                               : QApplication::font().family();
}

} // namespace

class TestPelorinWindow : public QObject {
    Q_OBJECT

private:
    PelorinFixture f;
    QRect openedGeometry;
    // These are taken just after opening, before other tests move the window, so
    // openingPlacedTheWindowAsAtFirstStart sees the first-start placement.
    int openedHeight = 0, openedWidth = 0, openedLeft = 0, openedTop = 0;

private Q_SLOTS:
    void initTestCase()
    {
        f.environment.reset();
        // No window-position file: the first start's position.
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), QStringLiteral("FALSE"));
        QVERIFY(f.open());
        openedHeight = f.window->Height();
        openedWidth = f.window->Width();
        openedLeft = f.window->Left();
        openedTop = f.window->Top();
    }

    void cleanup()
    {
        closeSettingsWindows();
        DialogRecorder::clear();
    }

    void theOneMainWindow()
    {
        QCOMPARE(wMain::instance(), f.window);
        QCOMPARE(MainWindowBase::open(), f.window);
        QCOMPARE(f.window->objectName(), QStringLiteral("wMain"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Pelorin"));
        QCOMPARE(topLevelWindows<wMain>().size(), 1);
    }

    // The minimum and maximum sizes are both 552 by 299, so the window is fixed. The content sits
    // directly below the menu bar. The short wait after resize gives the window system time to act
    // on the request, which the window must refuse.
    void aFixedContentAreaBelowTheMenuBar()
    {
        QCOMPARE(f.window->content()->size(), wMain::DesignSize);
        QCOMPARE(f.window->MinWidth(), 552);
        QCOMPARE(f.window->MinHeight(), 299);
        QCOMPARE(f.window->MaxWidth(), 552);
        QCOMPARE(f.window->MaxHeight(), 299);
        QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
        QVERIFY(f.window->menuBar()->isVisible());
        QCOMPARE(f.window->content()->y(), f.window->menuBar()->height());
        // The window refuses another size.
        f.window->resize(800, 600);
        QTest::qWait(20);
        QCOMPARE(f.window->content()->size(), wMain::DesignSize);
        QCOMPARE(f.window->menuBar()->actions().size(), 3);
    }

    // Each rectangle is in the content widget's coordinates, even for controls nested in a rounded
    // rectangle. For example, edtMessage lies inside rr2 but is checked at 125,82. TabIndex is a
    // property carried on each control.
    void controlsAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("windowRect");
        QTest::addColumn<int>("tabIndex");
        QTest::newRow("rr2") << "rr2" << "RoundRectangle" << "content" << QRect(111, 71, 421, 111) << 15;
        QTest::newRow("edtMessage") << "edtMessage" << "framework::TextArea" << "rr2"
                                    << QRect(125, 82, 395, 90) << 0;
        QTest::newRow("rr1") << "rr1" << "RoundRectangle" << "content" << QRect(111, 21, 237, 35) << 14;
        QTest::newRow("edtNumber") << "edtNumber" << "QLineEdit" << "rr1" << QRect(125, 28, 208, 21) << 0;
        QTest::newRow("lblFrom") << "lblFrom" << "QLabel" << "content" << QRect(111, 222, 407, 20) << 6;
        QTest::newRow("lblRelayPath") << "lblRelayPath" << "QLabel" << "content"
                                      << QRect(111, 250, 407, 29) << 7;
        QTest::newRow("lblNumChars") << "lblNumChars" << "QLabel" << "content"
                                     << QRect(111, 194, 407, 20) << 10;
        QTest::newRow("pbSpeak") << "pbSpeak" << "QPushButton" << "content" << QRect(360, 24, 80, 20) << 2;
        QTest::newRow("pbSend") << "pbSend" << "QPushButton" << "content" << QRect(452, 24, 80, 20) << 3;
        QTest::newRow("canAs") << "canAs" << "Canvas" << "content" << QRect(15, 21, 84, 265) << 13;
    }

    void controlsAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, windowRect);
        QFETCH(int, tabIndex);
        auto* control = f.window->content()->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
        QCOMPARE(control->parentWidget()->objectName(), parentName);
        QCOMPARE(QRect(control->mapTo(f.window->content(), QPoint(0, 0)), control->size()),
                 windowRect);
        QCOMPARE(control->property("TabIndex").toInt(), tabIndex);
        QVERIFY(control->isVisible());
    }

    void accessorsReturnTheNamedControls()
    {
        const std::pair<QWidget*, const char*> controls[] = {
            {f.window->rr2(), "rr2"},           {f.window->edtMessage(), "edtMessage"},
            {f.window->rr1(), "rr1"},           {f.window->edtNumber(), "edtNumber"},
            {f.window->lblFrom(), "lblFrom"},   {f.window->lblRelayPath(), "lblRelayPath"},
            {f.window->lblNumChars(), "lblNumChars"}, {f.window->pbSpeak(), "pbSpeak"},
            {f.window->pbSend(), "pbSend"},     {f.window->canAs(), "canAs"}};
        for (const auto& [control, name] : controls)
            QCOMPARE(control, f.window->findChild<QWidget*>(QString::fromLatin1(name)));
        // FileQuit is the shared menu bar's own item, not one held only by this window.
        QCOMPARE(f.window->FileQuit(), MenuBar1::instance().item(QStringLiteral("FileQuit")));
        QCOMPARE(f.window->FileEditSettings()->text(), QStringLiteral("Preferences"));
        QCOMPARE(f.window->FileCheckforUpdates()->text(), QStringLiteral("Check for Updates ..."));
        QCOMPARE(f.window->HelpAbout()->text(), QStringLiteral("About"));
        QVERIFY(f.window->UntitledSeparator0()->isSeparator());
        QVERIFY(f.window->EditMenu()->menu());
    }

    // Each label is checked for family, point size, italic, horizontal alignment and wrapping.
    // Every label is also plain, takes no mouse or keyboard selection and fills its own
    // background.
    void fontsAndLabels()
    {
        const QString family = expectedFamily();
        const struct {
            QLabel* label;
            int points;
            bool italic;
            Qt::Alignment horizontal;
            bool wraps;
        } labels[] = {{f.window->lblFrom(), 12, false, Qt::AlignLeft, false},
                      {f.window->lblRelayPath(), 9, true, Qt::AlignLeft, true},
                      {f.window->lblNumChars(), 10, false, Qt::AlignRight, false}};
        for (const auto& expected : labels) {
            const QFont font = expected.label->font();
            QCOMPARE(font.family(), family);
            QCOMPARE(font.pointSize(), expected.points);
            QCOMPARE(font.italic(), expected.italic);
            QVERIFY(!font.bold() && !font.underline());
            QCOMPARE(expected.label->alignment() & Qt::AlignHorizontal_Mask, expected.horizontal);
            QCOMPARE(expected.label->wordWrap(), expected.wraps);
            QCOMPARE(expected.label->textInteractionFlags(), Qt::NoTextInteraction);
            QVERIFY(expected.label->autoFillBackground());
        }
        // The field and the button keep the application's font rather than the labels' font.
        QCOMPARE(f.window->edtNumber()->font().family(), QApplication::font().family());
        QCOMPARE(f.window->pbSend()->font().family(), QApplication::font().family());
    }

    void fieldsAndButtons()
    {
        QLineEdit* number = f.window->edtNumber();
        QVERIFY(!number->hasFrame());
        QCOMPARE(number->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(number->echoMode(), QLineEdit::Normal);
        QVERIFY(number->validator());
        TextArea* message = f.window->edtMessage();
        // The message takes at most 1000 characters, which is also the largest message the
        // character-count table uses.
        QCOMPARE(message->limitText(), 1000);
        QCOMPARE(message->frameShape(), QFrame::NoFrame);
        QCOMPARE(message->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(message->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(message->tabChangesFocus());
        QVERIFY(!message->isReadOnly());
        for (QWidget* field : {static_cast<QWidget*>(number), static_cast<QWidget*>(message)}) {
            QCOMPARE(field->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
            QCOMPARE(field->palette().color(QPalette::Text), QColor(0x00, 0x00, 0x00));
        }
        QCOMPARE(f.window->pbSpeak()->text(), QStringLiteral("Speak"));
        QCOMPARE(f.window->pbSend()->text(), QStringLiteral("Send"));
        QVERIFY(f.window->pbSend()->isDefault());
        QVERIFY(!f.window->pbSpeak()->isDefault());
        QVERIFY(!f.window->pbSpeak()->autoDefault() && !f.window->pbSend()->autoDefault());
        for (RoundRectangle* rr : {f.window->rr1(), f.window->rr2()}) {
            QCOMPARE(rr->oval(), QSize(24, 24));
            QCOMPARE(rr->borderColour(), QColor(0xCC, 0xCC, 0xCC));
            QCOMPARE(rr->borderWidth(), 2);
            QCOMPARE(rr->fillColour(), QColor(0xFF, 0xFF, 0xFF));
        }
        // The rectangles paint their fill inside the border, and their corners stay clear.
        const QImage rr1 = f.window->rr1()->grab().toImage();
        QCOMPARE(rr1.pixelColor(rr1.width() / 2, rr1.height() / 2), QColor(0xFF, 0xFF, 0xFF));
        QVERIFY(rr1.pixelColor(0, 0) != QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(rr1.pixelColor(rr1.width() / 2, 0), QColor(0xCC, 0xCC, 0xCC));
    }

    void tabOrder()
    {
        // Only the buttons and the two fields take the focus; the fields follow their
        // rectangles' places in the window's order.
        const QList<QWidget*> chain{f.window->pbSpeak(), f.window->pbSend(),
                                    f.window->edtNumber(), f.window->edtMessage()};
        // For each control, the loop walks the focus chain past widgets that take no focus or are
        // hidden. The first one left must be the next control in the expected order.
        for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
            QWidget* next = chain[i]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus || !next->isVisible())
                next = next->nextInFocusChain();
            QCOMPARE(next, chain[i + 1]);
        }
        for (QWidget* none : {static_cast<QWidget*>(f.window->canAs()),
                              static_cast<QWidget*>(f.window->rr1()),
                              static_cast<QWidget*>(f.window->lblFrom())})
            QCOMPARE(none->focusPolicy(), Qt::NoFocus);
        f.window->pbSend()->setFocus();
        QTest::keyClick(f.window->pbSend(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.window->edtNumber());
        QTest::keyClick(f.window->edtNumber(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.window->edtMessage());
        // Tab in the message moves on rather than typing a tab.
        QTest::keyClick(f.window->edtMessage(), Qt::Key_Tab);
        QCOMPARE(f.window->edtMessage()->Text(), QString());
        QCOMPARE(QApplication::focusWidget(), f.window->pbSpeak());
    }

    void theLogoFromTheResources()
    {
        // The logo's size equals the canvas's, and a painted pixel must match the logo at the same
        // point, so the logo is drawn unscaled at the origin.
        const QPixmap& backdrop = f.window->canAs()->backdrop();
        QVERIFY(!backdrop.isNull());
        QCOMPARE(backdrop.size(), QSize(84, 265));
        QCOMPARE(f.window->canAs()->grab().toImage().pixelColor(40, 130),
                 backdrop.toImage().pixelColor(40, 130));
    }

    void openingPlacedTheWindowAsAtFirstStart()
    {
        // With no screen file, the window opens at its design size, at left 20 and top 60.
        // Update-at-start is "FALSE", so opening made no update check and opened no Settings
        // window.
        QCOMPARE(openedHeight, 299);
        QCOMPARE(openedWidth, 552);
        QCOMPARE(openedLeft, 20);
        QCOMPARE(openedTop, 60);
        QCOMPARE(mCodebaseStd::proPlatform, QStringLiteral("M"));
        QVERIFY(f.window->pbSpeak()->isVisible());
        QVERIFY(f.updates.checks.empty());
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 0);
    }

    void activationFillsTheLabels()
    {
        QCOMPARE(f.window->lblFrom()->text(), QStringLiteral("Sales Desk"));
        QCOMPARE(f.window->lblRelayPath()->text(), f.relayUrl());
        // "Sales Desk" has 10 characters, so the count reads 9 + 10 = 19.
        QCOMPARE(f.window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 19 = 19"));
        QVERIFY(f.window->pbSend()->isEnabled());

        // A change saved elsewhere shows at the next activation.
        mGeneralSettings::pFrom = QStringLiteral("Night Desk");
        mGeneralSettings::pRelayPath.clear();
        f.window->Event_Activate();
        QCOMPARE(f.window->lblFrom()->text(), QStringLiteral("Night Desk"));
        QCOMPARE(f.window->lblRelayPath()->text(), QString());
        QCOMPARE(f.window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 19 = 19"));
        QVERIFY(!f.window->pbSend()->isEnabled());

        mGeneralSettings::pRelayPath = QStringLiteral("/");
        f.window->Event_Activate();
        QVERIFY(f.window->pbSend()->isEnabled());

        // The real activation path: another window in front, then the main window again.
        mGeneralSettings::pFrom = QStringLiteral("Sales Desk");
        mGeneralSettings::pRelayPath = f.relayUrl();
        // A real second window takes activation away, so reactivating the main window goes through
        // the platform's activation event rather than a direct Event_Activate call.
        QWidget other;
        other.show();
        QVERIFY(activate(&other));
        QVERIFY(f.activate());
        QCOMPARE(f.window->lblFrom()->text(), QStringLiteral("Sales Desk"));
        QCOMPARE(f.window->lblRelayPath()->text(), f.relayUrl());
    }

    // Raised: left and top below 20 and 60 (0,0; 5,59; 19,0). Kept: negatives (-300; -5) and
    // larger values. Sizes go to the fixed 552 by 299 whatever was saved. Values past
    // ShowableExtent are clamped to plus or minus that extent, and the int32 extremes must not
    // overflow.
    void windowPosition_data()
    {
        QTest::addColumn<QList<int>>("saved");    // height, width, left, top
        QTest::addColumn<QList<int>>("expected"); // Height, Width, Left, Top
        QTest::newRow("no file: all 0") << QList<int>{0, 0, 0, 0} << QList<int>{299, 552, 20, 60};
        QTest::newRow("left 5, top 59 raised") << QList<int>{299, 552, 5, 59}
                                               << QList<int>{299, 552, 20, 60};
        QTest::newRow("left 19, top 0 raised") << QList<int>{299, 552, 19, 0}
                                               << QList<int>{299, 552, 20, 60};
        QTest::newRow("left 20, top 60 stay") << QList<int>{299, 552, 20, 60}
                                              << QList<int>{299, 552, 20, 60};
        QTest::newRow("far right and down stay") << QList<int>{299, 552, 700, 480}
                                                 << QList<int>{299, 552, 700, 480};
        QTest::newRow("left -300 stays") << QList<int>{299, 552, -300, 100}
                                         << QList<int>{299, 552, -300, 100};
        QTest::newRow("top -5 stays") << QList<int>{299, 552, 40, -5} << QList<int>{299, 552, 40, -5};
        QTest::newRow("height 100, width 10 raised to the minimum")
            << QList<int>{100, 10, 30, 70} << QList<int>{299, 552, 30, 70};
        QTest::newRow("negative size raised") << QList<int>{-50, -1, 30, 70}
                                              << QList<int>{299, 552, 30, 70};
        // The window cannot grow: the platform keeps it at its fixed size.
        QTest::newRow("above the maximum") << QList<int>{900, 1200, 30, 70}
                                           << QList<int>{299, 552, 30, 70};
        // Damaged values: what no window system can show is clamped, and nothing overflows.
        constexpr int Largest = std::numeric_limits<int32_t>::max();
        constexpr int Smallest = std::numeric_limits<int32_t>::min();
        constexpr int Edge = MainWindowBase::ShowableExtent;
        QTest::newRow("largest values")
            << QList<int>{Largest, Largest, Largest, Largest} << QList<int>{299, 552, Edge, Edge};
        QTest::newRow("smallest values") << QList<int>{Smallest, Smallest, Smallest, Smallest}
                                         << QList<int>{299, 552, -Edge, -Edge};
        QTest::newRow("just beyond the edge") << QList<int>{Edge + 1, Edge + 1, Edge + 1, -Edge - 1}
                                              << QList<int>{299, 552, Edge, -Edge};
        QTest::newRow("at the edge")
            << QList<int>{Edge, Edge, Edge, -Edge} << QList<int>{299, 552, Edge, -Edge};
    }

    void windowPosition()
    {
        QFETCH(QList<int>, saved);
        QFETCH(QList<int>, expected);
        mScreenSettings::pWinHeight = saved[0];
        mScreenSettings::pWinWidth = saved[1];
        mScreenSettings::pWinLeft = saved[2];
        mScreenSettings::pWinTop = saved[3];
        // Clears pWinTrans so every row starts from the same value.
        mScreenSettings::pWinTrans = 0;
        // Applies the saved values now held in mScreenSettings. The move is asynchronous, so left
        // and top are awaited while the fixed size is checked at once.
        f.window->sGetWindowPosition();
        QTRY_COMPARE(f.window->Left(), expected[2]);
        QTRY_COMPARE(f.window->Top(), expected[3]);
        QCOMPARE(f.window->Height(), expected[0]);
        QCOMPARE(f.window->Width(), expected[1]);
        // Nothing here touches the saved values.
        QCOMPARE(mScreenSettings::pWinLeft, saved[2]);
    }

    // The saved position is applied at Open, after the start-up sequence has read it.
    void openReadsTheSavedPosition()
    {
        // Event_Open reads the file before placing the window. A pWinTrans of 3 shows the values
        // came from the file. The file is removed afterwards so later Opens see no saved position.
        f.writeScreenSettings(299, 552, 140, 90, 3);
        f.window->Event_Open();
        QTRY_COMPARE(f.window->Left(), 140);
        QTRY_COMPARE(f.window->Top(), 90);
        QCOMPARE(mScreenSettings::pWinTrans, 3);
        QVERIFY(QFile::remove(f.environment.settingsFile(QStringLiteral("Pelorin_Screen.r10"))));
    }

    // Only the exact text "TRUE" starts an update check at Open. The comparison is case-sensitive,
    // so "true" and any other text do nothing.
    void updateCheckAtStart_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("checks");
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
        QTest::newRow("FALSE") << QStringLiteral("FALSE") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("small letters") << QStringLiteral("true") << false;
        QTest::newRow("other text") << QStringLiteral("YES") << false;
    }

    void updateCheckAtStart()
    {
        QFETCH(QString, setting);
        QFETCH(bool, checks);
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), setting);
        f.updates.checks.clear();
        f.window->Event_Open();
        QCOMPARE(f.updates.checks.size(), checks ? 1 : 0);
        if (checks) {
            QCOMPARE(f.updates.checks.front().window, f.window);
            QCOMPARE(f.updates.checks.front().productKey, QStringLiteral("pelorin_osx"));
            // A start-up check is non-interactive, unlike a check from the menu.
            QCOMPARE(f.updates.checks.front().interactive, false);
        }
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 0);
    }

    void anEmptyRelayPathInTheFileOpensNoSettingsWindow()
    {
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), QString(), QStringLiteral("FALSE"));
        f.window->Event_Open();
        // Opening reads an empty relay path from the file as "/". That value enables Send and
        // opens no Settings window.
        QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("/"));
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 0);
        f.window->Event_Activate();
        QCOMPARE(f.window->lblRelayPath()->text(), QStringLiteral("/"));
        QVERIFY(f.window->pbSend()->isEnabled());
    }

    void noGeneralSettingsFileOpensTheSettingsWindow()
    {
        // Without a preferences file, Open shows the Settings window. The statics are cleared so
        // the labels can only be empty. Once SavePrefs stores settings, the next activation fills
        // the relay label and enables Send.
        QVERIFY(QFile::remove(f.environment.settingsFile(QStringLiteral("Pelorin_Preferences.r10"))));
        mGeneralSettings::pFrom.clear();
        mGeneralSettings::pRelayPath.clear();
        mGeneralSettings::pUpdateAtStartup.clear();
        f.window->Event_Open();
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 1);
        f.window->Event_Activate();
        QCOMPARE(f.window->lblFrom()->text(), QString());
        QCOMPARE(f.window->lblRelayPath()->text(), QString());
        QVERIFY(!f.window->pbSend()->isEnabled());
        // Saved settings reach the window at its next activation.
        mGeneralSettings::SavePrefs(QStringLiteral("Sales Desk"), f.relayUrl(),
                                    QStringLiteral("FALSE"));
        closeSettingsWindows();
        QVERIFY(f.activate());
        f.window->Event_Activate();
        QVERIFY(f.window->pbSend()->isEnabled());
        QCOMPARE(f.window->lblRelayPath()->text(), f.relayUrl());
    }

    void aFailedStartEndsOpenAtOnce()
    {
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), QStringLiteral("TRUE"));
        f.writeScreenSettings(299, 552, 300, 300, 0);
        // Applies the statics as they stand, since the new screen file is not read until Open. The
        // left recorded here is the pre-Open position.
        f.window->sGetWindowPosition(); // where the window stands now
        const int left = f.window->Left();
        // With no network interface candidates, Open throws before it places the window, checks
        // for updates or opens Settings. installFixedNetwork runs straight after the throw, before
        // any check that could end the test, so later tests get their network back.
        mCodebaseStd::setInterfaceSourceForTests([] {
            return std::vector<mCodebaseStd::InterfaceCandidate>{};
        });
        f.updates.checks.clear();
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, f.window->Event_Open());
        TestEnvironment::installFixedNetwork();
        QCOMPARE(f.window->Left(), left);
        QVERIFY(f.updates.checks.empty());
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 0);
    }

    // This window registers handlers only for Preferences, About and Check for Updates. Quit and
    // the Edit items have no handler on it.
    void menuHandlersAreRegistered()
    {
        MenuBar1& bar = MenuBar1::instance();
        for (const char* name : {"FileEditSettings", "HelpAbout", "FileCheckforUpdates"})
            QVERIFY2(bar.hasHandler(f.window, QString::fromLatin1(name)), name);
        for (const char* name : {"FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste",
                                 "EditClear", "EditSelectAll"})
            QVERIFY2(!bar.hasHandler(f.window, QString::fromLatin1(name)), name);
    }
};

KESTRINE_TEST_MAIN(TestPelorinWindow, Pelorin, pelorinProfile())
#include "tst_pelorin_window.moc"
