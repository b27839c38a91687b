#pragma once
// What Quindle's window tests share: the real application object, set up as main() does, and
// a main window opened on settings files written for the test.

#include "framework/dialogs.h"
#include "listbox.h"
#include "mainwindow.h"
#include "programinfo.h"
#include "quindle.h"
#include "settingswindow.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testwindows.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QTest>

#include <optional>

// main() of a Quindle test: what the program does before its application object exists, then
// the application object.
#define QUINDLE_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        prepareQuindle();                                                                          \
        Quindle app(argc, argv);                                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

namespace quindletest {

inline void writeGeneralSettings(const TestEnvironment& env, const QString& from,
                                 const QString& relayPath,
                                 const QString& update = QStringLiteral("FALSE")) {
    env.writeGeneralSettings(QStringLiteral("Quindle_Preferences.r10"), from, relayPath, update);
}

inline void writeScreenSettings(const TestEnvironment& env, const QStringList& lines) {
    env.writeSettingsFile(QStringLiteral("Quindle_Screen.r10"), lines);
}

inline QStringList screenLines(int height, int width, int left, int top) {
    return {QStringLiteral("<pWinHeight>%1</pWinHeight>").arg(height),
            QStringLiteral("<pWinWidth>%1</pWinWidth>").arg(width),
            QStringLiteral("<pWinLeft>%1</pWinLeft>").arg(left),
            QStringLiteral("<pWinTop>%1</pWinTop>").arg(top)};
}

// Opens the main window as the program does and waits until it is in front; nullptr when it
// does not get there.
inline wMain* openMainWindow() {
    wMain* window = wMain::instance();
    if (!QTest::qWaitForWindowExposed(window) || !activate(window))
        return nullptr;
    return window;
}

// Removes every window a test left, without running their close handlers.
inline void closeEverything() {
    for (wGeneralSettings* settings : topLevelWindows<wGeneralSettings>())
        delete settings;
    delete qobject_cast<wMain*>(MainWindowBase::open());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible())
            widget->close();
}

inline void selectRows(Listbox* list, std::initializer_list<int> rows) {
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline const framework::ShownDialog* lastShown() {
    const auto& shown = framework::DialogRecorder::shown();
    return shown.empty() ? nullptr : &shown.back();
}

} // namespace quindletest
