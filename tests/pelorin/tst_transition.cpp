// The transition layer: an animation of the window's picture that the caller waits for, after
// which the window shows its current content.
#include "framework/transition.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace framework;

// Registers std::optional<int> with the meta-type system so that QTest data columns and QFETCH can
// carry a transition type that may be absent; an empty optional stands for "no type given".
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A window with some content to animate.
struct Window {
    // Builds a 300 by 200 window whose layout holds one large label on a yellow background, and
    // shows it. A grab of this window therefore has content to turn, and it differs from a plain
    // fill.
    Window()
    {
        widget.resize(300, 200);
        auto* layout = new QVBoxLayout(&widget);
        label = new QLabel(QStringLiteral("Before"), &widget);
        label->setStyleSheet(QStringLiteral("font-size: 40px; background: yellow"));
        layout->addWidget(label);
        widget.show();
    }
    QWidget widget;
    QLabel* label = nullptr;
};

// Goes through the same steps a caller takes: a connection, a window handle for the widget, and a
// request carrying the type, the option and that handle. It returns whatever NewTransition gives,
// and an empty pointer means no transition was made. The request points at the local target, so
// that pointer holds only inside this call.
std::unique_ptr<Transition> makeTransition(QWidget* window, std::optional<int> type,
                                           std::optional<int> option)
{
    TransitionConnection connection;
    const TransitionWindow target = connection.WindowFor(window);
    TransitionRequest request;
    request.TransitionType = type;
    request.TransitionOption = option;
    request.Win = &target;
    return connection.NewTransition(request);
}

// Compares every pixel with the top-left one and is true only for an image of a single colour. The
// tests use it to tell a picture of the window from a bare backdrop.
bool isUniform(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// Searches the window's children at any depth by the object name "transitionOverlay". A nullptr
// result means no overlay is on show.
QWidget* overlayOf(QWidget* window)
{
    return window->findChild<QWidget*>(QStringLiteral("transitionOverlay"));
}

} // namespace

class TestTransition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. At 0.01 a one-second transition plays in about 10 ms, so the tests
    // that need to watch an animation set their own scale afterwards.
    void init() { TransitionConnection::setTimeScaleForTests(0.01); }

    // Covers three ways of getting no transition: no type, a type the layer does not know, and a
    // window that is not shown. Every row passes option 8.
    void noTransitionWithoutAWindowOrAType_data()
    {
        QTest::addColumn<std::optional<int>>("type");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no type") << std::optional<int>() << true;
        QTest::newRow("unknown type") << std::optional<int>(3) << true;
        QTest::newRow("hidden window") << std::optional<int>(7) << false;
    }

    void noTransitionWithoutAWindowOrAType()
    {
        QFETCH(std::optional<int>, type);
        QFETCH(bool, visible);
        Window window;
        window.widget.setVisible(visible);
        QVERIFY(!makeTransition(&window.widget, type, 8));
        // The request is recorded exactly as given even when no transition results.
        QCOMPARE(TransitionConnection::lastRequest()->TransitionType, type);
        QCOMPARE(TransitionConnection::lastRequest()->TransitionOption, std::optional<int>(8));
        QVERIFY(!overlayOf(&window.widget));
    }

    void theCallsAreRecordedInOrder()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        // Clears the log only after the window is exposed, so only the calls made by this test are
        // compared.
        TransitionConnection::clearCallsForTests();
        auto transition = makeTransition(&window.widget, 9, 1);
        QVERIFY(transition);
        transition->Invoke(1.0f);
        transition->Wait(1.0f);
        transition->Release();
        // Resetting the pointer after Release must not log a second Release; the expected list
        // ends with exactly one.
        transition.reset(); // a released transition is not released again
        QCOMPARE(TransitionConnection::callsForTests(),
                 (QStringList{"TransitionConnection", "WindowFor", "NewTransition", "Invoke 1",
                              "Wait 1", "Release"}));
    }

    // Each kind turns the picture visibly, the caller waits until it has run, and the window
    // then shows what it holds now.
    void anAnimationTheCallerWaitsFor_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("option");
        QTest::newRow("cube up") << 7 << 8;
        QTest::newRow("cube down") << 7 << 0;
        QTest::newRow("cube left") << 7 << 1;
        QTest::newRow("cube right") << 7 << 2;
        QTest::newRow("flip left") << 9 << 1;
        QTest::newRow("flip up") << 9 << 8;
        QTest::newRow("warp fade") << 5 << 8;
    }

    void anAnimationTheCallerWaitsFor()
    {
        QFETCH(int, type);
        QFETCH(int, option);
        // At 0.3 the one second passed to Invoke plays in about 300 ms. That is long enough for
        // the 250 ms check and for a grab taken in mid-animation.
        TransitionConnection::setTimeScaleForTests(0.3); // 1 s plays in 300 ms
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        // The text changes before the still picture is taken. The still picture is therefore what
        // the window must show once the transition is released, with "After" and not "Before".
        window.label->setText(QStringLiteral("After"));
        const QImage still = window.widget.grab().toImage();
        // The played count runs across tests, so the check below compares against the count taken
        // just before this transition.
        const int played = TransitionConnection::transitionsPlayed();

        auto transition = makeTransition(&window.widget, type, option);
        QVERIFY(transition);
        QImage midway;
        bool overlayMidway = false;
        QElapsedTimer clock;
        clock.start();
        transition->Invoke(1.0f);
        // A picture of the window taken while the animation is well under way.
        auto* animation = window.widget.findChild<QVariantAnimation*>();
        // The animation is looked up only after Invoke and connected before Wait. Its value
        // updates arrive while Wait runs the event loop.
        QVERIFY(animation);
        connect(animation, &QVariantAnimation::valueChanged, this, [&](const QVariant& value) {
            // Captures once, at the first update whose value lies between 0.25 and 0.45. The
            // isNull test keeps later updates from overwriting that grab.
            if (midway.isNull() && value.toDouble() > 0.25 && value.toDouble() < 0.45) {
                overlayMidway = overlayOf(&window.widget) != nullptr;
                midway = window.widget.grab().toImage();
            }
        });
        transition->Wait(1.0f);
        // About 300 ms is expected at this scale, and 250 leaves room for timer slack. On failure
        // the message shows the measured milliseconds.
        QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(overlayMidway);
        QVERIFY(!midway.isNull());
        QVERIFY(midway != still);
        // The picture itself is on show, turned, not just a backdrop.
        QVERIFY(!isUniform(midway));
        // The count rises by exactly one for one transition.
        QCOMPARE(TransitionConnection::transitionsPlayed(), played + 1);

        transition->Release();
        QVERIFY(!overlayOf(&window.widget));
        // Once released, the overlay is gone and the window's grab equals the still picture taken
        // with "After".
        QCOMPARE(window.widget.grab().toImage(), still);
    }

    void timeScaleZeroIsInstant()
    {
        // At scale 0 the animation has no time to run. Wait must still return, and Release must
        // still remove the overlay.
        TransitionConnection::setTimeScaleForTests(0);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        auto transition = makeTransition(&window.widget, 7, 8);
        QVERIFY(transition);
        transition->Invoke(1.0f);
        transition->Wait(1.0f);
        transition->Release();
        QVERIFY(!overlayOf(&window.widget));
    }

    void aWindowClosedDuringTheTransitionEndsTheWait()
    {
        // Real time is used here, so the five seconds given to Wait would pass in full if closing
        // the window did not end the wait.
        TransitionConnection::setTimeScaleForTests(1);
        auto window = std::make_unique<Window>();
        QVERIFY(QTest::qWaitForWindowExposed(&window->widget));
        auto transition = makeTransition(&window->widget, 9, 1);
        QVERIFY(transition);
        transition->Invoke(5.0f);
        // Deleting the Window 50 ms in destroys the widget while Wait is running. The wait must
        // return well before its 5 s, checked against 4000 ms, and the later Release must cope
        // with the window being gone.
        QTimer::singleShot(50, [&window] { window.reset(); });
        QElapsedTimer clock;
        clock.start();
        transition->Wait(5.0f);
        QVERIFY(clock.elapsed() < 4000);
        transition->Release();
    }
};

// QTEST_MAIN creates a QApplication, which the widgets, the layouts and the grabs need.
QTEST_MAIN(TestTransition)
#include "tst_transition.moc"
