// Writes message files into a relay folder, one after another, until it is killed: a test
// kills it part-way and looks at what is left in the folder.
//
//   messagefile_writeloop <relay path> <publish method number>
#include "messagefile.h"

#include <QString>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    messagefile::setFirstPublishMethodForTests(messagefile::PublishMethod(std::atoi(argv[2])));
    const QString relayPath = QString::fromLocal8Bit(argv[1]);
    // Flushing each file keeps it in the making for a while, so that a kill lands inside the
    // writing about as often as between files.
    const QString message(20000, QLatin1Char('m'));
    for (;;) {
        if (messagefile::writeMessageFile(relayPath, QStringLiteral("0123"), message,
                                          QStringLiteral("Loop"), QString(),
                                          messagefile::Flush::FileAndName) != 0)
            return 1;
    }
}
