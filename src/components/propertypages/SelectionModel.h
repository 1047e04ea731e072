// The models of the selection controls: a table of entries (name, data type, comment) and the
// proxy that filters it as the user types and sorts it by column. Rows are plain values; the
// views draw them (no widget per row), so a project of 100,000 items stays fast.
#pragma once

#include <QHash>

#include <QAbstractTableModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace KRSCommonDialog::propertypages {

// The texts of the controls, in the dialog language of the calling thread's string table (the
// language setting, read when the table was built).
struct ControlTexts {
    bool english = false;
    static ControlTexts current();
    QString text(const char* german, const char* englishText) const;
    // "Integer 16", "Double", "String", ... for an automation type code; "Type <n>" otherwise.
    QString dataTypeName(int32_t code) const;
};

// Whether an item of automation type `code` passes the type filter (a bit set: 16 integer
// types, 32 numeric types, 256 all; a value with none of these bits passes every item).
bool passesTypeFilter(int32_t code, int32_t filter);

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, TypeColumn = 1, CommentColumn = 2 };
    // Items have the data type column; index texts, groups and prefixes do not (their model has
    // the columns Name and Comment).
    EntryModel(bool withDataType, ControlTexts texts, QObject* parent = nullptr);

    struct Row {
        QString name;
        QString comment;
        int32_t dataType = 0;
        bool known = true; // false: a name the caller gave that the database does not hold
    };

    void setRows(std::vector<Row> rows);
    void appendRows(std::vector<Row> rows);
    const Row& row(int index) const { return m_rows[static_cast<size_t>(index)]; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The row of `name` (exact), or -1.
    int find(const QString& name) const;
    // For the chosen list of the multiple selection, which the user edits.
    void insertEntry(int position, Row row);
    void removeEntry(int index);
    void moveEntry(int from, int to);

    bool withDataType() const { return m_withDataType; }
    // The model column of `column` (NameColumn, TypeColumn, CommentColumn), or -1.
    int columnOf(Column column) const;
    Column kindOf(int modelColumn) const;
    QString typeText(const Row& row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void reindex();

    bool m_withDataType;
    ControlTexts m_texts;
    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
};

// Filters by the text typed (found anywhere in the name or the comment, ignoring case), hides
// the names of `excluded`, and sorts by any column (ties by name). Names sort by their
// characters' codes, as the database's index orders them.
class EntryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit EntryFilterModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;
    void setFilterText(const QString& text);
    const QString& filterText() const { return m_filter; }
    void setExcluded(QSet<QString> names);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    EntryModel* m_entries = nullptr;
    QString m_filter;
    QSet<QString> m_excluded;
};

} // namespace KRSCommonDialog::propertypages
