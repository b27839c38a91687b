#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// One update check against the maker's update server, and the download it may start.
class cAutoUpdate : public QObject, public std::enable_shared_from_this<cAutoUpdate> {
    Q_OBJECT
public:
    cAutoUpdate();
    // Fetches the update page of productID and reports within parent; a download it starts
    // keeps this object alive through the progress window.
    void CheckVersion(QWidget* parent, const QString& productID, bool interactive);
};
