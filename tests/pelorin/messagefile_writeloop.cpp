// Writes message files into a relay folder, one after another, until it is killed: a test
// kills it part-way and looks at what is left in the folder. With "once, removal busy" it
// writes one file on a file system that can neither link nor rename and refuses to remove
// the hidden temporary file until the file is written (as smbnetfs does), then ends normally.
//
//   messagefile_writeloop <relay path> <publish method number> ["once, removal busy"]
#include "messagefile.h"

#include <QString>

#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4)
        return 2;
    messagefile::setFirstPublishMethodForTests(messagefile::PublishMethod(std::atoi(argv[2])));
    const QString relayPath = QString::fromLocal8Bit(argv[1]);
    if (argc == 4) {
        using messagefile::SystemStep;
        messagefile::setStepErrorForTests(SystemStep::NameTemporary, EOPNOTSUPP);
        messagefile::setStepErrorForTests(SystemStep::RemoveTemporary, EBUSY);
        const int32_t result =
            messagefile::writeMessageFile(relayPath, QStringLiteral("0123"), QStringLiteral("once"),
                                          QStringLiteral("Once"), QString());
        messagefile::setStepErrorForTests(SystemStep::RemoveTemporary, 0);
        return result;
    }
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
