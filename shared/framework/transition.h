#pragma once
// Animated window transitions: a picture of the window is animated over it for the given time,
// while the caller waits; afterwards the window shows its current content again.
//
// Types: 5 warp-fade, 7 cube, 9 flip. Options (directions): 0 down, 1 left, 2 right, 8 up.
// A request without a type, or for a window that is not on screen, gives no transition.

#include <QPointer>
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
    void Invoke(float seconds);
    // Returns when the transition has run.
    void Wait(float seconds);
    void Release();

private:
    friend class TransitionConnection;
    Transition(QWidget* window, int type, int option);
    QPointer<QWidget> m_window;
    int m_type;
    int m_option;
    QPointer<TransitionOverlay> m_overlay;
};

class TransitionConnection {
public:
    TransitionWindow WindowFor(QWidget* window) const { return TransitionWindow(window); }
    std::unique_ptr<Transition> NewTransition(const TransitionRequest& request);

    // Tests shorten transitions (0 makes them instant) and look at the requests made.
    static void setTimeScaleForTests(double scale);
    static const std::optional<TransitionRequest>& lastRequest();
    static int transitionsPlayed();
};

} // namespace framework
