/*
 * Splits each line of a text stream at one separator character and appends the fields as one row
 * of the list. readLines calls splitFields once per line, reusing one vector of views, and sends
 * every row through a single BulkAppend that is finished after the last line. It widens the list's
 * columns whenever a line has more fields than the list has columns.
 */
#include "recipientimport.h"

#include "framework/files.h"
#include "listbox.h"

#include <QString>

#include <limits>
#include <stdexcept>

namespace recipientimport {

void splitFields(QStringView line, QChar separator, std::vector<QStringView>& fields) {
    fields.clear();
    const char16_t* units = line.utf16();
    const char16_t sought = separator.unicode();
    const qsizetype size = line.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] == sought) {
            fields.emplace_back(units + start, i - start);
            start = i + 1;
        }
    }
    // The field after the last separator is always added, so "a,b," gives three fields with the
    // last one empty.
    fields.emplace_back(units + start, size - start);
}

int32_t readLines(framework::TextInputStream& stream, QChar separator, Listbox& list) {
    int32_t rowCounter = 0;
    std::vector<QStringView> fields;
    // The views hear of the new rows once, at the end, not once per line.
    RecipientListModel::BulkAppend rows(*list.rows());
    qsizetype columns = list.ColumnCount();
    do {
        if (rowCounter == std::numeric_limits<int32_t>::max())
            throw std::length_error("too many lines to count");
        ++rowCounter;
        const QStringView line = stream.ReadLineView();
        splitFields(line, separator, fields);
        if (columns < qsizetype(fields.size())) {
            list.setColumnCount(int(fields.size()));
            columns = list.ColumnCount();
        }
        rows.add(fields);
    } while (!stream.Eof());
    rows.finish();
    return rowCounter;
}

} // namespace recipientimport
