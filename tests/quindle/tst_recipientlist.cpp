// The recipient list on its own: field splitting, the compact row store, and the list box
// operations, selection and sorting.

#include "framework/text.h"
#include "listbox.h"
#include "recipientimport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// Copies each view into an owned QString so a vector of views can be compared with a QStringList
// in QCOMPARE and printed on failure.
QStringList texts(const std::vector<QStringView>& views) {
    QStringList list;
    for (QStringView view : views)
        list << view.toString();
    return list;
}

// Reads column c of every row through Cell, in row order, so after a sort it gives the order the
// list now shows.
QStringList column(const Listbox& list, int c) {
    QStringList cells;
    for (int row = 0; row < list.ListCount(); ++row)
        cells << list.Cell(row, c);
    return cells;
}

// The first cell of each row goes in through AddRow and the rest through setCell on the row just
// added, ListCount() - 1. A row with fewer cells than the list has columns leaves the others
// empty, as {"Bob"} does for column 1.
void addRows(Listbox& list, const QList<QStringList>& rows) {
    for (const QStringList& row : rows) {
        list.AddRow(row.value(0));
        for (int c = 1; c < row.size(); ++c)
            list.setCell(list.ListCount() - 1, c, row[c]);
    }
}

// Clicks the middle of section c of the horizontal header, so the sort runs through the header's
// own mouse handling. Section positions only mean something once the list is shown and laid out.
void clickHeading(Listbox& list, int c) {
    QHeaderView* header = list.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                             header->height() / 2));
}

} // namespace

class TestRecipientList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In every row, n separators give n + 1 fields, so an empty line is one empty field and "," is
    // two. Quotes have no special meaning, and the surrogate pair is split only where the
    // separator stands.
    void splitFields_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty line") << QString() << QChar(u',') << QStringList{""};
        QTest::newRow("one field") << "Ann" << QChar(u',') << QStringList{"Ann"};
        QTest::newRow("two fields") << "Ann,0123" << QChar(u',') << QStringList{"Ann", "0123"};
        QTest::newRow("separators at both ends")
            << ",Ann," << QChar(u',') << QStringList{"", "Ann", ""};
        QTest::newRow("two separators together")
            << "a,,b" << QChar(u',') << QStringList{"a", "", "b"};
        QTest::newRow("only a separator") << "," << QChar(u',') << QStringList{"", ""};
        QTest::newRow("quotes are ordinary")
            << "\"a,b\",c" << QChar(u',') << QStringList{"\"a", "b\"", "c"};
        QTest::newRow("tab separated, commas kept")
            << "a,b\tc" << QChar(u'\t') << QStringList{"a,b", "c"};
        QTest::newRow("surrogate pairs")
            << QString::fromUcs4(U"\U0001F600,\U0001F601") << QChar(u',')
            << QStringList{QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0001F601")};
    }

    // One pass gives what the framework's field operations give.
    void splitFields() {
        QFETCH(QString, line);
        QFETCH(QChar, separator);
        QFETCH(QStringList, fields);
        // The vector starts with a stale entry, so the comparison shows that splitFields replaces
        // what the vector held instead of appending to it.
        std::vector<QStringView> split{QStringView(u"left over")};
        recipientimport::splitFields(line, separator, split);
        QCOMPARE(texts(split), fields);
        const QString sep(separator);
        // Fields are numbered from 1 for NthField. For "a,,b", CountFields gives 3 and NthField
        // with n = 2 gives the empty middle field.
        QCOMPARE(qsizetype(split.size()), framework::CountFields(line, sep));
        for (qsizetype n = 1; n <= qsizetype(split.size()); ++n)
            QCOMPARE(split[size_t(n - 1)].toString(), framework::NthField(line, sep, n));
    }

    // Reads past a row's end, past the last row or before the first give a null QString instead of
    // failing: cell(1, 1) on the one-cell "Bob" row, cell(4, 0) with four rows, cell(-1, 0). With
    // a third argument of 2, cell(0, 0, 2) gives only "An".
    void rowStoreCells() {
        RowStore store;
        const QStringView first[] = {u"Ann", u"0123"};
        const QStringView second[] = {u"Bob"};
        const QStringView third[] = {u"", u"", u"x"};
        store.appendRow(first);
        store.appendRow(second);
        store.appendRow({});
        store.appendRow(third);
        QCOMPARE(store.rowCount(), 4);
        QCOMPARE(store.cellCount(0), 2);
        QCOMPARE(store.cellCount(2), 0);
        QCOMPARE(store.cell(0, 1), QStringLiteral("0123"));
        QCOMPARE(store.cell(0, 0, 2), QStringLiteral("An"));
        QCOMPARE(store.cell(1, 0), QStringLiteral("Bob"));
        QCOMPARE(store.cell(1, 1), QString());
        QCOMPARE(store.cell(2, 0), QString());
        QCOMPARE(store.cell(3, 2), QStringLiteral("x"));
        QCOMPARE(store.cell(4, 0), QString());
        QCOMPARE(store.cell(-1, 0), QString());
        QVERIFY(!store.isWide());

        // Edits of a middle row, growing and shrinking it, leave the other rows alone.
        store.setCell(1, 2, u"far");
        // Setting cell 2 of the one-cell "Bob" row pads the cell between with an empty text.
        QCOMPARE(store.cells(1), (QStringList{"Bob", "", "far"}));
        store.setCell(0, 0, u"Annabel");
        store.setCell(0, 1, u"");
        store.setCell(2, 1, u"only");
        QCOMPARE(store.cells(0), (QStringList{"Annabel", ""}));
        QCOMPARE(store.cells(2), (QStringList{"", "only"}));
        QCOMPARE(store.cells(3), (QStringList{"", "", "x"}));
        QCOMPARE(store.cells(1), (QStringList{"Bob", "", "far"}));
        store.setCell(3, 0, u"last");
        QCOMPARE(store.cells(3), (QStringList{"last", "", "x"}));
        // setCell needs the row to exist and throws std::out_of_range past the last row, where
        // cell gives an empty text. A column past the row's end is allowed.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, store.setCell(4, 0, u"x"));

        // Each entry names the old row that moves to that position: new row 0 is old row 3
        // ("last"), and new row 3 is old row 1 ("Bob").
        const quint32 order[] = {3, 0, 2, 1};
        store.reorder(order);
        QCOMPARE(store.cells(0), (QStringList{"last", "", "x"}));
        QCOMPARE(store.cells(1), (QStringList{"Annabel", ""}));
        QCOMPARE(store.cells(2), (QStringList{"", "only"}));
        QCOMPARE(store.cells(3), (QStringList{"Bob", "", "far"}));

        store.clear();
        QCOMPARE(store.rowCount(), 0);
        QCOMPARE(store.bytesUsed(), size_t(0));
    }

    // Every text comes back exactly: one byte a character while all fit in Latin-1, two once
    // one does not, also for the rows stored before.
    void rowStoreTextsComeBackExactly() {
        RowStore store;
        const QString latin = QStringLiteral("Jos\u00E4 \u00FF\u00A9");
        const QString nul = QString::fromUtf16(u"a\u0000b", 3);
        const QString longText(300, u'x');
        const QString veryLong(20000, u'y');
        for (const QString& text : {latin, nul, longText, veryLong}) {
            const QStringView cells[] = {text, u"01"};
            store.appendRow(cells);
        }
        QVERIFY(!store.isWide());
        // The bound allows one byte for each text character plus a fixed amount per row. latin is
        // 7 characters, so the bound is 20310 + 80 + 16 = 20406 bytes, which two bytes a character
        // would pass with the 20000-character text alone.
        QVERIFY(store.bytesUsed() < size_t(latin.size() + 3 + 300 + 20000) + 4 * 20 + 4 * 4);

        const QString wide = QStringLiteral("Ren\u221A\u00A9 \u2022");
        // Eight characters are narrowed at a time: a wide one in a later group of eight.
        const QString wideLater = QStringLiteral("abcdefghij\u0100klmnopqrs");
        const QString astral = QString::fromUcs4(U"\U0001F600");
        // A lone high surrogate is no valid character on its own, yet it must come back as the
        // same single code unit.
        const QString loneSurrogate(QChar(0xD800));
        const QStringView tail[] = {u"0123456789abcdef"};
        store.appendRow(tail);
        QVERIFY(!store.isWide());
        const QStringView later[] = {wideLater};
        store.appendRow(later);
        // One character outside Latin-1 makes the whole store wide. The loop below checks that the
        // narrow rows stored before still read back unchanged.
        QVERIFY(store.isWide());
        for (const QString& text : {wide, astral, loneSurrogate}) {
            const QStringView cells[] = {text};
            store.appendRow(cells);
        }
        QVERIFY(store.isWide());
        const QStringList expected{latin,     nul,  longText, veryLong,     "0123456789abcdef",
                                   wideLater, wide, astral,   loneSurrogate};
        for (qsizetype row = 0; row < store.rowCount(); ++row)
            QCOMPARE(store.cell(row, 0), expected[row]);
        QCOMPARE(store.cell(3, 1), QStringLiteral("01"));
        // A wide text set into an all-Latin-1 list.
        RowStore other;
        const QStringView cells[] = {u"Ann", u"0123"};
        other.appendRow(cells);
        other.appendRow(cells);
        // setCell widens the store as appendRow does, and the other row, which was not touched,
        // still reads back.
        other.setCell(0, 1, u"\u2022");
        QVERIFY(other.isWide());
        QCOMPARE(other.cells(0), (QStringList{"Ann", QStringLiteral("\u2022")}));
        QCOMPARE(other.cells(1), (QStringList{"Ann", "0123"}));
    }

    // Many rows, and a buffer that grows past the size from which it takes huge pages.
    void rowStoreManyRows() {
        // Each row holds at least 6 + 12 = 18 characters, so 300000 rows hold at least 5400000
        // bytes of text, past the 4 MiB checked below.
        RowStore store;
        for (int i = 0; i < 300000; ++i) {
            const QString name = QStringLiteral("Name %1").arg(i);
            const QStringView cells[] = {name, u"07700 900123"};
            store.appendRow(cells);
        }
        QVERIFY(store.bytesUsed() > 4 * 1024 * 1024);
        QCOMPARE(store.cell(0, 0), QStringLiteral("Name 0"));
        QCOMPARE(store.cell(299999, 0), QStringLiteral("Name 299999"));
        QCOMPARE(store.cell(150000, 1), QStringLiteral("07700 900123"));
    }

    void listOperations() {
        Listbox list;
        // A new list has one column. Cell and setCell throw for a column at or past ColumnCount,
        // as the checks below show for columns 2 and 5.
        QCOMPARE(list.ColumnCount(), 1);
        list.setColumnCount(2);
        addRows(list, {{"Ann", "0123"}, {"Bob"}});
        QCOMPARE(list.ListCount(), 2);
        QCOMPARE(list.Cell(1, 1), QString());
        QCOMPARE(list.model()->index(0, 1).data().toString(), QStringLiteral("0123"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Cell(2, 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Cell(0, 2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.setCell(0, 5, QStringLiteral("x")));

        // Column -1 takes a tab-separated text and sets the headings from column 0 onwards.
        list.setHeading(-1, QStringLiteral("Name\tNumber"));
        QCOMPARE(list.Heading(0), QStringLiteral("Name"));
        QCOMPARE(list.Heading(1), QStringLiteral("Number"));
        list.setHeading(1, QStringLiteral("Telephone Number"));
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Telephone Number"));

        list.DeleteAllRows();
        QCOMPARE(list.ListCount(), 0);
        QCOMPARE(list.ColumnCount(), 2);
        QCOMPARE(list.Heading(1), QStringLiteral("Telephone Number"));
    }

    // Many rows reach the views as one insertion, and only when the append is finished.
    void bulkAppendNotifiesOnce() {
        Listbox list;
        list.setColumnCount(2);
        list.AddRow(QStringLiteral("first"));
        // The spy is attached after the first AddRow, so that row's own insertion is not counted.
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        {
            // Rows added through the BulkAppend are held back while it lives: ListCount stays 1
            // and no signal is sent until the block ends.
            RecipientListModel::BulkAppend rows(*list.rows());
            for (int i = 0; i < 1000; ++i) {
                const QString name = QStringLiteral("R%1").arg(i);
                const QStringView cells[] = {name, u"01"};
                rows.add(cells);
            }
            QCOMPARE(list.ListCount(), 1);
            QCOMPARE(inserted.count(), 0);
        }
        QCOMPARE(inserted.count(), 1);
        // The signal's arguments are parent, first and last. The 1000 rows follow the existing row
        // 0, so they take rows 1 to 1000.
        QCOMPARE(inserted.constFirst().at(1).toInt(), 1);
        QCOMPARE(inserted.constFirst().at(2).toInt(), 1000);
        QCOMPARE(list.ListCount(), 1001);
        QCOMPARE(list.Cell(1000, 0), QStringLiteral("R999"));
    }

    void selection() {
        Listbox list;
        list.setColumnCount(2);
        for (int i = 0; i < 10; ++i)
            list.AddRow(QString::number(i));
        QCOMPARE(list.SelCount(), 0);
        QItemSelectionModel* model = list.selectionModel();
        const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        model->select(list.model()->index(1, 0), rows);
        // Two rectangles over both columns, rows 3 to 5 and rows 4 to 6, overlap in rows 4 and 5.
        // SelCount counts each row once, so with row 1 it is 5, not 7.
        model->select(QItemSelection(list.model()->index(3, 0), list.model()->index(5, 1)),
                      QItemSelectionModel::Select);
        model->select(QItemSelection(list.model()->index(4, 0), list.model()->index(6, 1)),
                      QItemSelectionModel::Select);
        QCOMPARE(list.SelCount(), 5);
        QList<int> selected;
        for (int row = 0; row < list.ListCount(); ++row)
            if (list.Selected(row))
                selected << row;
        QCOMPARE(selected, (QList<int>{1, 3, 4, 5, 6}));
        // Deselecting row 4 splits the run 3 to 6, leaving rows 3, 5 and 6 selected.
        model->select(list.model()->index(4, 0),
                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QCOMPARE(list.SelCount(), 4);
        QVERIFY(!list.Selected(4));
        QVERIFY(list.Selected(5));
        list.selectAll();
        QCOMPARE(list.SelCount(), 10);
        QVERIFY(list.Selected(9));
        // A row past the end reads as not selected instead of throwing, unlike Cell.
        QVERIFY(!list.Selected(10));
        list.DeleteAllRows();
        QCOMPARE(list.SelCount(), 0);
    }

    void sortByHeading() {
        Listbox list;
        list.setColumnCount(2);
        // The list is shown and waited for so the header has real section positions for
        // clickHeading.
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        addRows(list, {{"bob", "3"}, {"Ann", "1"}, {"Cy", "2"}, {"ann", "4"}});
        list.selectionModel()->select(list.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(list.ColumnSortDirection(0), 1);

        clickHeading(list, 0);
        // Ignoring case, and keeping the order of equal names.
        QCOMPARE(column(list, 0), (QStringList{"Ann", "ann", "bob", "Cy"}));
        // The second column moves with its row: "Ann" was added with "1" and "ann" with "4", and
        // "Ann" stays first because it was added first.
        QCOMPARE(column(list, 1), (QStringList{"1", "4", "3", "2"}));
        // The selected row is still selected where it went.
        QCOMPARE(list.SelCount(), 1);
        QVERIFY(list.Selected(3));
        QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), 0);

        // A second click on the same heading reverses the order, and the direction reads -1 after
        // it. The equal names still keep their added order, "Ann" before "ann", instead of being
        // reversed too.
        clickHeading(list, 0);
        QCOMPARE(column(list, 0), (QStringList{"Cy", "bob", "Ann", "ann"}));
        QCOMPARE(list.ColumnSortDirection(0), -1);
        QVERIFY(list.Selected(0));

        clickHeading(list, 1);
        QCOMPARE(column(list, 1), (QStringList{"1", "2", "3", "4"}));

        // No direction: the heading click does nothing, for this column and those to come.
        list.setColumnSortDirection(-1, 0);
        clickHeading(list, 0);
        QCOMPARE(column(list, 1), (QStringList{"1", "2", "3", "4"}));
        list.setColumnCount(3);
        QCOMPARE(list.ColumnSortDirection(2), 0);
        // Setting one column's direction leaves the others as they are: column 0 keeps 0.
        list.setColumnSortDirection(1, -1);
        QCOMPARE(list.ColumnSortDirection(1), -1);
        QCOMPARE(list.ColumnSortDirection(0), 0);
    }
};

QTEST_MAIN(TestRecipientList)
#include "tst_recipientlist.moc"
