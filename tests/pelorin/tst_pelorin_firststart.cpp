// Pelorin's first start: no settings files and no installed pictures. The Settings window opens
// by itself, Send stays disabled until a relay folder is saved, and the logo canvas is empty.
#include "pelorinfixture.h"

#include "designwidgets.h"
#include "framework/controls.h"
#include "framework/files.h"
#include "pelorin.h"
#include "settingswindow.h"

#include <QLabel>
#include <QPushButton>

using namespace framework;

class TestPelorinFirstStart : public QObject {
    Q_OBJECT

private:
    PelorinFixture f;
    QTemporaryDir noPictures;
    QString labelTextAtOpen;
    bool sendEnabledAtOpen = true;

private Q_SLOTS:
    void initTestCase()
    {
        f.environment.reset();
        setResourcesFolderForTests(noPictures.path());
        f.window = wMain::instance();
        // Open has run; the window has not been activated yet.
        labelTextAtOpen = f.window->lblNumChars()->text();
        sendEnabledAtOpen = f.window->pbSend()->isEnabled();
        QVERIFY(QTest::qWaitForWindowExposed(f.window));
    }

    // The Settings window that opens by itself has the keyboard, though the main window is
    // shown after it: keys typed at once, with no click first, go into its signature field.
    void theSettingsWindowHasTheKeyboard() {
        wGeneralSettings* settings =
            topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).value(0);
        QVERIFY(settings);
        QVERIFY(typedAtOnceInto(settings, "Sig"));
        QCOMPARE(settings->edtSignature()->Text(), QStringLiteral("Sig"));
        settings->edtSignature()->setText(QString());
    }

    void theDesignStateAndTheFirstStartPosition()
    {
        QVERIFY(!sendEnabledAtOpen);
        QCOMPARE(labelTextAtOpen, QStringLiteral("Chars: 0 + (From) 9 = 9"));
        QCOMPARE(f.window->Height(), 299);
        QCOMPARE(f.window->Width(), 552);
        QCOMPARE(f.window->Left(), 20);
        QCOMPARE(f.window->Top(), 60);
        QCOMPARE(mGeneralSettings::pRelayPath, QString());
        QCOMPARE(mScreenSettings::pWinTrans, 0);
    }

    void theSettingsWindowOpensByItself()
    {
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 1);
        QVERIFY(f.activate());
        QCOMPARE(f.window->lblFrom()->text(), QString());
        QCOMPARE(f.window->lblRelayPath()->text(), QString());
        QVERIFY(!f.window->pbSend()->isEnabled());
    }

    void savingARelayFolderEnablesSendAtTheNextActivation()
    {
        wGeneralSettings* settings = topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).value(0);
        QVERIFY(settings);
        // The user works in the Settings window, so it is in front.
        QVERIFY(activate(settings));
        settings->edtSignature()->setText(QStringLiteral("Sales Desk"));
        settings->edtPath()->setText(f.relayUrl());
        QTest::mouseClick(settings->btnSave(), Qt::LeftButton);
        QTRY_VERIFY(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).isEmpty());
        QVERIFY(f.activate());
        QVERIFY(f.window->pbSend()->isEnabled());
        QCOMPARE(f.window->lblFrom()->text(), QStringLiteral("Sales Desk"));
        QCOMPARE(f.window->lblRelayPath()->text(), f.relayUrl());
        QCOMPARE(f.window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 19 = 19"));
    }

    void withoutThePictureTheCanvasIsEmpty()
    {
        QVERIFY(f.window->canAs()->backdrop().isNull());
        QVERIFY(wMain::lib_kx_red_blue_tp_vert_small().isNull());
        const QImage canvas = f.window->canAs()->grab().toImage();
        const QColor background = f.window->canAs()->palette().color(QPalette::Window);
        for (const QPoint point : {QPoint(0, 0), QPoint(42, 130), QPoint(83, 264)})
            QCOMPARE(canvas.pixelColor(point), background);
    }

    void aPictureThatCannotBeReadIsNoPicture()
    {
        QFile broken(noPictures.filePath(QStringLiteral("lib_kx_red_blue_tp_vert_small.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        QVERIFY(wMain::lib_kx_red_blue_tp_vert_small().isNull());
        QVERIFY(broken.remove());
    }

    // An empty result is not remembered; a loaded picture is kept.
    void theLogoIsTriedAgainThenKept()
    {
        QTemporaryDir pictures;
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/lib_kx_red_blue_tp_vert_small.png");
        QVERIFY(QFile::copy(installed, pictures.filePath(QStringLiteral("lib_kx_red_blue_tp_vert_small.png"))));
        setResourcesFolderForTests(pictures.path());
        const QPixmap logo = wMain::lib_kx_red_blue_tp_vert_small();
        QCOMPARE(logo.size(), QSize(84, 265));
        setResourcesFolderForTests(noPictures.path());
        QCOMPARE(wMain::lib_kx_red_blue_tp_vert_small().cacheKey(), logo.cacheKey());
        setResourcesFolderForTests(noPictures.path() + QStringLiteral("/missing"));
        QVERIFY(!wMain::lib_kx_red_blue_tp_vert_small().isNull());
    }
};

KESTRINE_TEST_MAIN(TestPelorinFirstStart, Pelorin, pelorinProfile())
#include "tst_pelorin_firststart.moc"
