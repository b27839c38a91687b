#pragma once
#include <cstdint>

// Pelorin's message file writer: one message file from what the main window shows.
namespace SMS {
// Writes the message file for the number, message, signature and relay folder that the main
// window shows now. 0: written; 1: no file object for the path (or no free name). A file
// that cannot be created raises the nil-object error.
int32_t CreateSMSMessage();
} // namespace SMS
