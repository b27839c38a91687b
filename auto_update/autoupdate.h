#pragma once
// One update check against the maker's update server, and the download it may start.
//
// Make it with std::make_shared: a download that it starts hands the object to the progress
// window, which keeps it alive until the window closes.

#include "httpsocket.h"

#include "framework/files.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

class cAutoUpdate : public framework::HTTPSocket, public std::enable_shared_from_this<cAutoUpdate> {
    Q_OBJECT
public:
    cAutoUpdate();
    ~cAutoUpdate() override;

    // Fetches the update page of productID, compares its version with the program's and offers
    // a newer one within parent; reports "latest" or "unavailable" only when interactive.
    void CheckVersion(QWidget* parent, const QString& productID, bool interactive);

    void Event_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes,
                               QByteArrayView newData) override;
    void Event_Error(int code) override;
    void Event_DownloadComplete(const QString& url, int status,
                                const framework::InternetHeaders& headers,
                                const framework::FolderItem& file) override;

    // The update server's host (optionally host:port): the build setting unless replaced here;
    // an empty text restores the build setting.
    static QString UpdateHost();
    static void SetUpdateHost(const QString& host);

    // What the check read from the page, and the file chosen for the download.
    const QString& updateVersion() const { return UpdateVersion; }
    const QString& updateURL() const { return UpdateURL; }
    const QString& updateName() const { return UpdateName; }
    const QString& updateDescription() const { return UpdateDescription; }
    const std::optional<framework::FolderItem>& saveItem() const { return SaveItem; }

protected:
    // Opens the progress window, starts the download into file and returns at once.
    void Update(const framework::FolderItem& file, QWidget* parent);
    QString ParseKey(const QString& tagName, const QString& source) const;

    QString UpdateVersion;
    QString UpdateURL;
    QString UpdateName;
    QString UpdateDescription;
    std::optional<framework::FolderItem> SaveItem;
};
