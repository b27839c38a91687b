#pragma once
// Records the update checks a main window asks for instead of making them, while it exists.
// Only for tests that link kestrine_mainwindow.

#include "mainwindowbase.h"

#include <QList>
#include <QString>

class QWidget;

class UpdateCheckRecorder {
public:
    struct Check {
        QWidget* window = nullptr;
        QString productKey;
        bool interactive = false;
    };

    UpdateCheckRecorder() {
        MainWindowBase::setUpdateCheckForTests(
            [this](QWidget* window, const QString& productKey, bool interactive) {
                checks.append({window, productKey, interactive});
            });
    }
    ~UpdateCheckRecorder() { MainWindowBase::setUpdateCheckForTests({}); }
    UpdateCheckRecorder(const UpdateCheckRecorder&) = delete;
    UpdateCheckRecorder& operator=(const UpdateCheckRecorder&) = delete;

    QList<Check> checks;
};
