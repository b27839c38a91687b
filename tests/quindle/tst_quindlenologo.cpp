// Quindle without its installed picture: the window opens with an empty canvas at the top left
// and works as before. A process of its own, since a loaded logo is kept for the run.

#include "framework/files.h"
#include "quindlefixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace quindletest;

// Each data row points the resources folder at a place with no readable picture, then opens the
// main window and checks both the canvas and the controls; init writes fresh settings before every
// row, and cleanup closes all windows after it.
class TestQuindleNoLogo : public QObject {
    Q_OBJECT

private:
    TestEnvironment m_env;
    // Only its path is used: init writes its file URL into the settings as the relay folder.
    QTemporaryDir m_relay;
    // Stays empty except in the "broken" row, where the unreadable picture is written and then
    // removed again once the window is open.
    QTemporaryDir m_noPictures;

    // Every pixel of the canvas shows the window's background.
    static void verifyEmptyCanvas(wMain* window) {
        QVERIFY(window->Canvas1()->Backdrop().isNull());
        // The canvas keeps its place and size even when there is no picture to draw.
        QCOMPARE(window->Canvas1()->geometry(), QRect(12, 1, 182, 58));
        const QImage canvas = window->Canvas1()->grab().toImage();
        const QColor background = window->Canvas1()->palette().color(QPalette::Window);
        // Stops at the first pixel that differs from the palette's Window colour and reports its
        // coordinates.
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixelColor(x, y) != background)
                    QFAIL(qPrintable(QStringLiteral("canvas pixel %1,%2 is drawn").arg(x).arg(y)));
    }

private Q_SLOTS:
    void init() {
        m_env.reset();
        writeGeneralSettings(m_env, QStringLiteral("Sig"), folderUrl(m_relay.path()));
    }

    void cleanup() { closeEverything(); }

    void withoutThePictureTheCanvasIsEmpty_data() {
        QTest::addColumn<QString>("resources");
        QTest::newRow("no picture in the resources folder") << QString();
        QTest::newRow("no resources folder") << QStringLiteral("/missing");
        QTest::newRow("a picture file that cannot be read") << QStringLiteral("broken");
    }

    void withoutThePictureTheCanvasIsEmpty() {
        QFETCH(QString, resources);
        QString folder = m_noPictures.path();
        // Appending "/missing" gives a folder under the temporary directory that does not exist.
        if (resources == u"/missing")
            folder += resources;
        const QString picture =
            m_noPictures.filePath(QStringLiteral("lib_kxlogo_vantar_tp175.png"));
        if (resources == u"broken")
            QVERIFY(writeBytes(picture, "not a picture"));
        framework::setResourcesFolderForTests(folder);

        wMain* window = openMainWindow();
        // Removed before the QVERIFY on the window, so the folder is emptied even if opening
        // failed.
        QFile::remove(picture);
        QVERIFY(window);
        QVERIFY(lib_kxlogo_vantar_tp175().isNull());
        verifyEmptyCanvas(window);
        // The window works as before.
        QCOMPARE(window->lblFrom()->text(), QStringLiteral("Sig"));
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 12 = 12"));
        QVERIFY(window->btnSend()->isEnabled());
        QCOMPARE(window->Listbox1()->Heading(1), QStringLiteral("Number"));
    }
};

QUINDLE_TEST_MAIN(TestQuindleNoLogo)
#include "tst_quindlenologo.moc"
