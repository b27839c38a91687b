#pragma once
// The message file: one small XML file per SMS, dropped into the relay folder for the relay
// service. Both programs write it through writeMessageFile.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace messagefile {

// The value as XML 1.0 character data: "&", "<" and ">" as entity references; characters that
// XML 1.0 cannot carry (C0 controls other than tab, LF and CR, U+FFFE, U+FFFF, unpaired
// surrogates) are left out. Everything else stands as it is.
QString xmlCharacterData(const QString& value);

// The seven lines of the file, each ending in "\n", as UTF-8.
QByteArray content(const QString& number, const QString& message, const QString& from,
                   const QString& networkId);

// How many names are drawn before a folder counts as full.
inline constexpr int MaxNameDraws = 100;

// Writes one message file named <0..1000000>.Xml into the folder relayPath names (a file URL
// path ending in "/", as the Settings window stores it, or a plain absolute path).
// 0: written. 1: no file object for the path, or no free name after MaxNameDraws draws.
// A file that cannot be created raises the nil-object error.
// A file already in the folder is never replaced, and the relay service never sees a
// half-written file: the text goes to a hidden temporary file that is then linked to its name.
int32_t writeMessageFile(const QString& relayPath, const QString& number, const QString& message,
                         const QString& from, const QString& networkId);

// How a written file gets its final name without replacing another: a hard link, else a rename
// that refuses to replace, else (file systems that can do neither) creating the final name
// exclusively and writing it in place.
enum class PublishMethod { HardLink, RenameNoReplace, ExclusiveCreate };

// Tests start at a later method, as on a file system without the earlier ones.
void setFirstPublishMethodForTests(PublishMethod method);
// Tests look at the folder when the hidden temporary file is complete, before it is published.
void setBeforePublishHookForTests(std::function<void(const QString& temporaryPath)> hook);

} // namespace messagefile
