#pragma once
// The progress window of a download: the update's name, a progress bar, the megabytes so far
// and Cancel. At most one is open; a later download reuses it.

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class cAutoUpdate;

class wAutoUpdate : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(wAutoUpdate)
public:
    // The open progress window, or a new one (which shows itself) when none is open.
    static wAutoUpdate* instance();
    // The open progress window, or null; opens nothing.
    static wAutoUpdate* existing();

    QProgressBar* pbDownload() const;
    QLabel* stTitle() const;
    QLabel* stProgress() const;
    QPushButton* btnCancel() const;

    // The window holds the checker whose download it shows, releasing an earlier one.
    void Associate(std::shared_ptr<cAutoUpdate> updater);
    const std::shared_ptr<cAutoUpdate>& updater() const { return Updater; }

    void btnCancel_Action();

protected:
    void Event_Open();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    std::shared_ptr<cAutoUpdate> Updater;

private:
    wAutoUpdate();
    ~wAutoUpdate() override;
    void Layout();
    void CreateControls();
    void CreateControls0();

    bool m_opened = false;
};
