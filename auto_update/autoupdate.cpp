/*
 * Checks the update server's page for a newer program version and, if the user accepts, downloads
 * the update archive into a file they choose while the progress window shows it. CheckVersion
 * fetches the page with a blocking Get on a local HTTPSocket and reads its version element. A
 * newer version leads to a prompt, a save dialog and Update. Update hands this object to the
 * progress window and starts the inherited download, which returns at once. From then on the
 * Event_ handlers drive the window: progress fills the bar and the megabytes line, an error shows
 * in the title, and completion closes the window.
 */
#include "autoupdate.h"

#include "autoupdatewindow.h"
#include "framework/dialogs.h"
#include "framework/text.h"
#include "programinfo.h"
#include "updatelogic.h"

#include <QLabel>
#include <QProgressBar>

#include <climits>

using namespace framework;

namespace {

// A function-local static, so the override is empty until first set whatever the order of static
// initialisation. While it is empty, UpdateHost gives the build setting.
QString& updateHostOverride() {
    static QString host;
    return host;
}

// The page is waited for this long without progress.
constexpr int PageTimeoutSeconds = 5;

// QProgressBar counts in int: totals beyond its range are shown in coarser steps.
int progressShift(qint64 totalBytes, qint64 bytesReceived) {
    // The larger of the two counts is used, so a body longer than the announced total still fits.
    // Each step of 10 divides by 1024. Example: a total of 3221225472 bytes is above INT_MAX, and
    // shift 10 gives 3145728, so the bar counts kibibytes.
    int shift = 0;
    while ((std::max(totalBytes, bytesReceived) >> shift) > INT_MAX)
        shift += 10;
    return shift;
}

} // namespace

cAutoUpdate::cAutoUpdate() = default;
cAutoUpdate::~cAutoUpdate() = default;

QString cAutoUpdate::UpdateHost() {
    const QString& host = updateHostOverride();
    return host.isEmpty() ? QStringLiteral(KESTRINE_UPDATE_HOST) : host;
}

void cAutoUpdate::SetUpdateHost(const QString& host) {
    updateHostOverride() = host;
}

QString cAutoUpdate::ParseKey(const QString& tagName, const QString& source) const {
    return autoupdate::ParseKey(tagName, source);
}

void cAutoUpdate::CheckVersion(QWidget* parent, const QString& productID, bool interactive) {
    HTTPSocket pageSocket;
    MessageDialog dialog;
    SaveAsDialog saveDialog;

    const QString page =
        pageSocket.Get(autoupdate::UpdatePageURL(UpdateHost(), productID), PageTimeoutSeconds);
    // The version is overwritten on every call. The URL, name and description are set only when
    // the version is newer, so otherwise they keep an earlier check's values.
    UpdateVersion = ParseKey(QStringLiteral("version"), page);

    // A failed or timed-out fetch gives empty or partial text, so the version is empty and the
    // last branch reports "unavailable".
    if (!UpdateVersion.isEmpty() &&
        autoupdate::IsNewerVersion(UpdateVersion, mProgramInfo::pProgramVersion)) {
        UpdateURL = ParseKey(QStringLiteral("url"), page);
        UpdateName = ParseKey(QStringLiteral("name"), page);
        UpdateDescription = ParseKey(QStringLiteral("description"), page);

        dialog.Icon = 2;
        dialog.ActionButton.Caption = QStringLiteral("Download Now");
        dialog.CancelButton.Visible = true;
        dialog.CancelButton.Caption = QStringLiteral("Cancel");
        dialog.Message = QStringLiteral("Version Available:  ") + UpdateVersion;
        dialog.Explanation = UpdateName + EndOfLine + QStringLiteral("Version: ") + UpdateVersion +
                             EndOfLine + EndOfLine + UpdateDescription;
        if (dialog.ShowModalWithin(parent) == MessageDialog::Result::Action) {
            saveDialog.InitialDirectory = DesktopFolder();
            saveDialog.PromptText = QStringLiteral("Select the Save Location");
            saveDialog.SuggestedFileName = productID + QStringLiteral(".zip");
            // SaveItem holds the chosen file, or nothing when the dialog gave none. Only a chosen
            // file starts Update.
            SaveItem = saveDialog.ShowModalWithin(parent);
            if (SaveItem)
                Update(*SaveItem, parent);
        }
    } else if (!UpdateVersion.isEmpty()) {
        // A non-interactive check stays silent when the program is up to date.
        if (interactive) {
            dialog.Icon = 2;
            dialog.ActionButton.Caption = QStringLiteral("Close");
            dialog.Message = QStringLiteral("Version Download for ") + Uppercase(productID) +
                             EndOfLine +
                             QStringLiteral("You Currently Have the Latest Version ...");
            dialog.Explanation = QStringLiteral("Please Try Again at a Later Date ...");
            dialog.ShowModalWithin(parent);
        }
    } else if (interactive) {
        dialog.Icon = 2;
        dialog.ActionButton.Caption = QStringLiteral("Close");
        dialog.Message = QStringLiteral("Version Download for ") + Uppercase(productID) +
                         EndOfLine + QStringLiteral("Currently Unavailable ...");
        dialog.Explanation = QStringLiteral("Please Try Again Later ...");
        dialog.ShowModalWithin(parent);
    }

    // pageSocket never started a download, so Close only stops its timer and bumps its generation.
    pageSocket.Close();
}

void cAutoUpdate::Update(const FolderItem& file, QWidget*) {
    // shared_from_this needs this object to be owned by a shared_ptr. instance() opens the window
    // when none is open, and the window then keeps this object alive.
    wAutoUpdate::instance()->Associate(shared_from_this());
    wAutoUpdate::instance()->stTitle()->setText(UpdateName);
    // A refused URL, or a file that cannot be opened, queues Event_Error and starts no transfer.
    Get(UpdateURL, file);
    // A refused address leaves the chosen file alone, attributes included. The file is only
    // ever saved: never opened, unpacked or made executable.
    if (isDownloading())
        SetMacTypeAndCreator(file.path(), QStringLiteral("Zip"), QStringLiteral("Zip"));
}

void cAutoUpdate::Event_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, QByteArrayView) {
    const int shift = progressShift(totalBytes, bytesReceived);
    // The total and the count are shifted alike, so the bar keeps their ratio.
    wAutoUpdate::instance()->pbDownload()->setMaximum(int(totalBytes >> shift));
    wAutoUpdate::instance()->pbDownload()->setValue(int(bytesReceived >> shift));
    wAutoUpdate::instance()->stProgress()->setText(
        autoupdate::ProgressLine(bytesReceived, totalBytes));
}

void cAutoUpdate::Event_Error(int code) {
    // The code is a QNetworkReply::NetworkError value or FileError (1000), shown as a number.
    wAutoUpdate::instance()->stTitle()->setText(QStringLiteral("Error: ") + Str(int32_t(code)));
}

void cAutoUpdate::Event_DownloadComplete(const QString&, int, const InternetHeaders&,
                                         const FolderItem&) {
    // Closing the window may release the window's hold on this checker; stay alive until the
    // handler is done.
    const std::shared_ptr<cAutoUpdate> keepAlive = weak_from_this().lock();
    // The transfer was released before this handler ran, so the window's closeEvent has nothing to
    // end. WA_DeleteOnClose then deletes the window, along with its hold on this object.
    wAutoUpdate::instance()->close();
}
