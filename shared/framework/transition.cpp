#include "framework/transition.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace framework {
namespace {

double& timeScale()
{
    static double scale = 1.0;
    return scale;
}

std::optional<TransitionRequest>& lastRequestStore()
{
    static std::optional<TransitionRequest> request;
    return request;
}

int& playedCount()
{
    static int count = 0;
    return count;
}

} // namespace

// Paints the window's picture transformed by the transition's progress.
class TransitionOverlay : public QWidget {
public:
    TransitionOverlay(QWidget* window, QPixmap picture, int type, int option)
        : QWidget(window), m_picture(std::move(picture)), m_type(type), m_option(option)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        raise();
        show();
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double w = width(), h = height();
        // The picture turns away and back: scale falls to 0 at the midpoint and rises again.
        const double turn = std::abs(std::cos(m_progress * M_PI));
        QTransform transform;
        if (m_type == 5) {
            painter.setOpacity(turn);
        } else {
            const bool vertical = m_option == 8 || m_option == 0;
            const double sx = vertical ? 1.0 : std::max(turn, 0.02);
            const double sy = vertical ? std::max(turn, 0.02) : 1.0;
            // A cube turns about an edge, a flip about the middle.
            double ox = w / 2, oy = h / 2;
            if (m_type == 7) {
                const bool firstHalf = m_progress < 0.5;
                if (vertical)
                    oy = (m_option == 8) == firstHalf ? 0 : h;
                else
                    ox = (m_option == 1) == firstHalf ? 0 : w;
            }
            transform.translate(ox, oy);
            transform.scale(sx, sy);
            transform.translate(-ox, -oy);
        }
        painter.setTransform(transform);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    int m_type;
    int m_option;
    double m_progress = 0;
};

Transition::Transition(QWidget* window, int type, int option)
    : m_window(window), m_type(type), m_option(option)
{
}

Transition::~Transition() { Release(); }

void Transition::Invoke(float seconds)
{
    if (!m_window || m_overlay)
        return;
    ++playedCount();
    m_overlay = new TransitionOverlay(m_window, m_window->grab(), m_type, m_option);
    auto* animation = new QVariantAnimation(m_overlay);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(0, int(std::lround(seconds * 1000 * timeScale()))));
    QObject::connect(animation, &QVariantAnimation::valueChanged, m_overlay,
                     [overlay = m_overlay](const QVariant& value) {
                         if (overlay)
                             overlay->setProgress(value.toDouble());
                     });
    animation->setObjectName(QStringLiteral("transitionAnimation"));
    animation->start();
}

void Transition::Wait(float seconds)
{
    if (!m_overlay)
        return;
    auto* animation = m_overlay->findChild<QVariantAnimation*>(QStringLiteral("transitionAnimation"));
    if (!animation || animation->state() != QAbstractAnimation::Running)
        return;
    // The caller waits, the window keeps painting, the user's input waits too.
    QEventLoop loop;
    QObject::connect(animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_overlay, &QObject::destroyed, &loop, &QEventLoop::quit);
    const int limit = int(std::lround(seconds * 1000 * timeScale())) + 2000;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Transition::Release()
{
    delete m_overlay.data();
    if (m_window)
        m_window->update();
}

std::unique_ptr<Transition> TransitionConnection::NewTransition(const TransitionRequest& request)
{
    lastRequestStore() = request;
    lastRequestStore()->Win = nullptr; // the window object lives only for the call
    QWidget* window = request.Win ? request.Win->window() : nullptr;
    if (!request.TransitionType || !window || !window->isVisible() || window->size().isEmpty())
        return nullptr;
    return std::unique_ptr<Transition>(
        new Transition(window, *request.TransitionType, request.TransitionOption.value_or(8)));
}

void TransitionConnection::setTimeScaleForTests(double scale) { timeScale() = scale; }
const std::optional<TransitionRequest>& TransitionConnection::lastRequest()
{
    return lastRequestStore();
}
int TransitionConnection::transitionsPlayed() { return playedCount(); }

} // namespace framework
