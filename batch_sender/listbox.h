#pragma once
// The recipient list: a multi-column list box over a compact row store of its own.

#include "rowstore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class RecipientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecipientListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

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

    // Also forgets the user's last sort (its arrow and turned directions).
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
    QList<int> m_sortDirections; // as the heading clicks left them
    QList<int> m_setDirections;  // as the program set them
    int m_defaultSortDirection = 1;
    int m_sortColumn = -1;
    mutable std::vector<std::pair<int, int>> m_spans;
    mutable bool m_spansValid = false;
};
