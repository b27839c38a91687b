#pragma once
#include <cstdint>

// Pelorin's message file writer: one message file from what the main window shows.
namespace SMS {
// Writes the message file for the number, message, signature and relay folder that the main
// window shows now, its data flushed to disk before it is named, so that "Message Sent ..."
// never reports a file that a power cut can empty. 0: written; 1: no file object for the path
// (or no free name). A file that cannot be created, written or flushed raises the nil-object
// error.
int32_t CreateSMSMessage();
} // namespace SMS
