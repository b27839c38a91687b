#pragma once
// Reading the message aloud. The platform's speech engine cuts off what it is saying when it is
// given a new text, so texts wait in a queue and each goes to the engine when the one before has
// been spoken (or has failed). Long texts go in sentence by sentence: the flite engine can fail
// on a long text as a whole.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QTextToSpeech;

namespace speech {

// The pieces in which text is spoken: sentences (ending in ".", "!" or "?" before a blank, or at
// a line break), each cut further at blanks to at most maxLength characters; pieces without a
// letter or digit are dropped, since there is nothing in them to say.
QStringList splitIntoSentences(const QString& text, int maxLength = 200);

// Texts waiting to be spoken, first in first out.
class SpeechQueue {
public:
    void add(const QString& text);
    bool isEmpty() const { return m_pieces.empty(); }
    qsizetype size() const { return qsizetype(m_pieces.size()); }
    // The next piece to speak; empty when none is waiting.
    QString takeNext();

private:
    std::deque<QString> m_pieces;
};

// A speech engine that speaks one piece at a time and says when it is done with it.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    // Starts speaking text; finished() follows once it has been spoken or could not be.
    virtual void speak(const QString& text) = 0;

Q_SIGNALS:
    void finished();
};

// The platform's engine through Qt: flite where it is installed, else Qt's default engine.
class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    // engineName names a Qt speech plugin; empty takes the platform's choice above.
    explicit QtSpeechEngine(const QString& engineName = {});
    ~QtSpeechEngine() override;
    void speak(const QString& text) override;

private:
    void done();
    QTextToSpeech* m_engine = nullptr;
    bool m_busy = false;
    bool m_started = false; // the engine has begun speaking the current piece
};

// Speaks texts one after the other without cutting any off. The engine is made on first use.
class Speaker : public QObject {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;
    explicit Speaker(QObject* parent = nullptr);
    ~Speaker() override;

    // Queues text; the engine gets it once everything before it has been spoken.
    void speak(const QString& text);
    bool isSpeaking() const { return m_speaking; }
    qsizetype waiting() const { return m_queue.size(); }

    // Tests give their own engine; it is made at the next first use.
    void setEngineFactoryForTests(EngineFactory factory);

private:
    void speakNext();
    void pieceFinished();
    EngineFactory m_factory;
    std::unique_ptr<SpeechEngine> m_engine;
    SpeechQueue m_queue;
    bool m_speaking = false;
};

} // namespace speech
