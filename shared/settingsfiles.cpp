/*
 * Reads and writes the two line-based settings files, taking each value back by its line position
 * and its tag. General settings pass through encodeValue and decodeValue, so a value with a line
 * break or its own closing tag still fits on one line. The relay path gets a trailing separator on
 * both load and save. For the screen settings, the program profile's window-position form decides
 * whether a fifth line is read and written, and whether loading applies the geometry to the main
 * window. Loading returns without touching the globals when no file can be opened; saving raises
 * the nil-object error when the file cannot be created.
 */
#include "settingsfiles.h"

#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"
#include "mainwindowaccess.h"
#include "programinfo.h"
#include "programprofile.h"

#include <QByteArray>

using namespace framework;

namespace {

// A stored value that begins with this is percent-encoded; a plain value that itself starts with
// it is encoded too, so decoding never misreads it.
const QString EncodedMarker = QStringLiteral("%%");

QString settingsLine(const QString& key, const QString& value)
{
    // Example: key "pFrom" with value "Ann" gives "<pFrom>Ann</pFrom>"; the value is not escaped
    // here, so general settings are encoded before they reach this.
    return u'<' + key + u'>' + value + QStringLiteral("</") + key + u'>';
}

std::unique_ptr<TextOutputStream> createSettingsFile(const QString& bareName)
{
    // A missing file object or a failed create raises the nil-object error rather than returning
    // null, so SavePrefs stops before it writes any line.
    const auto item = GetFolderItem(bareName, FolderItemKind::BareName);
    if (!item)
        throwNilObject("no file object for the settings file");
    auto stream = CreateTextFile(*item);
    if (!stream)
        throwNilObject("the settings file cannot be created");
    return stream;
}

std::unique_ptr<TextInputStream> openSettingsFile(const QString& bareName)
{
    const auto item = GetFolderItem(bareName, FolderItemKind::BareName);
    // A null result makes LoadPrefs return without changing any stored value.
    if (!item)
        return nullptr;
    return OpenAsTextFile(*item);
}

// The relay path with "/" added unless it ends in "/" or "\".
QString relayPathAsLoaded(const QString& relayPath)
{
    // Without it a message file's name would be added to the folder's own name and the file
    // would land beside the folder, in its parent.
    const QString last = Right(relayPath, 1);
    // Example: "/data/relay" becomes "/data/relay/", while "C:\relay\" stays as it is.
    if (last != u"/" && last != u"\\")
        return relayPath + u'/';
    return relayPath;
}

} // namespace

namespace mGeneralSettings {

// Takes the text between this tag pair in one line; which line holds which key is fixed by the
// read order in LoadPrefs.
QString ParsePrefs(const QString& source, const QString& tagName) { return TextBetweenTags(source, tagName); }

QString encodeValue(const QString& value, const QString& tagName)
{
    // Encoding is needed only when a line break would split the line, when the closing tag would
    // end the value early, or when a plain value starting with the marker would be taken for an
    // encoded one.
    const bool needsEncoding = value.contains(u'\n') || value.contains(u'\r') ||
                               value.contains(QString(QStringLiteral("</") + tagName + u'>')) ||
                               value.startsWith(EncodedMarker);
    if (!needsEncoding)
        return value;
    // Only "%", line breaks and "<" are escaped: "<" breaks up any closing tag, and escaping "%"
    // keeps decoding unambiguous. Example: "a\nb" becomes "%%a%0Ab".
    QString encoded = EncodedMarker;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '%':
            encoded += QStringLiteral("%25");
            break;
        case '\n':
            encoded += QStringLiteral("%0A");
            break;
        case '\r':
            encoded += QStringLiteral("%0D");
            break;
        case '<':
            encoded += QStringLiteral("%3C");
            break;
        default:
            encoded += c;
        }
    }
    return encoded;
}

QString decodeValue(const QString& stored)
{
    if (!stored.startsWith(EncodedMarker))
        return stored;
    // Drops the two-character marker, then percent-decodes the UTF-8 bytes, so characters left
    // unescaped, non-ASCII ones included, come back unchanged. Example: "%%a%0Ab" gives "a\nb".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.mid(2).toUtf8()));
}

void LoadPrefs()
{
    auto stream = openSettingsFile(mProgramInfo::pGeneralSettingsFileName);
    if (!stream)
        return;
    // Lines are read in the order SavePrefs writes them, and each line is searched only for its
    // own tag.
    pFrom = decodeValue(ParsePrefs(stream->ReadLine(), QStringLiteral("pFrom")));
    pRelayPath = decodeValue(ParsePrefs(stream->ReadLine(), QStringLiteral("pRelayPath")));
    pUpdateAtStartup =
        decodeValue(ParsePrefs(stream->ReadLine(), QStringLiteral("pUpdateAtStartup")));
    pRelayPath = relayPathAsLoaded(pRelayPath);
}

void SavePrefs(const QString& from, const QString& relayPath, const QString& updateAtStartup)
{
    // The globals are set before the file is created, so a failed create still leaves the new
    // values in force for this run.
    pFrom = from;
    // In force at once as the next start will load it; the file keeps the text as given.
    pRelayPath = relayPathAsLoaded(relayPath);
    pUpdateAtStartup = updateAtStartup;
    auto stream = createSettingsFile(mProgramInfo::pGeneralSettingsFileName);
    const auto write = [&stream](const char16_t* key, const QString& value) {
        const QString tag = QString::fromUtf16(key);
        stream->WriteLine(settingsLine(tag, encodeValue(value, tag)));
    };
    write(u"pFrom", pFrom);
    write(u"pRelayPath", relayPath);
    write(u"pUpdateAtStartup", pUpdateAtStartup);
    stream->Close();
}

} // namespace mGeneralSettings

namespace mScreenSettings {

int32_t ParsePrefs(const QString& source, const QString& tagName)
{
    // The text between the tags becomes a number through Val and then ToInt32.
    return ToInt32(Val(TextBetweenTags(source, tagName)));
}

void LoadPrefs()
{
    auto stream = openSettingsFile(mProgramInfo::pScreenSettingsFileName);
    if (!stream)
        return;
    pWinHeight = ParsePrefs(stream->ReadLine(), QStringLiteral("pWinHeight"));
    pWinWidth = ParsePrefs(stream->ReadLine(), QStringLiteral("pWinWidth"));
    pWinLeft = ParsePrefs(stream->ReadLine(), QStringLiteral("pWinLeft"));
    pWinTop = ParsePrefs(stream->ReadLine(), QStringLiteral("pWinTop"));
    // Returning here, before the main window is looked up, lets the five-value form load even when
    // no main window exists yet.
    if (programProfile().windowPosition == WindowPositionForm::FiveValues) {
        pWinTrans = ParsePrefs(stream->ReadLine(), QStringLiteral("pWinTrans"));
        return;
    }
    MainWindowAccess* window = currentMainWindow();
    // In the four-value form, a missing main window raises the nil-object error after the four
    // globals have already been read.
    if (!window)
        throwNilObject("no main window");
    window->SetHeight(pWinHeight);
    window->SetWidth(pWinWidth);
    window->SetLeft(pWinLeft);
    window->SetTop(pWinTop);
}

void SavePrefs()
{
    // The geometry comes from the live window, not from the globals, so the file records where the
    // window is now; pWinTrans is written back as it was loaded.
    MainWindowAccess* window = currentMainWindow();
    if (!window)
        throwNilObject("no main window");
    pWinHeight = window->Height();
    pWinWidth = window->Width();
    pWinLeft = window->Left();
    pWinTop = window->Top();
    auto stream = createSettingsFile(mProgramInfo::pScreenSettingsFileName);
    const auto write = [&stream](const char* key, int32_t value) {
        stream->WriteLine(settingsLine(QString::fromLatin1(key), Str(value)));
    };
    write("pWinHeight", pWinHeight);
    write("pWinWidth", pWinWidth);
    write("pWinLeft", pWinLeft);
    write("pWinTop", pWinTop);
    // Written only in the five-value form, so the number of lines matches what LoadPrefs reads for
    // the same profile.
    if (programProfile().windowPosition == WindowPositionForm::FiveValues)
        write("pWinTrans", pWinTrans);
    stream->Close();
}

} // namespace mScreenSettings
