#pragma once
// Animated window transitions: a picture of the window is animated over it for the given time,
// while the caller waits; afterwards the window shows its current content again.
//
// Types: 5 warp-fade, 7 cube, 9 flip. Options (directions): 0 down, 1 left, 2 right, 8 up.
// A request without a type, or for a window that is not on screen, gives no transition; a
// request without an option turns upwards.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace framework {

class TransitionOverlay;

class TransitionWindow {
public:
    explicit TransitionWindow(QWidget* window) : m_window(window) {}
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

struct TransitionRequest {
    std::optional<int> TransitionType;
    std::optional<int> TransitionOption;
    bool HasBackGround = false;
    bool HasBackColor = false;
    const TransitionWindow* Win = nullptr;
};

class Transition {
public:
    ~Transition();
    // Starts the animation; it lasts seconds (scaled in tests).
    void Invoke(float seconds);
    // Returns when the transition has run; the window keeps painting meanwhile, user input
    // waits.
    void Wait(float seconds);
    // Removes the animation; the window shows its current content. Once is enough.
    void Release();

private:
    friend class TransitionConnection;
    Transition(QWidget* window, int type, int option);
    QPointer<QWidget> m_window;
    int m_type;
    int m_option;
    QPointer<TransitionOverlay> m_overlay;
    bool m_released = false;
};

class TransitionConnection {
public:
    TransitionConnection();
    TransitionWindow WindowFor(QWidget* window) const;
    std::unique_ptr<Transition> NewTransition(const TransitionRequest& request);

    // Tests shorten transitions (0 makes them instant) and look at the requests made.
    static void setTimeScaleForTests(double scale);
    static const std::optional<TransitionRequest>& lastRequest();
    static int transitionsPlayed();
    // Every call made on the transition classes, in order: "TransitionConnection",
    // "WindowFor", "NewTransition", "Invoke 1", "Wait 1", "Release" (with the seconds passed);
    // recorded from the first clearCallsForTests() on.
    static const QStringList& callsForTests();
    static void clearCallsForTests();
};

} // namespace framework
