/*
 * Animates a picture of a window over it. NewTransition checks a request and builds a Transition
 * for the widget's top-level window. Invoke grabs that window into a TransitionOverlay child and
 * drives the overlay's progress from 0 to 1 with a QVariantAnimation that the overlay owns. Wait
 * runs a local event loop until that animation ends, and Release deletes the overlay. File-scope
 * statics hold a time scale, the last request, a play count and a call log; these are shared by
 * every Transition and TransitionConnection. Calls are expected in the order NewTransition,
 * Invoke, Wait, Release; an Invoke after Release does nothing.
 */
#include "framework/transition.h"

#include <QEventLoop>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace framework {
namespace {

// Factor applied to every duration in scaledMilliseconds. It is 1 unless setTimeScaleForTests
// changes it; 0 gives zero-length animations.
double& timeScale()
{
    static double scale = 1.0;
    return scale;
}

// The request most recently passed to NewTransition, stored with its window pointer cleared, for
// lastRequest().
std::optional<TransitionRequest>& lastRequestStore()
{
    static std::optional<TransitionRequest> request;
    return request;
}

// Counts only the Invoke calls that got past their early return and started an animation.
int& playedCount()
{
    static int count = 0;
    return count;
}

QStringList& callLog()
{
    static QStringList calls;
    return calls;
}

// Stays false until the first clearCallsForTests, so the log never grows in normal runs.
bool& recordingCalls()
{
    static bool recording = false;
    return recording;
}

void logCall(const QString& call)
{
    if (recordingCalls())
        callLog().append(call);
}

// QString::number drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5".
QString secondsText(float seconds) { return QString::number(double(seconds)); }

int scaledMilliseconds(float seconds)
{
    // For example, 0.5 s at scale 1 gives 500 ms and at scale 0 gives 0; negative seconds are
    // clamped to 0.
    return std::max(0, int(std::lround(double(seconds) * 1000 * timeScale())));
}

// The only type codes NewTransition accepts are TypeWarpFade, TypeCube and TypeFlip; direction
// codes other than OptionUp or OptionDown turn about a vertical axis.
constexpr int OptionDown = 0, OptionLeft = 1, OptionRight = 2, OptionUp = 8;
constexpr int TypeWarpFade = 5, TypeCube = 7, TypeFlip = 9;

// One face of the animation: the window's picture drawn onto a quadrilateral, darkened by how
// far it has turned away.
struct Face {
    // Screen corners in the order top-left, top-right, bottom-right, bottom-left, matching the
    // picture rectangle that paintEvent passes to quadToQuad.
    QPolygonF quad;
    // The mean z of the four turned corners; a larger value is farther away, so paintEvent draws
    // that face first.
    double depth = 0;
    // 1 - |cos angle|: 0 when the face points at the viewer, 1 when it is edge-on.
    double shade = 0;
};

// The picture as a face turned by angle (radians) about a horizontal (vertical motion) or
// vertical axis that lies pivotDepth behind the screen, seen in perspective.
Face turnedFace(double w, double h, double angle, bool vertical, double pivotDepth)
{
    // Viewer distance is 2.5 times the larger side. For w=800 and h=600 it is 2000, so a corner at
    // z=400 is scaled by 2000/2400, about 0.83, toward the centre.
    const double viewer = 2.5 * std::max(w, h);
    const double c = std::cos(angle), s = std::sin(angle);
    const std::array<QPointF, 4> corners{QPointF(-w / 2, -h / 2), QPointF(w / 2, -h / 2),
                                         QPointF(w / 2, h / 2), QPointF(-w / 2, h / 2)};
    Face face;
    for (const QPointF& corner : corners) {
        // Each corner starts on the screen plane and is shifted by -pivotDepth, turned, then
        // shifted back, so the turn is about an axis pivotDepth behind the screen.
        double x = corner.x(), y = corner.y(), z = -pivotDepth;
        if (vertical) {
            const double turnedY = y * c + z * s;
            z = -y * s + z * c;
            y = turnedY;
        } else {
            const double turnedX = x * c + z * s;
            z = -x * s + z * c;
            x = turnedX;
        }
        z += pivotDepth;
        const double scale = viewer / (viewer + z);
        face.quad << QPointF(w / 2 + x * scale, h / 2 + y * scale);
        face.depth += z / 4;
    }
    face.shade = 1 - std::abs(c);
    return face;
}

} // namespace

// Paints the window's picture as the transition's progress turns it.
class TransitionOverlay : public QWidget {
public:
    TransitionOverlay(QWidget* window, QPixmap picture, int type, int option)
        : QWidget(window), m_picture(std::move(picture)), m_type(type), m_option(option)
    {
        setObjectName(QStringLiteral("transitionOverlay"));
        // Clicks and keys pass through to the window beneath the picture; the overlay covers the
        // window's whole rect above its siblings.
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
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // A darkened window colour fills the areas the shrinking or turning faces leave uncovered.
        painter.fillRect(rect(), palette().window().color().darker(160));
        const double w = width(), h = height();
        if (m_type == TypeWarpFade) {
            // Shrinks a little and fades out, then comes back.
            const double away = std::sin(m_progress * M_PI);
            const double scale = 1 - 0.15 * away;
            painter.setOpacity(std::max(0.0, 1 - away));
            painter.translate(w / 2, h / 2);
            painter.scale(scale, scale);
            painter.translate(-w / 2, -h / 2);
            drawPicture(painter);
            return;
        }
        const bool vertical = m_option == OptionUp || m_option == OptionDown;
        // Down and right turn in the negative direction; up and left turn in the positive one.
        const double sign = (m_option == OptionDown || m_option == OptionRight) ? -1 : 1;
        std::vector<Face> faces;
        if (m_type == TypeCube) {
            // The picture sits on a cube that turns a quarter: one face leaves, the next comes.
            const double side = vertical ? h : w;
            // The first face turns from 0 to ±π/2 and the second from ∓π/2 to 0, so at progress 1
            // the second face looks straight at the viewer.
            const double turn = m_progress * M_PI / 2;
            faces.push_back(turnedFace(w, h, sign * turn, vertical, side / 2));
            faces.push_back(turnedFace(w, h, sign * (turn - M_PI / 2), vertical, side / 2));
        } else {
            // A card turned over about its middle; its back shows the picture too.
            double turn = m_progress * M_PI;
            // Past halfway the angle is moved by -π. For example, progress 0.75 gives 3π/4, which
            // becomes -π/4, so the picture reappears unmirrored from the other side.
            if (turn > M_PI / 2)
                turn -= M_PI;
            faces.push_back(turnedFace(w, h, sign * turn, vertical, 0));
        }
        // Farthest face first, so the nearer face paints over it.
        std::sort(faces.begin(), faces.end(),
                  [](const Face& a, const Face& b) { return a.depth > b.depth; });
        for (const Face& face : faces) {
            if (face.shade >= 0.999)
                continue; // edge-on
            QTransform transform;
            const QPolygonF picture{QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
            // quadToQuad fails for a degenerate quad, and that face is skipped.
            if (!QTransform::quadToQuad(picture, face.quad, transform))
                continue;
            painter.save();
            painter.setTransform(transform);
            drawPicture(painter);
            painter.restore();
            painter.setPen(Qt::NoPen);
            // The shade darkens each face with an alpha of up to 160 as it turns edge-on.
            painter.setBrush(QColor(0, 0, 0, int(160 * face.shade)));
            painter.drawPolygon(face.quad);
        }
    }

private:
    void drawPicture(QPainter& painter)
    {
        // The whole grabbed pixmap is stretched onto the widget's logical size.
        painter.drawPixmap(QRectF(0, 0, width(), height()), m_picture, QRectF(m_picture.rect()));
    }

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
    logCall(QStringLiteral("Invoke ") + secondsText(seconds));
    // The call is logged even when nothing happens: with no window, with an overlay already
    // present, or after Release.
    if (!m_window || m_overlay || m_released)
        return;
    ++playedCount();
    // The window is grabbed before the overlay is shown, so the picture is the window's content at
    // this moment.
    m_overlay = new TransitionOverlay(m_window, m_window->grab(), m_type, m_option);
    // Parented to the overlay, so Release deletes the animation together with it, and Wait finds
    // it by its object name.
    auto* animation = new QVariantAnimation(m_overlay);
    animation->setObjectName(QStringLiteral("transitionAnimation"));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(scaledMilliseconds(seconds));
    QObject::connect(animation, &QVariantAnimation::valueChanged, m_overlay,
                     [overlay = m_overlay](const QVariant& value) {
                         // The captured QPointer becomes null once the overlay is deleted.
                         if (overlay)
                             overlay->setProgress(value.toDouble());
                     });
    animation->start();
}

void Transition::Wait(float seconds)
{
    logCall(QStringLiteral("Wait ") + secondsText(seconds));
    if (!m_overlay)
        return;
    auto* animation =
        m_overlay->findChild<QVariantAnimation*>(QStringLiteral("transitionAnimation"));
    // Returns at once if there is no animation or it has already finished.
    if (!animation || animation->state() != QAbstractAnimation::Running)
        return;
    // The caller waits, the window keeps painting, the user's input waits too.
    QEventLoop loop;
    QObject::connect(animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_overlay, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Should the animation's timer stall, the caller still goes on.
    QTimer::singleShot(scaledMilliseconds(seconds) + 2000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Transition::Release()
{
    // The flag lets the destructor call Release again without harm, and it also blocks any later
    // Invoke.
    if (m_released)
        return;
    m_released = true;
    logCall(QStringLiteral("Release"));
    // data() is null if the overlay is already gone, and deleting null does nothing.
    delete m_overlay.data();
    if (m_window)
        m_window->update();
}

TransitionConnection::TransitionConnection() { logCall(QStringLiteral("TransitionConnection")); }

TransitionWindow TransitionConnection::WindowFor(QWidget* window) const
{
    logCall(QStringLiteral("WindowFor"));
    return TransitionWindow(window);
}

std::unique_ptr<Transition> TransitionConnection::NewTransition(const TransitionRequest& request)
{
    logCall(QStringLiteral("NewTransition"));
    lastRequestStore() = request;
    lastRequestStore()->Win = nullptr; // the window object lives only for the call
    // The transition covers the top-level window of the widget the request names.
    QWidget* window = request.Win ? request.Win->window() : nullptr;
    // With no type, no window, a hidden window or an empty-sized one, the caller gets null.
    if (!request.TransitionType || !window || !window->isVisible() || window->size().isEmpty())
        return nullptr;
    const int type = *request.TransitionType;
    if (type != TypeWarpFade && type != TypeCube && type != TypeFlip)
        return nullptr;
    // The constructor is private, so the friend class creates the object directly. A missing
    // option falls back to OptionUp.
    return std::unique_ptr<Transition>(
        new Transition(window, type, request.TransitionOption.value_or(OptionUp)));
}

void TransitionConnection::setTimeScaleForTests(double scale) { timeScale() = scale; }

const std::optional<TransitionRequest>& TransitionConnection::lastRequest()
{
    return lastRequestStore();
}

int TransitionConnection::transitionsPlayed() { return playedCount(); }

const QStringList& TransitionConnection::callsForTests() { return callLog(); }

void TransitionConnection::clearCallsForTests()
{
    // Recording starts on the first call here and stays on from then.
    recordingCalls() = true;
    callLog().clear();
}

} // namespace framework
