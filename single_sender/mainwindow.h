#pragma once
#include "menuitemaccessors.h"
#include "mainwindowbase.h"
#include "speech.h"

class Canvas;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class RoundRectangle;

// Pelorin's main window: the number, the message, Speak and Send, the signature, relay folder
// and character count, and the logo. Fixed at its designed size.
class wMain : public MainWindowBase, public MenuItemAccessors<wMain> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(wMain)
public:
    static constexpr QSize DesignSize{552, 299};

    // The one main window: the open one, or a new one, which shows itself.
    static wMain* instance();

    // Controls.
    RoundRectangle* rr2() const { return m_rr2; }
    framework::TextArea* edtMessage() const override { return m_edtMessage; }
    RoundRectangle* rr1() const { return m_rr1; }
    QLineEdit* edtNumber() const { return m_edtNumber; }
    QLabel* lblFrom() const override { return m_lblFrom; }
    QLabel* lblRelayPath() const override { return m_lblRelayPath; }
    QLabel* lblNumChars() const override { return m_lblNumChars; }
    QPushButton* pbSpeak() const { return m_pbSpeak; }
    QPushButton* pbSend() const { return m_pbSend; }
    QPushButton* sendButton() const override { return m_pbSend; }
    Canvas* canAs() const { return m_canAs; }

    // Control event handlers.
    void edtNumber_LostFocus();
    // True refuses the key: the field does not get it.
    bool edtNumber_KeyDown(QLineEdit* field, const QString& key);
    void pbSpeak_Action();
    void pbSend_Action();

    // Menu items of the window's menu bar.

    using MainWindowBase::AddMenuHandlers;
    using MainWindowBase::Event_Close;
    void Event_Open() override;

    // Applies the saved window geometry, with the design size and the position (20, 60) as
    // lower bounds; negative positions stand.
    void sGetWindowPosition();

    // The logo; a null picture when it cannot be loaded, and then the next call tries again.
    static QPixmap lib_kx_red_blue_tp_vert_small();

    speech::Speaker& speaker() { return m_speaker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Return that no control took presses the default button, Send.
    void keyPressEvent(QKeyEvent* event) override;

private:
    wMain();
    void Layout();
    void CreateControls();
    void CreateControls0();

    RoundRectangle* m_rr2 = nullptr;
    framework::TextArea* m_edtMessage = nullptr;
    RoundRectangle* m_rr1 = nullptr;
    QLineEdit* m_edtNumber = nullptr;
    QLabel* m_lblFrom = nullptr;
    QLabel* m_lblRelayPath = nullptr;
    QLabel* m_lblNumChars = nullptr;
    QPushButton* m_pbSpeak = nullptr;
    QPushButton* m_pbSend = nullptr;
    Canvas* m_canAs = nullptr;
    speech::Speaker m_speaker;
};
