// Shows Quindle's main window with an imported recipient list, some rows selected and a
// message typed, and saves a picture of it:
//
//   quindle_screenshot out.png      (under xvfb-run for the real window system)

#include "benchcommon.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "listbox.h"

#include <QItemSelectionModel>

int main(int argc, char** argv) {
    // The benchmarks' preparations apart from forcing the offscreen platform, so the picture comes
    // from whatever window system runs the program.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    prepareQuindle();
    Quindle app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("quindle.png");

    QTemporaryDir work;
    // The session's settings point the relay folder at the work folder, and the window is shown
    // and activated before anything is loaded.
    bench::QuindleSession session(work.path());
    wMain* window = session.window();

    const QString list = work.path() + QStringLiteral("/recipients.csv");
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The list includes a quoted name holding a comma, an international number and a line with
    // bytes above 0x7F, so the picture shows how the import handles each.
    file.write("Ann Baker,07700 900123\nBob Carter,07700 900456\nCy Dunn,+44 7700 900789\n"
               "Dora Evans,07700 900321\n\"Smith, Ann\",07700 900654\nEve Fox,07700 900987\n"
               "Jos\x8A Garc\x92"
               "a,07700 900111\nHal Ives,07700 900222\n");
    file.close();
    // The queued answer stands in for the open-file dialog, so Import_CSV reads this file without
    // anyone choosing it.
    framework::DialogRecorder::queueFileAnswer(list);
    window->Import_CSV();
    // Rows 0, 2 and 3 are added to the selection as whole rows, leaving the others unselected.
    for (int row : {0, 2, 3})
        window->Listbox1()->selectionModel()->select(window->Listbox1()->model()->index(row, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
    window->edtMessage()->setText(QStringLiteral("Hello [Name], your table is ready for 8 pm."));
    // Waiting lets queued events and painting run before the window is grabbed.
    QTest::qWait(300);
    window->grab().save(out);
    // Width and Height give the content area without the menu bar, while the saved picture is the
    // whole window.
    std::printf("saved %s (%dx%d content)\n", qPrintable(out), window->Width(), window->Height());
    delete window;
    return 0;
}
