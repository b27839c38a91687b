#include "speech.h"

#include "framework/text.h"

#include <QTextToSpeech>
#include <QTimer>

#include <algorithm>

namespace speech {
namespace {

bool isBlank(QChar c) { return c.isSpace(); }

// Cuts a sentence at blanks into pieces of at most maxLength characters; a word longer than
// that is cut where the limit falls.
void appendCut(QStringList& pieces, QStringView sentence, int maxLength)
{
    sentence = sentence.trimmed();
    while (!sentence.isEmpty()) {
        if (framework::Len(sentence) <= maxLength) {
            pieces.append(sentence.toString());
            return;
        }
        // UTF-16 index after maxLength code points.
        qsizetype limit = 0;
        for (int counted = 0; counted < maxLength && limit < sentence.size(); ++counted) {
            if (sentence[limit].isHighSurrogate() && limit + 1 < sentence.size() &&
                sentence[limit + 1].isLowSurrogate())
                ++limit;
            ++limit;
        }
        qsizetype cut = limit;
        while (cut > 0 && !isBlank(sentence[cut]))
            --cut;
        if (cut == 0)
            cut = limit;
        pieces.append(sentence.first(cut).trimmed().toString());
        sentence = sentence.sliced(cut).trimmed();
    }
}

} // namespace

QStringList splitIntoSentences(const QString& text, int maxLength)
{
    QStringList pieces;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        const bool lineBreak = c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
                               c == QChar::ParagraphSeparator;
        const bool sentenceEnd =
            (c == u'.' || c == u'!' || c == u'?') && (i + 1 == size || isBlank(text[i + 1]));
        if (lineBreak || sentenceEnd) {
            appendCut(pieces, QStringView(text).sliced(start, i + 1 - start), maxLength);
            start = i + 1;
        }
    }
    appendCut(pieces, QStringView(text).sliced(start), maxLength);
    pieces.removeIf([](const QString& piece) {
        const QList<uint> codePoints = piece.toUcs4();
        return std::none_of(codePoints.cbegin(), codePoints.cend(),
                            [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
    });
    return pieces;
}

void SpeechQueue::add(const QString& text)
{
    for (const QString& piece : splitIntoSentences(text))
        m_pieces.push_back(piece);
}

QString SpeechQueue::takeNext()
{
    if (m_pieces.empty())
        return {};
    QString next = std::move(m_pieces.front());
    m_pieces.pop_front();
    return next;
}

QtSpeechEngine::QtSpeechEngine(const QString& engineName) {
    QString name = engineName;
    if (name.isEmpty() && QTextToSpeech::availableEngines().contains(QStringLiteral("flite")))
        name = QStringLiteral("flite");
    m_engine = name.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name, this);
    connect(m_engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking)
            m_started = true;
        else if (state == QTextToSpeech::Error || (state == QTextToSpeech::Ready && m_started))
            done();
    });
    // Without an audio device every piece fails at once; the queue then simply runs empty.
    connect(m_engine, &QTextToSpeech::errorOccurred, this, [this] { done(); });
}

QtSpeechEngine::~QtSpeechEngine() = default;

void QtSpeechEngine::speak(const QString& text)
{
    m_busy = true;
    m_started = false;
    // An engine in its error state (no plugin, no backend) takes no text and signals nothing:
    // the piece has failed at once, and the queue goes on emptying.
    if (m_engine->state() == QTextToSpeech::Error) {
        QTimer::singleShot(0, this, [this] { done(); });
        return;
    }
    m_engine->say(text);
}

void QtSpeechEngine::done()
{
    // An engine reports one failure in several signals; the piece is finished once.
    if (!m_busy)
        return;
    m_busy = false;
    Q_EMIT finished();
}

Speaker::Speaker(QObject* parent)
    : QObject(parent), m_factory([] { return std::make_unique<QtSpeechEngine>(); })
{
}

Speaker::~Speaker() = default;

void Speaker::setEngineFactoryForTests(EngineFactory factory)
{
    m_factory = std::move(factory);
    m_engine.reset();
    m_speaking = false;
}

void Speaker::speak(const QString& text)
{
    m_queue.add(text);
    if (!m_speaking)
        speakNext();
}

void Speaker::speakNext()
{
    if (m_queue.isEmpty()) {
        m_speaking = false;
        return;
    }
    if (!m_engine) {
        m_engine = m_factory();
        connect(m_engine.get(), &SpeechEngine::finished, this, &Speaker::pieceFinished);
    }
    m_speaking = true;
    m_engine->speak(m_queue.takeNext());
}

void Speaker::pieceFinished()
{
    // The next piece goes out from the event loop, not from inside the engine's own signal.
    QTimer::singleShot(0, this, [this] {
        m_speaking = false;
        speakNext();
    });
}

} // namespace speech
