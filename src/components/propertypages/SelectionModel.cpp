#include "propertypages/SelectionModel.h"

#include "resources/MResources.h"

#include <QColor>

#include <algorithm>

namespace KRSCommonDialog::propertypages {

ControlTexts ControlTexts::current() {
    // The language the string table selected from the language setting, so that a control
    // speaks the language of the dialog that hosts it.
    ControlTexts texts;
    texts.english = resources::languageOffset() == resources::kEnglishOffset;
    return texts;
}

QString ControlTexts::text(const char* german, const char* englishText) const {
    return QString::fromUtf8(english ? englishText : german);
}

QString ControlTexts::dataTypeName(int32_t code) const {
    switch (code) {
    case 2:
        return text("Ganzzahl 16", "Integer 16");
    case 3:
        return text("Ganzzahl 32", "Integer 32");
    case 4:
        return text("Gleitkomma 32", "Single");
    case 5:
        return text("Gleitkomma 64", "Double");
    case 8:
        return text("Zeichenkette", "String");
    case 11:
        return text("Boolesch", "Boolean");
    case 16:
        return text("Ganzzahl 8", "Integer 8");
    case 17:
        return text("Vorzeichenlos 8", "Unsigned 8");
    case 18:
        return text("Vorzeichenlos 16", "Unsigned 16");
    case 19:
        return text("Vorzeichenlos 32", "Unsigned 32");
    case 20:
        return text("Ganzzahl 64", "Integer 64");
    case 21:
        return text("Vorzeichenlos 64", "Unsigned 64");
    default:
        return text("Typ %1", "Type %1").arg(code);
    }
}

namespace {
constexpr int32_t kIntegerBit = 16;
constexpr int32_t kNumericBit = 32;
constexpr int32_t kAllBit = 256;

bool isInteger(int32_t code) {
    return code == 2 || code == 3 || (code >= 16 && code <= 21);
}
bool isFloating(int32_t code) {
    return code == 4 || code == 5;
}
} // namespace

bool passesTypeFilter(int32_t code, int32_t filter) {
    if ((filter & kAllBit) || !(filter & (kIntegerBit | kNumericBit)))
        return true;
    if (filter & kNumericBit)
        return isInteger(code) || isFloating(code);
    return isInteger(code);
}

EntryModel::EntryModel(bool withDataType, ControlTexts texts, QObject* parent)
    : QAbstractTableModel(parent), m_withDataType(withDataType), m_texts(texts) {}

void EntryModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    reindex();
    endResetModel();
}

void EntryModel::appendRows(std::vector<Row> rows) {
    if (rows.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (Row& row : rows) {
        m_index.insert(row.name, static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void EntryModel::reindex() {
    m_index.clear();
    m_index.reserve(static_cast<qsizetype>(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].name, static_cast<int>(i));
}

int EntryModel::find(const QString& name) const {
    return m_index.value(name, -1);
}

void EntryModel::insertEntry(int position, Row row) {
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    m_rows.insert(m_rows.begin() + position, std::move(row));
    reindex();
    endInsertRows();
}

void EntryModel::removeEntry(int index) {
    if (index < 0 || index >= rowCount())
        return;
    beginRemoveRows({}, index, index);
    m_rows.erase(m_rows.begin() + index);
    reindex();
    endRemoveRows();
}

void EntryModel::moveEntry(int from, int to) {
    if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to)
        return;
    // beginMoveRows takes the destination before which the row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    Row moved = std::move(m_rows[static_cast<size_t>(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(moved));
    reindex();
    endMoveRows();
}

int EntryModel::columnOf(Column column) const {
    if (m_withDataType)
        return column;
    switch (column) {
    case NameColumn:
        return 0;
    case CommentColumn:
        return 1;
    case TypeColumn:
        return -1;
    }
    return -1;
}

EntryModel::Column EntryModel::kindOf(int modelColumn) const {
    if (m_withDataType)
        return static_cast<Column>(modelColumn);
    return modelColumn == 0 ? NameColumn : CommentColumn;
}

QString EntryModel::typeText(const Row& row) const {
    return row.known ? m_texts.dataTypeName(row.dataType) : QString();
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : (m_withDataType ? 3 : 2);
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = row(index.row());
    const Column column = kindOf(index.column());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case NameColumn:
            return r.name;
        case TypeColumn:
            return typeText(r);
        case CommentColumn:
            return r.comment;
        }
    }
    if (role == Qt::ForegroundRole && !r.known)
        return QColor(Qt::gray);
    return {};
}

QVariant EntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (kindOf(section)) {
    case NameColumn:
        return m_texts.text("Name", "Name");
    case TypeColumn:
        return m_texts.text("Datentyp", "Data type");
    case CommentColumn:
        return m_texts.text("Kommentar", "Comment");
    }
    return {};
}

EntryFilterModel::EntryFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void EntryFilterModel::setSourceModel(QAbstractItemModel* model) {
    m_entries = qobject_cast<EntryModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void EntryFilterModel::setFilterText(const QString& text) {
    if (text == m_filter)
        return;
    m_filter = text;
    invalidateFilter();
}

void EntryFilterModel::setExcluded(QSet<QString> names) {
    m_excluded = std::move(names);
    invalidateFilter();
}

bool EntryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!m_entries)
        return true;
    const EntryModel::Row& r = m_entries->row(sourceRow);
    if (!m_excluded.isEmpty() && m_excluded.contains(r.name))
        return false;
    return m_filter.isEmpty() || r.name.contains(m_filter, Qt::CaseInsensitive) ||
           r.comment.contains(m_filter, Qt::CaseInsensitive);
}

namespace {
// Data type names and comments ignoring case first; ties by exact text.
int compareText(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
}
} // namespace

bool EntryFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!m_entries)
        return QSortFilterProxyModel::lessThan(left, right);
    const EntryModel::Row& a = m_entries->row(left.row());
    const EntryModel::Row& b = m_entries->row(right.row());
    int order = 0;
    switch (m_entries->kindOf(left.column())) {
    case EntryModel::NameColumn:
        break;
    case EntryModel::TypeColumn:
        // By code, which groups the rows of one type; names of callers that the database does
        // not hold come last.
        order = a.known != b.known ? (a.known ? -1 : 1)
                                   : (a.dataType < b.dataType ? -1 : a.dataType > b.dataType);
        break;
    case EntryModel::CommentColumn:
        order = compareText(a.comment, b.comment);
        break;
    }
    // Names in the order of their characters, as the database's index holds them: the rows
    // that come in while a large list fills then join at its end.
    return (order != 0 ? order : QString::compare(a.name, b.name, Qt::CaseSensitive)) < 0;
}

} // namespace KRSCommonDialog::propertypages
