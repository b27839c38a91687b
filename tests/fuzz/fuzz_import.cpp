// A recipient file's bytes through the Mac Roman decoding, the line reading and the field split
// of both importers: one row per line read, each row's cells its fields.
#include "framework/files.h"
#include "fuzzcommon.h"
#include "listbox.h"
#include "recipientimport.h"

#include <QApplication>
#include <QFile>
#include <QStringDecoder>

#include <cstdint>

namespace {

// The lines as a reader should see them: LF, CR and CRLF end a line; a final ending adds none;
// an empty file is one empty line.
QStringList referenceLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines << current;
            current.clear();
        } else {
            current += text[i];
        }
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = folder().filePath(QStringLiteral("recipients.csv"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringDecoder decoder("macintosh");
    const QStringList lines = referenceLines(decoder.decode(bytes));

    // One list per importer for the whole run, emptied before each import as the importers do.
    static Listbox lists[2];
    for (int importer = 0; importer < 2; ++importer) {
        const QChar separator = importer == 0 ? QChar(u',') : QChar(u'\t');
        Listbox& list = lists[importer];
        list.DeleteAllRows();
        auto stream = framework::OpenAsTextFile(framework::FolderItem(path));
        check(stream != nullptr);
        stream->setEncoding(framework::TextEncoding::MacRoman);
        const int32_t count = recipientimport::readLines(*stream, separator, list);
        check(count == lines.size());
        check(list.ListCount() == count);
        for (int row = 0; row < count; ++row) {
            const QStringList fields = lines[row].split(separator);
            check(list.ColumnCount() >= fields.size());
            for (int column = 0; column < list.ColumnCount(); ++column)
                check(list.Cell(row, column) == fields.value(column));
        }
    }
    return 0;
}
