// The models of the selection controls: a table of entries (name, data type, comment) and the
// proxy that filters it as the user types and sorts it by column. The texts of all rows live in
// one buffer (UTF-8, as the database holds them) with a small fixed record per row, and the
// views draw them (no widget per row), so a project of a million items stays fast and small.
#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QTimer;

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
// The codes that pass `filter`, for counting them in the database; empty when every code does.
std::vector<int32_t> typeFilterCodes(int32_t filter);

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, TypeColumn = 1, CommentColumn = 2 };
    // Items have the data type column; index texts, groups and prefixes do not (their model has
    // the columns Name and Comment).
    EntryModel(bool withDataType, ControlTexts texts, QObject* parent = nullptr);
    ~EntryModel() override;

    struct Row {
        QString name;
        QString comment;
        int32_t dataType = 0;
        bool known = true; // false: a name the caller gave that the database does not hold
    };

    void setRows(std::vector<Row> rows);
    // Takes a row as the database holds it (UTF-8) without showing it yet; `publish` shows the
    // rows taken since, in one insertion.
    void stage(std::string_view name, int32_t dataType, std::string_view comment,
               bool known = true);
    void publish();
    // Empties the model and expects about `rows` rows (the buffers are sized for them).
    void clear(size_t rows = 0);
    // Sizes the buffers for `rows` rows, or gives back what the rows taken do not need.
    void reserve(size_t rows);
    void trim();
    Row row(int index) const;
    QString name(int index) const;
    std::string_view nameUtf8(int index) const;
    std::string_view commentUtf8(int index) const;
    int32_t dataType(int index) const { return m_cells[static_cast<size_t>(index)].dataType; }
    bool known(int index) const { return !(m_cells[static_cast<size_t>(index)].flags & kUnknown); }
    // Whether name and comment are ASCII only (their case folds byte by byte).
    bool ascii(int index) const { return !(m_cells[static_cast<size_t>(index)].flags & kWide); }
    // Whether the names are in the order of their characters' codes, as the database's index
    // holds them (then that order needs no sorting, and find() searches by halves).
    bool sortedByName() const { return m_sorted; }
    // The row of `name` (exact), or -1.
    int find(const QString& name) const;
    int findUtf8(std::string_view name) const;
    // For the chosen list of the multiple selection, which the user edits.
    void insertEntry(int position, Row row);
    void removeEntry(int index);
    void moveEntry(int from, int to);

    // While a list fills, the rows it will hold (-1: not known yet); the count says so.
    void setLoading(bool loading, qint64 expectedRows = -1);
    bool loading() const { return m_loading; }
    qint64 expectedRows() const { return m_expectedRows; }

    bool withDataType() const { return m_withDataType; }
    Column kindOf(int modelColumn) const;
    QString typeText(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void loadingChanged();

private:
    static constexpr uint8_t kUnknown = 1;
    static constexpr uint8_t kWide = 2;
    // Where a row's texts are: name and comment one after the other in one block of text.
    struct Cell {
        const char* text;
        uint32_t nameBytes;
        uint32_t commentBytes;
        int32_t dataType;
        uint8_t flags;
    };
    const char* store(std::string_view name, std::string_view comment);
    void stageRow(const Row& row);
    void checkSorted();

    bool m_withDataType;
    ControlTexts m_texts;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockFree = 0;
    char* m_blockEnd = nullptr;
    std::vector<Cell> m_cells;
    int m_published = 0;
    bool m_sorted = true;
    bool m_loading = false;
    qint64 m_expectedRows = -1;
};

// Filters by the text typed (found anywhere in the name or the comment, ignoring case), hides
// the names of `excluded`, and sorts by any column (ties by name). Names sort by their
// characters' codes, as the database's index orders them. Each change costs one pass over the
// rows and reaches the views as at most one insertion, one move and one removal; a long list
// is filtered a few milliseconds at a time from the event loop, so that typing goes on, and a
// longer filter only looks at the rows that the shorter one kept.
class EntryFilterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EntryFilterModel(QObject* parent = nullptr);
    ~EntryFilterModel() override;

    void setSourceModel(EntryModel* model);
    EntryModel* sourceModel() const { return m_entries; }
    void setFilterText(const QString& text);
    // The filter the rows shown pass (while `busy`, the one typed is being applied).
    const QString& filterText() const { return m_filter; }
    void setExcluded(QSet<QString> names);
    // Whether a filter typed is still being applied; settle() applies it now.
    bool busy() const { return m_job != nullptr; }
    void settle();
    // Whether the rows shown are being changed (the views' current row moves by itself then).
    bool changing() const { return m_changing; }

    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& index) const;
    // The source row of row `row` of this model.
    int sourceRow(int row) const { return m_visible[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The rows shown now pass the filter typed last (after a change of the filter or of the
    // names excluded; a new list of entries is shown filtered at once).
    void settled();

private:
    struct Matcher;
    struct Job;
    void sourceAboutToChange();
    void sourceChanged();
    void sourceRowsInserted(int first, int last);
    void sortedOrder(std::vector<int>& order, int first, int last) const;
    bool lessThan(int left, int right) const;
    bool passes(int sourceRow, const Matcher& matcher) const;
    void startFilter(bool mayNarrow);
    bool step(std::chrono::steady_clock::time_point until);
    void runJob();
    void finishJob();
    void ensureRowOf() const;
    // Shows `rows` (source rows in display order) in place of the rows shown now.
    void show(std::vector<int> rows, LayoutChangeHint hint);
    void rebuild();

    EntryModel* m_entries = nullptr;
    QString m_filter;
    QString m_typed;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_set<std::string, NameHash, std::equal_to<>> m_excluded;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // All source rows in the order of the sort, and those of them shown.
    std::vector<int> m_order;
    std::vector<int> m_visible;
    // The row of each source row in m_visible (-1: hidden), made when asked for.
    mutable std::vector<int> m_rowOf;
    mutable bool m_rowOfValid = false;
    bool m_resetting = false;
    bool m_changing = false;
    std::unique_ptr<Job> m_job;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace KRSCommonDialog::propertypages
