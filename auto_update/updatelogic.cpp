/*
 * Builds the update page's address and wraps framework text helpers for reading page elements,
 * comparing versions and formatting megabytes.
 */
#include "updatelogic.h"

#include "framework/text.h"

using namespace framework;

namespace autoupdate {

QString UpdatePageURL(const QString& host, const QString& productID) {
    return QStringLiteral("http://") + host + QStringLiteral("/autoupdate/") + productID +
           QStringLiteral(".html");
}

QString ParseKey(const QString& tagName, const QString& source) {
    return TextBetweenTags(source, tagName);
}

bool IsNewerVersion(QStringView candidate, QStringView current) {
    return Compare(candidate, current) > 0;
}

QString MegabyteFigure(qint64 bytes) {
    // Counts hundredths of 1048576 bytes. Example: 1572864 bytes is 150 hundredths, shown as 1.5.
    return Str(Round(double(bytes) / 1048576.0 * 100.0) / 100.0);
}

QString ProgressLine(qint64 bytesReceived, qint64 totalBytes) {
    return MegabyteFigure(bytesReceived) + QStringLiteral("MB of ") + MegabyteFigure(totalBytes) +
           QStringLiteral(" MB");
}

} // namespace autoupdate
