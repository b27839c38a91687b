#pragma once
// What both main windows share: the character count, the update check, window transitions,
// the File and Help menu actions and closing. Each program's wMain derives from it and hands
// it its own controls of the same names.

#include "mainwindowaccess.h"

#include <QMainWindow>

#include <functional>

class QLabel;
class QPushButton;
namespace framework {
class TextArea;
}

class MainWindowBase : public QMainWindow, public MainWindowAccess {
    Q_OBJECT
public:
    // designSize is the content area below the menu bar.
    explicit MainWindowBase(QSize designSize);
    ~MainWindowBase() override;

    // The program's open main window, or null.
    static MainWindowBase* open();

    virtual framework::TextArea* edtMessage() const = 0;
    virtual QLabel* lblFrom() const = 0;
    virtual QLabel* lblNumChars() const = 0;
    virtual QLabel* lblRelayPath() const = 0;
    // The button that sends (Pelorin's pbSend, Quindle's btnSend).
    virtual QPushButton* sendButton() const = 0;

    void UpdateNumChars();
    void edtMessage_TextChange();
    // The signature and relay path as the settings have them now, the count, and Send only
    // with a relay path.
    virtual void Event_Activate();
    void fxWindowTransition(const QString& effect, const QString& direction, int duration,
                            int showError);

    bool FileEditSettings_Action();
    bool HelpAbout_Action();
    bool FileCheckforUpdates_Action();

    // Geometry in the framework's terms: the content area's size, the window's position.
    int Height() const override;
    int Width() const override;
    int Left() const override;
    int Top() const override;
    // Values beyond what a window system can show are clamped: sizes to 0 up to the smaller of
    // ShowableExtent and the desktop's size (the designed limits then apply), positions to
    // -ShowableExtent..ShowableExtent.
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    static constexpr int ShowableExtent = 32767;

    // The content area that the designed control positions refer to.
    QWidget* content() const { return m_content; }

    // The designed limits of the content area; equal limits make the window fixed-size.
    int MinWidth() const;
    int MinHeight() const;
    int MaxWidth() const;
    int MaxHeight() const;

    // Tests see the update checks that the window would start, instead of running them.
    using UpdateCheckHook =
        std::function<void(QWidget* window, const QString& productKey, bool interactive)>;
    static void setUpdateCheckForTests(UpdateCheckHook hook);

protected:
    // The content area keeps its size between minimum and maximum; the menu bar comes on top.
    void setContentSizeLimits(QSize minimum, QSize maximum);
    void CheckForUpdates(bool interactive);
    virtual void Event_Open() = 0;
    // Flip transition, window-position save, quit; a failed save leaves the window open.
    virtual void Event_Close();
    // Registers the window's handlers with the menu bar; called once, before Open.
    virtual void AddMenuHandlers();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int showableSize(int size, Qt::Orientation orientation) const;
    static int showablePosition(int position);
    int menuBarHeight() const;
    QWidget* m_content;
    bool m_opened = false;
};
