#pragma once
#include "menuitemaccessors.h"
#include <QMainWindow>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
namespace framework {
class TextArea;
}

// The Settings window: edits the sender signature, the relay folder and the update-at-start
// choice. Each opening is a new window, which shows itself and goes away when closed. It shows
// the program's one menu bar but registers no menu handlers of its own.
class wGeneralSettings : public QMainWindow, public MenuItemAccessors<wGeneralSettings> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(wGeneralSettings)
public:
    // Size of the designed content area below the menu bar.
    static constexpr QSize DesignSize{522, 187};

    wGeneralSettings();

    // The area that the designed control positions refer to.
    QWidget* content() const { return m_content; }

    QLabel* stt1() const { return m_stt1; }
    framework::TextArea* edtSignature() const { return m_edtSignature; }
    framework::TextArea* edtPath() const { return m_edtPath; }
    QPushButton* btnSave() const { return m_btnSave; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QCheckBox* chkUpdateStartup() const { return m_chkUpdateStartup; }
    QPushButton* pbSelect() const { return m_pbSelect; }

    void btnSave_Action();
    void btnCancel_Action();
    void pbSelect_Action();

    void Event_Open();
    void Event_Close();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void CreateControls0();

    QWidget* m_content = nullptr;
    QLabel* m_stt1 = nullptr;
    framework::TextArea* m_edtSignature = nullptr;
    framework::TextArea* m_edtPath = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QCheckBox* m_chkUpdateStartup = nullptr;
    QPushButton* m_pbSelect = nullptr;
    bool m_opened = false;
};
