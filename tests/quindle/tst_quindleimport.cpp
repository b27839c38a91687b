// The recipient import on Quindle's real main window: rows, columns, status texts, encodings,
// line endings, the cancelled dialog and the unreadable file.

#include "fifowriterwatch.h"
#include "framework/files.h"
#include "menubar1.h"
#include "modaldriver.h"
#include "quindlefixture.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <tuple>

using namespace quindletest;
namespace DialogRecorder = framework::DialogRecorder;
using framework::ShownDialog;

using Rows = QList<QStringList>;

namespace {

// Picks which of the main window's two import entry points a data row runs.
enum class Importer { CSV, TAB };

// Calls the window's import slot directly. The open-file dialog it shows is answered from
// DialogRecorder's queue, or by a ModalDriver when no answer is queued.
void runImport(wMain* window, Importer importer) {
    if (importer == Importer::CSV)
        window->Import_CSV();
    else
        window->Import_TAB();
}

// What the list shows, row by row, every column.
Rows listRows(const Listbox* list) {
    // Reads the list through its own ListCount, ColumnCount and Cell, so rows are compared as the
    // window's code sees them. The model is checked separately elsewhere.
    Rows rows;
    for (int row = 0; row < list->ListCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->ColumnCount(); ++column)
            cells << list->Cell(row, column);
        rows << cells;
    }
    return rows;
}

// Expected rows padded with empty cells to the list's column count.
Rows padded(Rows rows, int columns) {
    // Data rows list only the cells a line produced, while the list always has at least the column
    // count given. Shorter rows are filled with empty strings, so {"Ann"} with 2 columns becomes
    // {"Ann", ""}.
    for (QStringList& row : rows)
        while (row.size() < columns)
            row << QString();
    return rows;
}

QByteArray numberedLines(int count) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes +=
            "Name " + QByteArray::number(i) + ",07700 900" + QByteArray::number(i % 1000) + '\n';
    return bytes;
}

} // namespace

class TestQuindleImport : public QObject {
    Q_OBJECT

private:
    // Writes into the test's temporary folder and replaces any earlier file of the same name,
    // which happens when a test imports more than once.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // Imports bytes through the importer, the dialog answered with their file.
    void importBytes(Importer importer, const QByteArray& bytes) {
        // The extension follows the importer, .csv for CSV and .txt for TAB, matching the filter
        // each importer's dialog offers.
        DialogRecorder::queueFileAnswer(writeFile(
            importer == Importer::CSV ? QStringLiteral("list.csv") : QStringLiteral("list.txt"),
            bytes));
        runImport(m_window, importer);
    }

    TestEnvironment m_env;
    QTemporaryDir m_files;
    wMain* m_window = nullptr;

private Q_SLOTS:
    // Each test gets fresh settings whose relay path points at the temporary folder, a newly
    // opened main window, and a dialog log cleared of whatever opening the window recorded.
    void init() {
        m_env.reset();
        writeGeneralSettings(m_env, QStringLiteral("Sig"), folderUrl(m_files.path()));
        m_window = openMainWindow();
        QVERIFY(m_window);
        DialogRecorder::clear();
    }

    // Closes every window, then clears the recorder so that an unused queued answer cannot answer
    // a dialog in the next test.
    void cleanup() {
        closeEverything();
        DialogRecorder::clear();
    }

    // Each row gives the importer, the file's bytes, the rows expected and the column count the
    // list must end with. The count is never below 2.
    void importsOneRowPerLine_data() {
        QTest::addColumn<Importer>("importer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("columns");

        const Rows annBob{{"Ann", "0123"}, {"Bob", "0456"}};
        // An empty file still yields one row holding one empty cell, not an empty list.
        QTest::newRow("empty file") << Importer::CSV << QByteArray() << Rows{{""}} << 2;
        QTest::newRow("no final line ending")
            << Importer::CSV << QByteArray("Ann,0123\nBob,0456") << annBob << 2;
        // LF, CR and CRLF all end a row, and a line ending after the last line adds no extra row.
        QTest::newRow("final LF") << Importer::CSV << QByteArray("Ann,0123\nBob,0456\n") << annBob
                                  << 2;
        QTest::newRow("final CR") << Importer::CSV << QByteArray("Ann,0123\rBob,0456\r") << annBob
                                  << 2;
        QTest::newRow("final CRLF")
            << Importer::CSV << QByteArray("Ann,0123\r\nBob,0456\r\n") << annBob << 2;
        // A blank line does add a row with one empty cell, whether it comes last or between other
        // lines.
        QTest::newRow("blank last line") << Importer::CSV << QByteArray("Ann,0123\nBob,0456\n\n")
                                         << Rows{{"Ann", "0123"}, {"Bob", "0456"}, {""}} << 2;
        QTest::newRow("blank line between, CRLF")
            << Importer::CSV << QByteArray("Ann,0123\r\n\r\nBob,0456\r\n")
            << Rows{{"Ann", "0123"}, {""}, {"Bob", "0456"}} << 2;
        // A first line that looks like a header is not treated specially and is imported as data.
        QTest::newRow("header-like first line")
            << Importer::CSV << QByteArray("Name,Number\nAnn,0123\n")
            << Rows{{"Name", "Number"}, {"Ann", "0123"}} << 2;
        // Quotes have no meaning to the CSV import. The comma inside them splits the field, which
        // gives three cells and widens the list to three columns.
        QTest::newRow("quoted comma") << Importer::CSV << QByteArray("\"Smith, Ann\",0123\n")
                                      << Rows{{"\"Smith", " Ann\"", "0123"}} << 3;
        // Blanks on either side of the comma are kept in the cells.
        QTest::newRow("blanks kept")
            << Importer::CSV << QByteArray("Ann , 0123\n") << Rows{{"Ann ", " 0123"}} << 2;
        QTest::newRow("one field") << Importer::CSV << QByteArray("Ann\n") << Rows{{"Ann"}} << 2;
        QTest::newRow("empty fields")
            << Importer::CSV << QByteArray(",,\n") << Rows{{"", "", ""}} << 3;
        // The CSV import splits only on commas, so the tab stays inside the cell. Likewise, the
        // TAB import further down splits only on tabs and leaves commas alone.
        QTest::newRow("tab in a CSV line")
            << Importer::CSV << QByteArray("Ann\tX,0123\n") << Rows{{"Ann\tX", "0123"}} << 2;
        QTest::newRow("TAB file") << Importer::TAB << QByteArray("Ann\t0123\nBob\t0456\n") << annBob
                                  << 2;
        QTest::newRow("CSV read by the TAB import")
            << Importer::TAB << QByteArray("Ann,0123\nBob,0456\n")
            << Rows{{"Ann,0123"}, {"Bob,0456"}} << 2;
        QTest::newRow("TAB, three fields")
            << Importer::TAB << QByteArray("Ann\t0123\tx\n") << Rows{{"Ann", "0123", "x"}} << 3;
        // Both importers decode bytes as Mac Roman; the expected strings in these rows are what
        // that decoding must give. UTF-8 input is not detected, so each of its bytes is decoded on
        // its own.
        QTest::newRow("Mac Roman byte 8A") << Importer::CSV << QByteArray("Jos\x8A,0123\n")
                                           << Rows{{QStringLiteral("Jos\u00E4"), "0123"}} << 2;
        QTest::newRow("UTF-8 e-acute read as Mac Roman")
            << Importer::CSV << QByteArray("Ren\xC3\xA9,0456\n")
            << Rows{{QStringLiteral("Ren\u221A\u00A9"), "0456"}} << 2;
        QTest::newRow("Mac Roman, TAB import")
            << Importer::TAB << QByteArray("\x80\x9F\t\xA5\n")
            << Rows{{QStringLiteral("\u00C4\u00FC"), QStringLiteral("\u2022")}} << 2;
        // The explicit length of 10 keeps the NUL bytes in the data. A NUL ends neither a field
        // nor a line, and the NUL after the last LF becomes a row of its own.
        QTest::newRow("NUL bytes")
            << Importer::CSV << QByteArray("An\0n,01\0\n\0", 10)
            << Rows{{QString::fromUtf16(u"An\u0000n", 4), QString::fromUtf16(u"01\u0000", 3)},
                    {QString(QChar(0))}}
            << 2;
    }

    void importsOneRowPerLine() {
        QFETCH(Importer, importer);
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QFETCH(int, columns);

        importBytes(importer, bytes);

        Listbox* list = m_window->Listbox1();
        QCOMPARE(list->ColumnCount(), columns);
        QCOMPARE(listRows(list), padded(rows, columns));
        // The count label is "Rows: n", with n the number of expected rows, including blank ones.
        QCOMPARE(m_window->lblCount()->text(), QStringLiteral("Rows: %1").arg(rows.size()));
        QCOMPARE(m_window->lbInfo()->text(), QStringLiteral("Finished Import ..."));
        QCOMPARE(list->Heading(0), QStringLiteral("Name"));
        QCOMPARE(list->Heading(1), QStringLiteral("Telephone Number"));
        // A completed import leaves nothing selected.
        QCOMPARE(list->SelCount(), 0);
        // The views know of every row.
        QCOMPARE(list->model()->rowCount(), int(rows.size()));
        QCOMPARE(list->model()->index(int(rows.size()) - 1, 0).data().toString(),
                 padded(rows, columns).constLast().constFirst());
    }

    void statusTextsAndDialog_data() {
        QTest::addColumn<Importer>("importer");
        QTest::addColumn<QString>("firstStatus");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::addColumn<QByteArray>("bytes");

        // The CSV status text has no leading blank and the TAB one has one; the size check below
        // holds the data to exactly that.
        QTest::newRow("CSV") << Importer::CSV << QStringLiteral("Select File to Open")
                             << QStringLiteral("csv") << QStringList{QStringLiteral("CSV (*.csv)")}
                             << QByteArray("Ann,0123\n");
        QTest::newRow("TAB") << Importer::TAB << QStringLiteral(" Select File to Open")
                             << QStringLiteral("txt") << QStringList{QStringLiteral("Txt (*.txt)")}
                             << QByteArray("Ann\t0123\n");
    }

    // The real open-file dialog: the list is emptied and the first status text shown before
    // it, and it offers the importer's file type.
    void statusTextsAndDialog() {
        QFETCH(Importer, importer);
        QFETCH(QString, firstStatus);
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QFETCH(QByteArray, bytes);

        // Fills the list with two rows first, so the values read while the dialog is open show
        // that the list was emptied before it appeared.
        importBytes(importer, "Old,0999\nOlder,0888\n");
        QCOMPARE(m_window->lblCount()->text(), QStringLiteral("Rows: 2"));
        QCOMPARE(firstStatus.size(), importer == Importer::CSV ? 19 : 20);

        const QString path = writeFile(QStringLiteral("chosen.") + filter, bytes);
        QString statusDuringDialog, countDuringDialog;
        int rowsDuringDialog = -1;
        QStringList offered;
        // No file answer is queued here, so the real QFileDialog opens, and the ModalDriver's
        // handler runs when it appears. The handler records the window's state at that moment.
        ModalDriver driver;
        driver.then([&](QWidget* widget) {
            statusDuringDialog = m_window->lbInfo()->text();
            countDuringDialog = m_window->lblCount()->text();
            rowsDuringDialog = m_window->Listbox1()->ListCount();
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            QVERIFY(dialog);
            offered = dialog->nameFilters();
            // Types the full path into the dialog's file-name field when that child exists. The
            // accept is queued, so it runs after the handler returns, inside the dialog's own
            // loop.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        });
        runImport(m_window, importer);

        // Confirms the handler actually ran on the dialog.
        QVERIFY(driver.allHandled());
        QCOMPARE(statusDuringDialog, firstStatus);
        QCOMPARE(countDuringDialog, QString());
        QCOMPARE(rowsDuringDialog, 0);
        QCOMPARE(offered, nameFilters);
        // The recorder also logs dialogs that were answered for real, with their kind and the
        // filter passed.
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::OpenFile);
        QCOMPARE(lastShown()->explanation, filter);
        QCOMPARE(m_window->Listbox1()->ListCount(), 1);
        QCOMPARE(m_window->Listbox1()->Cell(0, 1), QStringLiteral("0123"));
        QCOMPARE(m_window->lbInfo()->text(), QStringLiteral("Finished Import ..."));
        QCOMPARE(m_window->lblCount()->text(), QStringLiteral("Rows: 1"));
    }

    // Before any import the second heading reads "Number". A cancelled import leaves it as it is,
    // while a completed import, here the TAB one, sets "Telephone Number" in both the list and the
    // model's header data.
    void headingsAtOpenUntilAnImportCompletes() {
        Listbox* list = m_window->Listbox1();
        QCOMPARE(list->ColumnCount(), 2);
        QCOMPARE(list->Heading(0), QStringLiteral("Name"));
        QCOMPARE(list->Heading(1), QStringLiteral("Number"));
        QCOMPARE(list->horizontalHeader()->isVisible(), true);

        DialogRecorder::queueFileAnswer(std::nullopt);
        m_window->Import_CSV();
        QCOMPARE(list->Heading(1), QStringLiteral("Number"));

        importBytes(Importer::TAB, "Ann\t0123\n");
        QCOMPARE(list->Heading(0), QStringLiteral("Name"));
        QCOMPARE(list->Heading(1), QStringLiteral("Telephone Number"));
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Telephone Number"));
    }

    // After a four-column import, a two-column file keeps all four columns: extra cells are empty
    // and the third heading is empty too. A cancel afterwards empties the rows but keeps the four
    // columns.
    void columnCountOnlyGrows() {
        Listbox* list = m_window->Listbox1();
        importBytes(Importer::CSV, "a,b,c,d\ne,f,g,h\n");
        QCOMPARE(list->ColumnCount(), 4);
        importBytes(Importer::CSV, "Ann,0123\nBob\n");
        QCOMPARE(list->ColumnCount(), 4);
        QCOMPARE(listRows(list), (Rows{{"Ann", "0123", "", ""}, {"Bob", "", "", ""}}));
        QCOMPARE(list->Heading(2), QString());
        // A cancelled import empties the list but keeps its columns.
        DialogRecorder::queueFileAnswer(std::nullopt);
        m_window->Import_TAB();
        QCOMPARE(list->ColumnCount(), 4);
        QCOMPARE(list->ListCount(), 0);
    }

    // The two rows mark the boundary: 10000 lines keep sort direction 1 for a column, while 10001
    // lines switch it to 0.
    void sortDirectionNoneAboveTenThousandLines_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("direction");
        QTest::newRow("10000 lines") << 10000 << 1;
        QTest::newRow("10001 lines") << 10001 << 0;
    }

    void sortDirectionNoneAboveTenThousandLines() {
        QFETCH(int, lines);
        QFETCH(int, direction);
        Listbox* list = m_window->Listbox1();
        QCOMPARE(list->ColumnSortDirection(0), 1);

        importBytes(Importer::CSV, numberedLines(lines));
        // The count label and the last row's name show that every one of the lines arrived.
        QCOMPARE(list->ListCount(), lines);
        QCOMPARE(m_window->lblCount()->text(), QStringLiteral("Rows: %1").arg(lines));
        QCOMPARE(list->Cell(lines - 1, 0), QStringLiteral("Name %1").arg(lines));
        QCOMPARE(list->ColumnSortDirection(0), direction);
        QCOMPARE(list->ColumnSortDirection(1), direction);

        // It stays so for the run, also after a short import that adds a column.
        importBytes(Importer::CSV, "Bob,0456,x\nAnn,0123,y\n");
        QCOMPARE(list->ColumnSortDirection(0), direction);
        QCOMPARE(list->ColumnSortDirection(2), direction);
        QHeaderView* header = list->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionSize(0) / 2, header->height() / 2));
        QCOMPARE(list->Cell(0, 0), direction == 0 ? QStringLiteral("Bob") : QStringLiteral("Ann"));
    }

    // The user's last sort belongs to the rows it sorted: a new import shows no arrow, keeps
    // the file's order, and the next heading click sorts ascending first.
    void aNewImportForgetsTheLastSort() {
        Listbox* list = m_window->Listbox1();
        QHeaderView* header = list->horizontalHeader();
        // Aims at the middle of a heading's section, using its viewport position so that columns
        // after the first are hit correctly.
        const auto clickHeading = [header](int column) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2));
        };
        const QByteArray file = "Bob,2\nAnn,1\nCy,3\n";
        importBytes(Importer::CSV, file);
        // Two clicks sort ascending and then descending, so Cy comes first and the direction reads
        // -1.
        clickHeading(0);
        clickHeading(0);
        QCOMPARE(list->Cell(0, 0), QStringLiteral("Cy"));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(list->ColumnSortDirection(0), -1);

        // Importing the same bytes again hides the arrow, sets the direction back to 1 and keeps
        // the file's order, Bob first. One click then sorts ascending.
        importBytes(Importer::CSV, file);
        QVERIFY(!header->isSortIndicatorShown());
        QCOMPARE(list->ColumnSortDirection(0), 1);
        QCOMPARE(list->Cell(0, 0), QStringLiteral("Bob"));
        clickHeading(0);
        QCOMPARE(listRows(list), (Rows{{"Ann", "1"}, {"Bob", "2"}, {"Cy", "3"}}));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // A selected row is there to show that a cancel clears the selection as well as the rows.
    void cancelAfterAnImport() {
        Listbox* list = m_window->Listbox1();
        importBytes(Importer::CSV, "Ann,0123\nBob,0456\n");
        selectRows(list, {0});
        DialogRecorder::queueFileAnswer(std::nullopt);
        m_window->Import_CSV();
        QCOMPARE(list->ListCount(), 0);
        QCOMPARE(list->SelCount(), 0);
        // A cancel blanks both labels but keeps the headings and the two columns from the import
        // before it.
        QCOMPARE(m_window->lbInfo()->text(), QString());
        QCOMPARE(m_window->lblCount()->text(), QString());
        QCOMPARE(list->Heading(0), QStringLiteral("Name"));
        QCOMPARE(list->Heading(1), QStringLiteral("Telephone Number"));
        QCOMPARE(list->ColumnCount(), 2);
    }

    void unreadableFile_data() {
        QTest::addColumn<Importer>("importer");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("secondStatus");
        // The CSV second status starts with two blanks (36 characters) and the TAB one with none
        // (34), as the size check in the test holds.
        const QString csvStatus = QStringLiteral("  Please Wait ... Importing Data ...");
        const QString tabStatus = QStringLiteral("Please Wait ... Importing Data ...");
        // Makes six rows for each importer from tuples. The name is a C string because addRow
        // formats it with %s.
        for (const auto& [importer, name, status] : {std::tuple{Importer::CSV, "CSV", csvStatus},
                                                     std::tuple{Importer::TAB, "TAB", tabStatus}}) {
            QTest::addRow("%s, a folder", name) << importer << "folder" << status;
            QTest::addRow("%s, its folder removed", name) << importer << "removed" << status;
            QTest::addRow("%s, a FIFO", name) << importer << "fifo" << status;
            QTest::addRow("%s, /dev/zero", name) << importer << "/dev/zero" << status;
            QTest::addRow("%s, /dev/null", name) << importer << "/dev/null" << status;
            QTest::addRow("%s, no Mac Roman decoder", name) << importer << "no decoder" << status;
        }
    }

    // The stream cannot be had, or is not a regular file (which would block for good or never
    // end), or cannot be read as Mac Roman: the import ends there and the application's
    // last-resort message reports it; the program runs on.
    void unreadableFile() {
        QFETCH(Importer, importer);
        QFETCH(QString, chosen);
        QFETCH(QString, secondStatus);
        QCOMPARE(secondStatus.size(), importer == Importer::CSV ? 36 : 34);

        // A good import first, so the later checks can show that the failed import emptied the
        // list and kept the heading it set.
        importBytes(importer, "Ann,0123\n");
        QString path = chosen;
        // Each case builds its own path: a folder named like a CSV file; a file whose folder has
        // been deleted; a FIFO with no writer; or a readable file combined with a Mac Roman
        // decoder name that does not exist. The /dev paths are used as given.
        if (chosen == u"folder") {
            path = m_files.filePath(QStringLiteral("afolder.csv"));
            QVERIFY(QDir().mkpath(path));
        } else if (chosen == u"removed") {
            const QString folder = m_files.filePath(QStringLiteral("gone"));
            QVERIFY(QDir().mkpath(folder));
            path = folder + QStringLiteral("/list.csv");
            QVERIFY(writeBytes(path, "Ann,0123\n"));
            QVERIFY(QDir(folder).removeRecursively());
        } else if (chosen == u"fifo") {
            path = m_files.filePath(QStringLiteral("pipe.csv"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (chosen == u"no decoder") {
            path = writeFile(QStringLiteral("roman.csv"), "Jos\x8A,0123\n");
            framework::setMacRomanDecoderNameForTests("no-such-encoding");
        }
        // Resets the decoder name and deletes the FIFO when the test leaves by any path, including
        // an early return from a failed QVERIFY. It captures by value because it runs at scope
        // exit.
        const auto restore = qScopeGuard([path, chosen] {
            framework::setMacRomanDecoderNameForTests(nullptr);
            if (chosen == u"fifo")
                QFile::remove(path);
        });
        // Gets the path only in the FIFO case and an empty string otherwise.
        const FifoWriterWatch watch(chosen == u"fifo" ? path : QString());
        DialogRecorder::queueFileAnswer(path);
        // Two answers are queued in the order the dialogs come: the chosen path for the open
        // dialog, then Action for the error message box.
        DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
        const size_t before = DialogRecorder::shown().size();
        // Through the event loop, as a menu choice runs it.
        QMetaObject::invokeMethod(
            m_window, [this, importer] { runImport(m_window, importer); }, Qt::QueuedConnection);
        // Polls until two more dialogs are logged, the open-file dialog and the error message,
        // because the queued import has not run when invokeMethod returns.
        QTRY_COMPARE(DialogRecorder::shown().size(), before + 2);

        QCOMPARE(lastShown()->kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(lastShown()->message,
                 QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
        // The status is left at the second text, so the import stopped after announcing it.
        QCOMPARE(m_window->lbInfo()->text(), secondStatus);
        QCOMPARE(m_window->lblCount()->text(), QString());
        QCOMPARE(m_window->Listbox1()->ListCount(), 0);
        // The heading set by the earlier good import remains, and the window stays visible.
        QCOMPARE(m_window->Listbox1()->Heading(1), QStringLiteral("Telephone Number"));
        QVERIFY(m_window->isVisible());
    }

    void tenMegabyteLine() {
        // Ten mebibytes of 'x' followed by ",0123" make a first field of exactly 10 * 1024 * 1024
        // characters.
        QByteArray bytes(10 * 1024 * 1024, 'x');
        bytes += ",0123\nBob,0456\n";
        importBytes(Importer::CSV, bytes);
        Listbox* list = m_window->Listbox1();
        QCOMPARE(list->ListCount(), 2);
        // Cell returns the whole field, even though the model's display text is capped further
        // down.
        QCOMPARE(list->Cell(0, 0).size(), 10 * 1024 * 1024);
        QCOMPARE(list->Cell(0, 1), QStringLiteral("0123"));
        QCOMPARE(list->Cell(1, 0), QStringLiteral("Bob"));
        QCOMPARE(m_window->lblCount()->text(), QStringLiteral("Rows: 2"));
        // The row keeps its height, and the window draws only what a cell can show: laying
        // out all ten megabytes took seconds at every repaint.
        QCOMPARE(list->rowHeight(0), 24);
        const QString shown = list->model()->index(0, 0).data().toString();
        QVERIFY(shown.startsWith(u"xxxx"));
        QVERIFY(shown.size() <= 4096);
        // Renders the whole window, so painting the giant row is exercised and must finish.
        QVERIFY(!m_window->grab().isNull());
    }

    void menuItemsRunTheImporters_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("filter");
        // The item names are the keys MenuBar1 uses to look up its actions.
        QTest::newRow("Import from CSV")
            << QStringLiteral("ImportImportfromCSV") << QStringLiteral("csv");
        QTest::newRow("Import from TAB Delimited")
            << QStringLiteral("ImportImportfromTABDelimited") << QStringLiteral("txt");
    }

    void menuItemsRunTheImporters() {
        QFETCH(QString, item);
        QFETCH(QString, filter);
        DialogRecorder::queueFileAnswer(writeFile(QStringLiteral("m.") + filter, "A,01\n"));
        // Triggering the action runs the import at once, answered with the queued file.
        MenuBar1::instance().item(item)->trigger();
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::OpenFile);
        QCOMPARE(lastShown()->explanation, filter);
        QCOMPARE(m_window->lbInfo()->text(), QStringLiteral("Finished Import ..."));

        // With a cancel queued, each *_Action handler is still expected to return true.
        DialogRecorder::queueFileAnswer(std::nullopt);
        const bool handled = item == u"ImportImportfromCSV"
                                 ? m_window->ImportImportfromCSV_Action()
                                 : m_window->ImportImportfromTABDelimited_Action();
        QVERIFY(handled);
    }
};

// The macro sets the non-native dialog attribute, calls prepareQuindle and builds the Quindle
// application before any test runs, matching the program's own start.
QUINDLE_TEST_MAIN(TestQuindleImport)
#include "tst_quindleimport.moc"
