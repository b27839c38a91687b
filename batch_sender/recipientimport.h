#pragma once
// Reading a recipient file into the list: one row per line, fields split at one separator
// character, no quoting, no trimming.

#include <QChar>
#include <QStringView>

#include <cstdint>
#include <vector>

class Listbox;
namespace framework {
class TextInputStream;
}

namespace recipientimport {

// The fields of line as the framework's CountFields and NthField give them: k separators make
// k + 1 fields, so an empty line is one empty field. The views point into line.
void splitFields(QStringView line, QChar separator, std::vector<QStringView>& fields);

// Reads stream to its end, adding one row per line to list (at least one: an empty file is one
// empty line) and widening the list when a line has more fields than it has columns; the list
// never narrows. Returns the number of lines read.
int32_t readLines(framework::TextInputStream& stream, QChar separator, Listbox& list);

} // namespace recipientimport
