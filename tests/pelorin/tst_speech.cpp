// Speech: texts in sentence-sized pieces, spoken one after the other without cutting any off,
// and the real engine failing quietly where there is no audio device.
#include "speech.h"

#include <QSignalSpy>
#include <QTest>

using namespace speech;

namespace {

// An engine that only records: the test says when a piece has been spoken.
class RecordingEngine : public SpeechEngine {
public:
    explicit RecordingEngine(QStringList* spoken) : m_spoken(spoken) {}
    void speak(const QString& text) override
    {
        m_spoken->append(text);
        ++speaking;
    }
    void finish()
    {
        --speaking;
        Q_EMIT finished();
    }
    int speaking = 0; // pieces handed over and not yet finished

private:
    QStringList* m_spoken;
};

struct Fixture {
    Fixture()
    {
        speaker.setEngineFactoryForTests([this] {
            auto made = std::make_unique<RecordingEngine>(&spoken);
            engine = made.get();
            ++enginesMade;
            return made;
        });
    }
    // Finishes the piece being spoken and lets the speaker go on to the next.
    void finishPiece()
    {
        QVERIFY(engine);
        engine->finish();
        QCoreApplication::processEvents();
    }

    Speaker speaker;
    QStringList spoken;
    RecordingEngine* engine = nullptr;
    int enginesMade = 0;
};

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("one sentence") << QStringLiteral("Hello there") << QStringList{"Hello there"};
        QTest::newRow("sentence ends")
            << QStringLiteral("One. Two! Three? Four")
            << QStringList{"One.", "Two!", "Three?", "Four"};
        QTest::newRow("points inside numbers and words stay")
            << QStringLiteral("Pay 12.50 at www.example.com today. Thanks")
            << QStringList{"Pay 12.50 at www.example.com today.", "Thanks"};
        QTest::newRow("line breaks end pieces")
            << QStringLiteral("first line\nsecond line\r\n\nthird")
            << QStringList{"first line", "second line", "third"};
        QTest::newRow("an ellipsis stays with its sentence")
            << QStringLiteral("Message Sent ...") << QStringList{"Message Sent ..."};
        QTest::newRow("nothing to say")
            << QString::fromUtf16(u"  \n ... \n !? \U0001F600") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void sentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(splitIntoSentences(text), pieces);
    }

    void longSentencesAreCutAtBlanks()
    {
        const QString word = QStringLiteral("abcdefghi"); // 9 characters
        QStringList words;
        for (int i = 0; i < 50; ++i)
            words << word;
        const QString sentence = words.join(u' '); // 499 characters
        const QStringList pieces = splitIntoSentences(sentence, 100);
        QCOMPARE(pieces.join(u' '), sentence);
        for (const QString& piece : pieces) {
            QVERIFY(piece.size() <= 100);
            QVERIFY(!piece.startsWith(u' ') && !piece.endsWith(u' '));
            QVERIFY(piece.split(u' ').contains(word));
        }
        // A word longer than a piece is cut where the limit falls, not between surrogates.
        const QString emoji = QString::fromUtf16(u"\U00020000").repeated(15); // a CJK letter
        const QStringList cut = splitIntoSentences(QStringLiteral("x") + emoji, 10);
        QCOMPARE(cut.join(QString()), QStringLiteral("x") + emoji);
        QCOMPARE(cut.constFirst().size(), 1 + 2 * 9);
        for (const QString& piece : cut)
            QVERIFY(!piece.back().isHighSurrogate());
    }

    void queueKeepsOrder()
    {
        SpeechQueue queue;
        QVERIFY(queue.isEmpty());
        queue.add(QStringLiteral("One. Two."));
        queue.add(QStringLiteral("Three"));
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.takeNext(), QStringLiteral("One."));
        QCOMPARE(queue.takeNext(), QStringLiteral("Two."));
        QCOMPARE(queue.takeNext(), QStringLiteral("Three"));
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.takeNext(), QString());
    }

    void speechInProgressIsNotCutOff()
    {
        Fixture f;
        QCOMPARE(f.enginesMade, 0); // nothing is made before the first use
        f.speaker.speak(QStringLiteral("First text"));
        QCOMPARE(f.spoken, QStringList{"First text"});
        QVERIFY(f.speaker.isSpeaking());
        // A second press while the first is spoken waits for it.
        f.speaker.speak(QStringLiteral("Second text"));
        f.speaker.speak(QStringLiteral("Third text"));
        QCoreApplication::processEvents();
        QCOMPARE(f.spoken, QStringList{"First text"});
        QCOMPARE(f.engine->speaking, 1);
        QCOMPARE(f.speaker.waiting(), 2);
        f.finishPiece();
        QCOMPARE(f.spoken, (QStringList{"First text", "Second text"}));
        QCOMPARE(f.engine->speaking, 1);
        f.finishPiece();
        f.finishPiece();
        QCOMPARE(f.spoken, (QStringList{"First text", "Second text", "Third text"}));
        QVERIFY(!f.speaker.isSpeaking());
        // Once idle, the next text goes out at once, on the same engine.
        f.speaker.speak(QStringLiteral("Fourth"));
        QCOMPARE(f.spoken.constLast(), QStringLiteral("Fourth"));
        QCOMPARE(f.enginesMade, 1);
    }

    void aLongTextGoesSentenceBySentence()
    {
        Fixture f;
        f.speaker.speak(QStringLiteral("The van is here. Please come down.\nThanks!"));
        QCOMPARE(f.spoken, QStringList{"The van is here."});
        f.finishPiece();
        f.finishPiece();
        QCOMPARE(f.spoken, (QStringList{"The van is here.", "Please come down.", "Thanks!"}));
        QCOMPARE(f.engine->speaking, 1);
    }

    void nothingToSayStartsNothing()
    {
        Fixture f;
        f.speaker.speak(QString());
        f.speaker.speak(QStringLiteral("  ...  "));
        QVERIFY(!f.speaker.isSpeaking());
        QCOMPARE(f.spoken, QStringList{});
    }

    // Here there is no audio device: every piece fails, and the queue must run empty without
    // blocking or crashing.
    void realEngineWithoutAudioRunsTheQueueEmpty()
    {
        Speaker speaker;
        speaker.speak(QStringLiteral("One. Two. Three."));
        speaker.speak(QStringLiteral("Four."));
        QVERIFY(speaker.isSpeaking() || speaker.waiting() == 0);
        // With a real audio device the four pieces take a few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.isSpeaking(), 30000);
        QCOMPARE(speaker.waiting(), 0);
    }

    // An engine that cannot be made (no such plugin) stays in its error state and signals
    // nothing: every piece fails at once, and the queue empties instead of growing.
    void anEngineInItsErrorStateRunsTheQueueEmpty() {
        Speaker speaker;
        int enginesMade = 0;
        speaker.setEngineFactoryForTests([&enginesMade] {
            ++enginesMade;
            return std::make_unique<QtSpeechEngine>(QStringLiteral("no-such-speech-plugin"));
        });
        speaker.speak(QStringLiteral("One. Two. Three."));
        QTRY_VERIFY(!speaker.isSpeaking());
        QCOMPARE(speaker.waiting(), 0);
        speaker.speak(QStringLiteral("Four. Five."));
        speaker.speak(QStringLiteral("Six."));
        QTRY_VERIFY(!speaker.isSpeaking());
        QCOMPARE(speaker.waiting(), 0);
        QCOMPARE(enginesMade, 1);
    }

    void realEngineReportsEachPieceOnce()
    {
        QtSpeechEngine engine;
        QSignalSpy finished(&engine, &SpeechEngine::finished);
        engine.speak(QStringLiteral("Hello."));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
