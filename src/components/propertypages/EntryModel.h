// The model of the selection controls' lists: a table of entries (name, data type, comment). The
// texts of all rows live in one buffer (UTF-8, as the database holds them) with a small fixed
// record per row, and the views draw them (no widget per row), so a project of a million items
// stays fast and small.
#pragma once

#include "components/propertypages/ControlTexts.h"

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace KRSCommonDialog::propertypages {

// Sorts `names` (with their rows) by the bytes of the names' UTF-8, the order of their
// characters; a long list on several threads.
void sortNames(std::vector<std::pair<std::string_view, int>>& names);
// Merges two lists in that order into one (a long one on several threads).
std::vector<std::pair<std::string_view, int>>
mergeNames(std::vector<std::pair<std::string_view, int>> a,
           std::vector<std::pair<std::string_view, int>> b);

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
    // The rows taken that are not shown yet.
    size_t stagedRows() const { return m_cells.size() - static_cast<size_t>(m_published); }
    // The names of the rows taken and not shown yet, past the first `skip` of them, with their
    // rows. Their texts stay where they are until the model is emptied, so that another thread
    // may sort them while more are taken.
    std::vector<std::pair<std::string_view, int>> stagedNames(size_t skip = 0) const;
    // Shows the first `nameOrder.size()` rows taken since the last publish, `nameOrder` holding
    // them in the order of their names (as sortNames gives them).
    void publish(std::vector<int> nameOrder);
    // While the rows first..last join by publish(nameOrder), those rows in name order; else null.
    const std::vector<int>* joiningInNameOrder(int first, int last) const;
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
    std::vector<int> m_joining;
    bool m_loading = false;
    qint64 m_expectedRows = -1;
};

} // namespace KRSCommonDialog::propertypages
