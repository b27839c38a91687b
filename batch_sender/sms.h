#pragma once
#include <QString>

#include <cstdint>

namespace SMS {

// Writes one message file with messageText as its message, for the number in the main window's
// hidden number field, signed with its signature label, into the folder of its relay label.
// 0: written. 1: no file object for the path (nothing written). A file that cannot be created
// is the nil-object error. Nothing is flushed per file: the batch send flushes the relay
// folder once at the end of its run.
int32_t CreateSMSMessage(const QString& messageText);

} // namespace SMS
