#include "settingswindow.h"

wGeneralSettings::wGeneralSettings()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Settings"));
    show();
}
