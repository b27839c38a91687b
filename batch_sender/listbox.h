#pragma once
// The recipient list: a multi-column list box over a compact row store.
//
// A million imported lines must fit in a few bytes per byte of file, so cell texts are not kept
// as one QString each: all texts of all rows lie back to back in one UTF-16 buffer, and two
// index lists give each cell's end and each row's first cell.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Rows of cell texts, appended at the end; a row may have fewer cells than the list has columns.
class RowStore {
public:
    RowStore();

    qsizetype rowCount() const { return m_rowFirst.size() - 1; }
    qsizetype cellCount(qsizetype row) const { return m_rowFirst[row + 1] - m_rowFirst[row]; }
    // Empty for a cell the row does not have.
    QStringView cell(qsizetype row, qsizetype column) const;

    void appendRow(std::span<const QStringView> cells);
    // Cheap for the last row; other rows move everything after them.
    void setCell(qsizetype row, qsizetype column, QStringView text);
    // Rebuilds the store with its rows in this order (each row index once).
    void reorder(std::span<const quint32> order);
    void clear();

    // UTF-16 units and index entries held, for tests and the benchmark.
    qsizetype textSize() const { return m_text.size(); }

private:
    void ensureRoomFor(qsizetype moreText) const;
    QString m_text;
    // Cell k is m_text[m_cellEnd[k], m_cellEnd[k + 1]); m_cellEnd[0] is 0.
    QList<quint32> m_cellEnd;
    // Row r holds cells m_rowFirst[r] .. m_rowFirst[r + 1] - 1; the last entry closes the last row.
    QList<quint32> m_rowFirst;
};

class RecipientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecipientListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const RowStore& store() const { return m_store; }
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    void appendRow(std::span<const QStringView> cells);
    void deleteAllRows();
    void setColumns(int count);
    QString heading(int column) const { return m_headings.value(column); }
    void setHeading(int column, const QString& text);
    // Stable sort of the rows by one column's text, ignoring case; selections follow their rows.
    void sortByColumn(int column, Qt::SortOrder order);

    // Appends many rows with one notification for all of them, when finished (or destroyed).
    class BulkAppend {
    public:
        explicit BulkAppend(RecipientListModel& model);
        ~BulkAppend();
        BulkAppend(const BulkAppend&) = delete;
        BulkAppend& operator=(const BulkAppend&) = delete;
        void add(std::span<const QStringView> cells) { m_model.m_store.appendRow(cells); }
        void finish();

    private:
        RecipientListModel& m_model;
        bool m_finished = false;
    };

private:
    RowStore m_store;
    int m_visibleRows = 0; // rows the views know of; BulkAppend adds the rest at its end
    int m_columns = 0;
    QStringList m_headings;
};

// The list box of the main window, with the operations the window's code uses.
class Listbox : public QTableView {
    Q_OBJECT
public:
    explicit Listbox(QWidget* parent = nullptr);

    RecipientListModel* rows() const { return m_model; }

    void DeleteAllRows();
    int ColumnCount() const;
    void setColumnCount(int count);
    // A new last row with text in column 0.
    void AddRow(const QString& text);
    int ListCount() const;
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QString Heading(int column) const;
    // Column -1 takes a tab-separated text, one heading per column.
    void setHeading(int column, const QString& text);
    // 1 ascending, -1 descending, 0 none (a click on the heading does not sort).
    int ColumnSortDirection(int column) const;
    // Column -1: every column, and those added later.
    void setColumnSortDirection(int column, int direction);
    int SelCount() const;
    bool Selected(int row) const;

private:
    void headingClicked(int column);
    // Selected rows as sorted, disjoint [first, last] spans, rebuilt after any change.
    const std::vector<std::pair<int, int>>& selectedSpans() const;
    void forgetSelection() { m_spansValid = false; }

    RecipientListModel* m_model;
    QList<int> m_sortDirections;
    int m_defaultSortDirection = 1;
    int m_sortColumn = -1;
    mutable std::vector<std::pair<int, int>> m_spans;
    mutable bool m_spansValid = false;
};
