// Pelorin on a machine whose only network interface is loopback (networking off, a container,
// a sandbox): start-up runs to its end, the settings load, and Send writes a message file with
// the loopback interface's identity. The test moves itself into a network namespace of its own,
// which holds only lo; that needs the right to make one, and the test is skipped without it.
#include "pelorinfixture.h"

#include "framework/controls.h"
#include "pelorin.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>

#include <cerrno>
#include <cstring>

#include <sched.h>

using namespace framework;

class TestPelorinLoopbackOnly : public QObject {
    Q_OBJECT

private:
    PelorinFixture f;

private Q_SLOTS:
    void initTestCase() {
        if (::unshare(CLONE_NEWNET) != 0)
            QSKIP(qPrintable(QStringLiteral("cannot make a network namespace here (%1); the "
                                            "loopback-only start is not tried")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        const auto interfaces = QNetworkInterface::allInterfaces();
        QCOMPARE(interfaces.size(), 1);
        QVERIFY(interfaces.front().flags().testFlag(QNetworkInterface::IsLoopBack));
    }

    void startsAndSendsWithTheLoopbackIdentity() {
        f.environment.reset();
        // The machine's own interfaces, not the tests' fixed one.
        mCodebaseStd::setInterfaceSourceForTests({});
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), QStringLiteral("FALSE"));
        // Should start-up fail, its message is answered, so that the test reports it instead of
        // waiting for someone to dismiss it.
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        QVERIFY(f.open());
        QVERIFY(f.shownBoxes().empty());
        QCOMPARE(f.window->lblFrom()->text(), QStringLiteral("Sales Desk"));
        QVERIFY(f.window->pbSend()->isEnabled());

        // The identity is lo's, in the texts the system gives: in a new namespace lo has no
        // address yet, so only its hardware address shows.
        const QNetworkInterface lo = QNetworkInterface::allInterfaces().front();
        QString ip, mask;
        for (const QNetworkAddressEntry& entry : lo.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                ip = entry.ip().toString();
                mask = entry.netmask().toString();
                break;
            }
        const QString identity =
            ip + QStringLiteral(" / ") + mask + QStringLiteral(" / ") + lo.hardwareAddress();
        QCOMPARE(mCodebaseStd::proDefaultNetworkIDString, identity);

        f.window->edtNumber()->setText(QStringLiteral("447700900123"));
        f.window->edtMessage()->setText(QStringLiteral("Hello"));
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        const QStringList files = f.messageFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY(f.readRelayFile(files.front())
                    .contains(QByteArray("<NetworkID>" + identity.toUtf8() + "</NetworkID>")));
        QVERIFY(f.shownBoxes().empty());
    }
};

KESTRINE_TEST_MAIN(TestPelorinLoopbackOnly, Pelorin, pelorinProfile())
#include "tst_pelorin_loopbackonly.moc"
