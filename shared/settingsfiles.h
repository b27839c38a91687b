#pragma once
// The two line-based settings files: one "<key>value</key>" line per value, in a fixed order.

#include <QString>

#include <cstdint>

namespace mGeneralSettings {

inline QString pFrom;
inline QString pRelayPath;
inline QString pUpdateAtStartup;

// After loading, and after saving, the relay path ends in "/" or "\"; the file keeps it as it
// was saved.
void LoadPrefs();
QString ParsePrefs(const QString& source, const QString& tagName);
// Stores the three values (the relay path as loading the file will give it), then replaces the
// file whole; a file that cannot be written keeps its old content and raises the nil-object
// error.
void SavePrefs(const QString& from, const QString& relayPath, const QString& updateAtStartup);

// A value that the line format cannot carry as it stands (a line break, its own closing tag)
// is written in a marked, percent-encoded form that loading turns back into the value.
QString encodeValue(const QString& value, const QString& tagName);
QString decodeValue(const QString& stored);

} // namespace mGeneralSettings

namespace mScreenSettings {

inline int32_t pWinHeight = 0;
inline int32_t pWinWidth = 0;
inline int32_t pWinLeft = 0;
inline int32_t pWinTop = 0;
inline int32_t pWinTrans = 0; // five-value form only: carried through unchanged

// Reads the window-position file; in the four-value form it also applies it to the main window.
void LoadPrefs();
int32_t ParsePrefs(const QString& source, const QString& tagName);
// Takes the main window's geometry and replaces the file whole.
void SavePrefs();

} // namespace mScreenSettings
