// The proxy over an EntryModel that filters it as the user types and sorts it by column.
#pragma once

#include "components/propertypages/EntryModel.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QTimer;

namespace KRSCommonDialog::propertypages {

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
