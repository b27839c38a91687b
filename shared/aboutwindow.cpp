#include "aboutwindow.h"

#include <QPointer>

namespace {
QPointer<wAbout> openWindow;
}

wAbout* wAbout::instance()
{
    if (!openWindow)
        openWindow = new wAbout;
    return openWindow;
}

wAbout::wAbout()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ..."));
    show();
}
