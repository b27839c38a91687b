/*
 * Backs the recipient list: RecipientListModel serves rows from m_store to a QTableView, and
 * Listbox wraps the view with calls for rows, columns, cells and headings, sorting on heading
 * clicks, and a cached selection. Rows are counted twice: m_store holds them all, while
 * m_visibleRows is what the view has been told. appendRow moves both counts together. BulkAppend
 * announces, in a single insert, whatever rows the store holds beyond m_visibleRows. Sorting
 * builds a permutation from one column, remaps persistent indexes and reorders the store between
 * the two layout signals. Listbox keeps the selected rows as sorted, merged spans until a
 * selection or row change.
 */
#include "listbox.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

// More than a cell of the widest window can show; laying out a megabyte-long cell for each
// repaint would freeze the window for seconds. Cell() still gives the whole text.
constexpr qsizetype DisplayedLength = 4096;

[[noreturn]] void throwOutOfBounds(const char* what) {
    throw std::out_of_range(what);
}

} // namespace

RecipientListModel::RecipientListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no valid parent has rows or columns under it.
    return parent.isValid() ? 0 : m_visibleRows;
}

int RecipientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_store.cell(index.row(), index.column(), DisplayedLength);
}

QVariant RecipientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headings.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecipientListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but never edited in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString RecipientListModel::cellText(int row, int column) const {
    return m_store.cell(row, column);
}

void RecipientListModel::setCellText(int row, int column, const QString& text) {
    // The column is not bounded by the column count here; Listbox::setCell checks that.
    if (row < 0 || row >= m_visibleRows || column < 0)
        throwOutOfBounds("no such cell");
    m_store.setCell(row, column, text);
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void RecipientListModel::appendRow(std::span<const QStringView> cells) {
    // The view counts rows in int. A full list throws before the store changes.
    if (m_visibleRows == std::numeric_limits<int>::max())
        throw std::length_error("the recipient list is full");
    beginInsertRows({}, m_visibleRows, m_visibleRows);
    m_store.appendRow(cells);
    ++m_visibleRows;
    endInsertRows();
}

void RecipientListModel::deleteAllRows() {
    // One reset instead of a removal, whatever the row count.
    beginResetModel();
    m_store.clear();
    m_visibleRows = 0;
    endResetModel();
}

void RecipientListModel::setColumns(int count) {
    // A negative count becomes 0. Example: going from 3 to 5 inserts columns 3–4, and from 5 to 2
    // removes columns 2–4. Headings are not trimmed.
    count = std::max(count, 0);
    if (count > m_columns) {
        beginInsertColumns({}, m_columns, count - 1);
        m_columns = count;
        endInsertColumns();
    } else if (count < m_columns) {
        beginRemoveColumns({}, count, m_columns - 1);
        m_columns = count;
        endRemoveColumns();
    }
}

void RecipientListModel::setHeading(int column, const QString& text) {
    if (column < 0)
        return;
    // Pads with empty headings. Example: setHeading(3) on an empty list leaves four entries.
    while (m_headings.size() <= column)
        m_headings.append(QString());
    m_headings[column] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void RecipientListModel::sortByColumn(int column, Qt::SortOrder order) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Keys are read once per row, not once per comparison.
    std::vector<QString> keys(static_cast<size_t>(m_visibleRows));
    for (size_t row = 0; row < keys.size(); ++row)
        keys[row] = m_store.cell(qsizetype(row), column);
    std::vector<quint32> sorted(keys.size());
    std::iota(sorted.begin(), sorted.end(), 0u);
    const bool ascending = order == Qt::AscendingOrder;
    // The sort is stable, so rows with equal keys keep their order in either direction. Example:
    // keys "b", "A", "a" in ascending order give sorted = 1, 2, 0, because "A" and "a" compare
    // equal and keep their order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](quint32 a, quint32 b) {
        const int c = keys[a].compare(keys[b], Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
    keys.clear();
    std::vector<quint32> newRow(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        newRow[sorted[i]] = quint32(i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(int(newRow[size_t(old.row())]), old.column()));
    changePersistentIndexList(before, after);
    // sorted lists, for each new row, the old row that goes there.
    m_store.reorder(sorted);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

RecipientListModel::BulkAppend::BulkAppend(RecipientListModel& model)
    : m_model(model) {}

RecipientListModel::BulkAppend::~BulkAppend() {
    finish();
}

void RecipientListModel::BulkAppend::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // Capped at INT_MAX because the view counts in int.
    const qsizetype total =
        std::min<qsizetype>(m_model.m_store.rowCount(), std::numeric_limits<int>::max());
    // m_finished makes the destructor's call a no-op after an explicit finish. A store with no new
    // rows sends no signal.
    if (total <= m_model.m_visibleRows)
        return;
    // Example: with 10 rows shown and 250 stored, rows 10–249 are announced and 250 become
    // visible.
    m_model.beginInsertRows({}, m_model.m_visibleRows, int(total - 1));
    m_model.m_visibleRows = int(total);
    m_model.endInsertRows();
}

Listbox::Listbox(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecipientListModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the list for the next and previous control; moving between cells
    // would select the next row and so change who gets the message.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Rows keep their designed height; measuring a million rows' contents would take seconds.
    QHeaderView* rowsHeader = verticalHeader();
    rowsHeader->hide();
    rowsHeader->setMinimumSectionSize(1);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(24);

    // Columns share the width and cannot be resized by the user.
    QHeaderView* headings = horizontalHeader();
    headings->setSectionResizeMode(QHeaderView::Stretch);
    headings->setSectionsMovable(false);
    headings->setSectionsClickable(true);
    headings->setHighlightSections(false);
    headings->setSortIndicatorShown(false);
    connect(headings, &QHeaderView::sectionClicked, this, &Listbox::headingClicked);

    // Each of these signals can change which rows are selected, or where they are, so each calls
    // forgetSelection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { forgetSelection(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { forgetSelection(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { forgetSelection(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { forgetSelection(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { forgetSelection(); });
    // Also sizes both direction lists to one entry each.
    setColumnCount(1);
}

void Listbox::DeleteAllRows() {
    m_model->deleteAllRows();
    // The rows that the user sorted are gone: no arrow stays, and the next heading click starts
    // again from the directions the program set.
    m_sortDirections = m_setDirections;
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicatorShown(false);
}

int Listbox::ColumnCount() const {
    return m_model->columnCount();
}

void Listbox::setColumnCount(int count) {
    m_model->setColumns(count);
    // resize keeps existing entries, and new columns take the default direction.
    m_sortDirections.resize(m_model->columnCount(), m_defaultSortDirection);
    m_setDirections.resize(m_model->columnCount(), m_defaultSortDirection);
}

void Listbox::AddRow(const QString& text) {
    // A row with one cell, text, in the first column.
    const QStringView cells[] = {text};
    m_model->appendRow(cells);
}

int Listbox::ListCount() const {
    return m_model->rowCount();
}

QString Listbox::Cell(int row, int column) const {
    if (row < 0 || row >= ListCount() || column < 0 || column >= ColumnCount())
        throwOutOfBounds("no such cell");
    return m_model->cellText(row, column);
}

void Listbox::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= ListCount() || column < 0 || column >= ColumnCount())
        throwOutOfBounds("no such cell");
    m_model->setCellText(row, column, text);
}

QString Listbox::Heading(int column) const {
    return m_model->heading(column);
}

void Listbox::setHeading(int column, const QString& text) {
    if (column >= 0) {
        m_model->setHeading(column, text);
        return;
    }
    // A negative column sets every heading from tab-separated text. Example: "Name\tEmail" with
    // three columns leaves the third heading empty; parts beyond the column count are ignored.
    const QStringList parts = text.split(u'\t');
    for (int i = 0; i < ColumnCount(); ++i)
        m_model->setHeading(i, parts.value(i));
}

int Listbox::ColumnSortDirection(int column) const {
    return m_sortDirections.value(column, m_defaultSortDirection);
}

void Listbox::setColumnSortDirection(int column, int direction) {
    // Only the sign counts: 5 becomes 1 and -2 becomes -1.
    direction = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    if (column < 0) {
        m_defaultSortDirection = direction;
        m_sortDirections.fill(direction);
        m_setDirections.fill(direction);
        return;
    }
    // A column beyond the current count is ignored.
    if (column < m_sortDirections.size()) {
        m_sortDirections[column] = direction;
        m_setDirections[column] = direction;
    }
}

void Listbox::headingClicked(int column) {
    int direction = ColumnSortDirection(column);
    // Direction 0 makes a column unsortable by clicks. ColumnSortDirection returns the default for
    // an unknown column, so the bounds are checked before indexing.
    if (direction == 0 || column < 0 || column >= ColumnCount())
        return;
    // A second click on the sorted column turns the order round.
    if (column == m_sortColumn)
        direction = -direction;
    // Stored, so clicks alternate. Example: with direction 1, the first click sorts ascending, the
    // second descending and the third ascending again.
    m_sortDirections[column] = direction;
    m_sortColumn = column;
    const Qt::SortOrder order = direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_model->sortByColumn(column, order);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

const std::vector<std::pair<int, int>>& Listbox::selectedSpans() const {
    if (m_spansValid)
        return m_spans;
    m_spans.clear();
    const QItemSelection selection = selectionModel()->selection();
    // Rows are selected whole, so only each range's rows matter. Ranges can overlap, touch or
    // repeat.
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            m_spans.emplace_back(range.top(), range.bottom());
    std::sort(m_spans.begin(), m_spans.end());
    size_t merged = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        // The +1 also joins touching spans. Example: (5,7), (2,3), (4,4) sort to (2,3), (4,4),
        // (5,7) and merge into (2,7).
        if (merged > 0 && m_spans[i].first <= m_spans[merged - 1].second + 1)
            m_spans[merged - 1].second = std::max(m_spans[merged - 1].second, m_spans[i].second);
        else
            m_spans[merged++] = m_spans[i];
    }
    m_spans.resize(merged);
    m_spansValid = true;
    return m_spans;
}

int Listbox::SelCount() const {
    qsizetype count = 0;
    for (const auto& [first, last] : selectedSpans())
        count += last - first + 1;
    return int(count);
}

bool Listbox::Selected(int row) const {
    const auto& spans = selectedSpans();
    // Finds the first span that starts after row; only the span before it can hold row. Example:
    // with spans (2,7) and (10,12), row 8 lands before (10,12), and 8 > 7 gives false.
    const auto after =
        std::upper_bound(spans.begin(), spans.end(), row,
                         [](int r, const std::pair<int, int>& s) { return r < s.first; });
    return after != spans.begin() && row <= std::prev(after)->second;
}
