// The dialog layer keeps a record of its boxes only while a test has turned recording on: the
// programs themselves keep nothing of the boxes they showed.

#include "framework/dialogs.h"
#include "kestrineapplication.h"
#include "modaldriver.h"
#include "testenvironment.h"
#include "testprofile.h"

#include <QTest>
#include <QWidget>

using namespace framework;

namespace {

// One of each kind of box and dialog, each answered from the queue.
void showOneOfEach(QWidget* parent) {
    // Each box is preceded by an answer of its own kind: message answers for the two message boxes
    // and file answers for the three file dialogs. By the end all five answers are used up.
    DialogRecorder::queueAnswer(MessageDialog::Result::Action);
    MsgBox(QStringLiteral("Plain box"));
    DialogRecorder::queueAnswer(MessageDialog::Result::Cancel);
    MessageDialog dialog;
    dialog.Message = QStringLiteral("Message");
    dialog.Explanation = QStringLiteral("Explanation");
    dialog.ShowModalWithin(parent);
    DialogRecorder::queueFileAnswer(std::nullopt);
    SelectFolder(parent);
    DialogRecorder::queueFileAnswer(std::nullopt);
    SaveAsDialog save;
    save.ShowModalWithin(parent);
    DialogRecorder::queueFileAnswer(std::nullopt);
    GetOpenFolderItem(QStringLiteral("text"), parent);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingIsOffUntilATestTurnsItOn();
    void theTestEnvironmentRecordsWhileItExists();
    void turningRecordingOffForgetsTheRecord();
    void aRealBoxShownWithRecordingOffLeavesNothing();
};

void TestDialogs::recordingIsOffUntilATestTurnsItOn() {
    QVERIFY(!DialogRecorder::isRecording());
    QWidget parent;
    showOneOfEach(&parent);
    QVERIFY(!DialogRecorder::hasQueuedAnswers()); // each box took its answer
    // Queued answers are still taken with recording off, but no entry is kept.
    QVERIFY(DialogRecorder::shown().empty());
}

void TestDialogs::theTestEnvironmentRecordsWhileItExists() {
    QWidget parent;
    {
        // The environment turns recording on for as long as it exists. When it goes out of scope,
        // recording turns off and the record is cleared.
        TestEnvironment env;
        QVERIFY(DialogRecorder::isRecording());
        showOneOfEach(&parent);
        const auto& shown = DialogRecorder::shown();
        // There is one entry per box, in the order shown: entry 1 is the MessageDialog with its
        // parent, and entry 4 is the GetOpenFolderItem call.
        QCOMPARE(shown.size(), size_t(5));
        QCOMPARE(shown[0].kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(shown[1].kind, ShownDialog::Kind::MessageDialog);
        QCOMPARE(shown[1].parent, &parent);
        QCOMPARE(shown[4].kind, ShownDialog::Kind::OpenFile);
    }
    QVERIFY(!DialogRecorder::isRecording());
    QVERIFY(DialogRecorder::shown().empty());
    showOneOfEach(&parent);
    QVERIFY(DialogRecorder::shown().empty());
}

void TestDialogs::turningRecordingOffForgetsTheRecord() {
    DialogRecorder::setRecording(true);
    auto parent = std::make_unique<QWidget>();
    showOneOfEach(parent.get());
    QCOMPARE(DialogRecorder::shown().size(), size_t(5));
    DialogRecorder::setRecording(false);
    // Nothing is kept that names the parent once it is gone.
    QVERIFY(DialogRecorder::shown().empty());
    parent.reset();
    // With the parent gone, a box still takes its queued answer and adds nothing to the record.
    DialogRecorder::queueAnswer(MessageDialog::Result::Action);
    MsgBox(QStringLiteral("Not recorded"));
    QVERIFY(DialogRecorder::shown().empty());
}

void TestDialogs::aRealBoxShownWithRecordingOffLeavesNothing() {
    QVERIFY(!DialogRecorder::isRecording());
    // Scripted presses for the two real boxes, in the order they appear: the first press names no
    // button, the second presses Cancel.
    ModalDriver driver;
    driver.thenPress();
    driver.thenPress(QStringLiteral("Cancel"));
    QWidget parent;
    parent.show();
    MsgBox(QStringLiteral("Real plain box"));
    MessageDialog dialog;
    dialog.Message = QStringLiteral("Real message");
    dialog.CancelButton.Visible = true;
    // With the Cancel button visible, the driver's Cancel press ends the dialog with
    // Result::Cancel.
    QCOMPARE(dialog.ShowModalWithin(&parent), MessageDialog::Result::Cancel);
    QVERIFY(driver.waitUntilDone());
    // seen lists one entry for each box the driver answered, in order, with the plain box first.
    QCOMPARE(driver.seen(),
             (QStringList{QStringLiteral("Real plain box|"), QStringLiteral("Real message|")}));
    QVERIFY(DialogRecorder::shown().empty());
}

KESTRINE_TEST_MAIN(TestDialogs, KestrineApplication, sharedTestProfile())
#include "tst_dialogs.moc"
