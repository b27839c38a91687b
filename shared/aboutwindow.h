#pragma once
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The version line's platform word for a platform code: "Macintosh", "Windows", "Linux", and
// "..." for any other code, the empty one included.
QString aboutPlatformWord(const QString& platformCode);
// "2.0.0 - Macintosh - 280211_1720": version, platform word and build.
QString aboutVersionLine(const QString& version, const QString& platformCode, const QString& build);

// The About window: one at a time, reached through instance(). It reads the program constants
// and the platform code once, when it opens; closing releases it.
class wAbout : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(wAbout)
public:
    static constexpr QSize DesignSize{345, 256};

    // The open About window, or a new one (which shows itself) when none is open.
    static wAbout* instance();

    QLabel* sttProgramName() const { return m_sttProgramName; }
    QLabel* sttVersion() const { return m_sttVersion; }
    QFrame* Separator1() const { return m_Separator1; }
    QPushButton* btnClose() const { return m_btnClose; }
    QLabel* sttCopyright() const { return m_sttCopyright; }
    QLabel* sttCompany() const { return m_sttCompany; }
    QLabel* sttSupport() const { return m_sttSupport; }
    QLabel* sttProgramSubName() const { return m_sttProgramSubName; }

    void btnClose_Action();
    void Event_Open();

protected:
    void showEvent(QShowEvent* event) override;

private:
    wAbout();
    void Layout();
    void CreateControls();
    void CreateControls0();

    QLabel* m_sttProgramName = nullptr;
    QLabel* m_sttVersion = nullptr;
    QFrame* m_Separator1 = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLabel* m_sttCopyright = nullptr;
    QLabel* m_sttCompany = nullptr;
    QLabel* m_sttSupport = nullptr;
    QLabel* m_sttProgramSubName = nullptr;
    bool m_opened = false;
};
