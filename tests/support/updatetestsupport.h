#pragma once
// What the update tests share: the program profile, update pages, one check run the way the
// main window runs it, a local update server with a parent window for each test, and tidying
// up the progress window between tests. Only for tests that link kestrine_autoupdate.

#include "autoupdate.h"
#include "autoupdatewindow.h"
#include "framework/dialogs.h"
#include "localhttpserver.h"
#include "programprofile.h"
#include "testenvironment.h"
#include "testprofile.h"
#include "testwindows.h"

#include <QApplication>
#include <QTest>

#include <memory>

using framework::DialogRecorder::queueAnswer;
using framework::DialogRecorder::queueFileAnswer;
using Result = framework::MessageDialog::Result;
using Route = LocalHttpServer::Route;
using Mode = LocalHttpServer::Mode;

Q_DECLARE_METATYPE(LocalHttpServer::Route)

inline ProgramProfile updateTestProfile() { return sharedTestProfile(); }

inline QString updatePagePath(const QString& key) {
    return QStringLiteral("/autoupdate/") + key + QStringLiteral(".html");
}

// An update page with the four elements, inside some markup as the maker's server writes it.
inline QByteArray updatePage(const QByteArray& version,
                             const QByteArray& url = "http://127.0.0.1:9/none.zip",
                             const QByteArray& name = "Pelorin 2",
                             const QByteArray& description = "New.") {
    return "<html><body>\n<h1><name>" + name + "</name></h1>\n<p>Version <version>" + version +
           "</version></p>\n<p><description>" + description + "</description></p>\n<a><url>" + url +
           "</url></a>\n</body></html>\n";
}

// One check as wMain.CheckForUpdates makes it: a new checker, one call, the reference dropped.
inline std::weak_ptr<cAutoUpdate> runCheck(QWidget* parent, const QString& key, bool interactive) {
    auto checker = std::make_shared<cAutoUpdate>();
    checker->CheckVersion(parent, key, interactive);
    return checker;
}

// Closes a progress window left open and lets its deferred deletion run.
inline void closeProgressWindow() {
    if (wAutoUpdate* window = wAutoUpdate::existing())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline int openProgressWindows() { return int(topLevelWindows<wAutoUpdate>().size()); }

// A local HTTP server on 127.0.0.1 that every update check asks, from start() until stop().
struct LocalUpdateServer {
    LocalUpdateServer() = default;
    LocalUpdateServer(const LocalUpdateServer&) = delete;
    LocalUpdateServer& operator=(const LocalUpdateServer&) = delete;
    ~LocalUpdateServer() { stop(); }

    // False when the server cannot listen.
    [[nodiscard]] bool start() {
        server = std::make_unique<LocalHttpServer>();
        if (!server->listen())
            return false;
        cAutoUpdate::SetUpdateHost(server->hostAndPort());
        return true;
    }

    void stop() {
        cAutoUpdate::SetUpdateHost({});
        server.reset();
    }

    std::unique_ptr<LocalHttpServer> server;
};

// Each test's surroundings: a clean environment, a local update server that the checker asks,
// and the parent window of the check. start() in init(), finish() in cleanup().
struct UpdateTestBench : LocalUpdateServer {
    // False when the server cannot listen. The parent is named and shown as the main window
    // unless a test wants a bare widget.
    [[nodiscard]] bool start(bool asMainWindow = true) {
        env.reset();
        if (!LocalUpdateServer::start())
            return false;
        parent = std::make_unique<QWidget>();
        parent->resize(300, 200);
        if (asMainWindow) {
            parent->setObjectName(QStringLiteral("wMain"));
            parent->show();
        }
        return true;
    }

    void finish() {
        closeProgressWindow();
        parent.reset();
        stop();
    }

    TestEnvironment env;
    std::unique_ptr<QWidget> parent;
};
