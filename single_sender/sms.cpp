/*
 * Reads the relay folder, number, message and signature from the main window, which instance()
 * would first create if none were open, and passes them to the message-file writer.
 */
#include "sms.h"

#include "codebasestd.h"
#include "framework/controls.h"
#include "mainwindow.h"
#include "messagefile.h"

#include <QLabel>
#include <QLineEdit>

namespace SMS {

int32_t CreateSMSMessage() {
    wMain* window = wMain::instance();
    return messagefile::writeMessageFile(
        window->lblRelayPath()->text(), window->edtNumber()->text(), window->edtMessage()->Text(),
        window->lblFrom()->text(), mCodebaseStd::proDefaultNetworkIDString,
        messagefile::Flush::FileAndName);
}

} // namespace SMS
