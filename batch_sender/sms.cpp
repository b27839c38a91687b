/*
 * Writes one message file from the main window's relay label, hidden number field and signature
 * label, plus the default network ID string, with no flush for each file.
 */
#include "sms.h"

#include "codebasestd.h"
#include "mainwindow.h"
#include "messagefile.h"

#include <QLabel>

namespace SMS {

int32_t CreateSMSMessage(const QString& messageText) {
    const wMain* window = wMain::instance();
    return messagefile::writeMessageFile(
        window->lblRelayPath()->text(), window->edtNumber()->text(), messageText,
        window->lblFrom()->text(), mCodebaseStd::proDefaultNetworkIDString,
        messagefile::Flush::None);
}

} // namespace SMS
