#pragma once
// The update check's pure logic: the page address, reading an element of the update page, the
// version comparison and the progress window's megabytes line.

#include <QString>
#include <QStringView>

namespace autoupdate {

// "http://" + host + "/autoupdate/" + productID + ".html"; host may carry ":port".
QString UpdatePageURL(const QString& host, const QString& productID);

// The text between the first "<tagName>" and the first "</tagName>" of source, both searched
// from the start. A missing opening tag counts as position 0; a missing closing tag, or one
// that stands before the text would begin, gives empty text.
QString ParseKey(const QString& tagName, const QString& source);

// True when candidate ranks after current in an ordinal text comparison: "2.0.10" is newer
// than "2.0.0", "10.0.0" and " 2.1" are not.
bool IsNewerVersion(QStringView candidate, QStringView current);

// A byte count in megabytes with at most two decimals: 1572864 gives "1.5", 131072 "0.13".
QString MegabyteFigure(qint64 bytes);
// "1.5MB of 5 MB"
QString ProgressLine(qint64 bytesReceived, qint64 totalBytes);

} // namespace autoupdate
