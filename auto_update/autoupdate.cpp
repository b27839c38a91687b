#include "autoupdate.h"

cAutoUpdate::cAutoUpdate() = default;

void cAutoUpdate::CheckVersion(QWidget*, const QString&, bool) {}
