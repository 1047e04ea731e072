/*
 * Stores table rows compactly and shows them to Qt's views in steps. stage copies a row's texts
 * into large blocks and appends a fixed-size cell that points at them; the row stays hidden until
 * a publish call raises m_published, the count that rowCount and the lookups go by. Until then
 * stagedNames lends the hidden names to sortNames and mergeNames, which may work on other threads
 * because the blocks do not move. m_sorted tells whether the names rise strictly, and so whether a
 * lookup may search by halves. clear and setRows free the blocks, so a sort that still reads them
 * must have ended before.
 */
#include "components/propertypages/EntryModel.h"

#include <QColor>

#include <algorithm>
#include <cstring>
#include <thread>

namespace KRSCommonDialog::propertypages {

namespace {

// The texts of a list are kept in blocks of this size; a longer row gets a block of its own.
constexpr size_t kBlockBytes = size_t{1} << 20;

// Collects the bits of all bytes without an early exit; one byte of 0x80 or more leaves the high
// bit set. An empty text counts as ASCII.
bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

QString toQ(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

// A long list is sorted in parts on threads of their own and the parts merged pairwise, also on
// threads: the million names of a server's table, which come in the order the table stores them,
// sort in a fraction of one thread's time.
void sortNames(std::vector<std::pair<std::string_view, int>>& keys) {
    using Key = std::pair<std::string_view, int>;
    // Compares names alone, so rows with equal names may come out in either order.
    const auto less = [](const Key& a, const Key& b) { return a.first < b.first; };
    constexpr size_t kRowsAPart = 32768;
    size_t parts = 1;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // Doubles the parts while each would still hold 32768 rows: 100,000 names on 8 threads give 2
    // parts, since 4 would hold only 25,000 each. The number stays a power of two, which the
    // pairwise merging below relies on.
    while (parts * 2 <= threads && keys.size() / (parts * 2) >= kRowsAPart)
        parts *= 2;
    if (parts == 1) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = keys.size() * i / parts;
    const auto at = [](std::vector<Key>& v, size_t i) {
        return v.begin() + static_cast<ptrdiff_t>(i);
    };
    std::vector<std::thread> workers;
    // Each thread copies its i, because the loop changes it while they run; the rest is shared by
    // reference and outlives the threads, which are joined below.
    for (size_t i = 0; i < parts; ++i)
        workers.emplace_back(
            [&, i] { std::sort(at(keys, bounds[i]), at(keys, bounds[i + 1]), less); });
    for (std::thread& worker : workers)
        worker.join();
    std::vector<Key> merged(keys.size());
    // Each round merges neighbouring runs of `width` parts. With 4 parts, the first round joins 0
    // with 1 and 2 with 3, the second joins the two halves.
    for (size_t width = 1; width < parts; width *= 2) {
        workers.clear();
        for (size_t i = 0; i < parts; i += 2 * width) {
            const size_t low = bounds[i], middle = bounds[std::min(i + width, parts)],
                         high = bounds[std::min(i + 2 * width, parts)];
            workers.emplace_back([&, low, middle, high] {
                std::merge(at(keys, low), at(keys, middle), at(keys, middle), at(keys, high),
                           at(merged, low), less);
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        // The merged runs become the next round's input, and after the last round `keys` holds the
        // result.
        keys.swap(merged);
    }
}

// Both lists must already be sorted by name. They are cut at matching names, so that the pieces
// can be merged independently; of equal names, those of `a` come first.
std::vector<std::pair<std::string_view, int>>
mergeNames(std::vector<std::pair<std::string_view, int>> a,
           std::vector<std::pair<std::string_view, int>> b) {
    using Key = std::pair<std::string_view, int>;
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    const auto less = [](const Key& x, const Key& y) { return x.first < y.first; };
    std::vector<Key> merged(a.size() + b.size());
    constexpr size_t kRowsAPart = 65536;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // One part for each full 65536 rows, within the thread limit: 200,000 rows make at most 3
    // parts.
    const size_t parts = std::clamp<size_t>(merged.size() / kRowsAPart, 1, threads);
    // Part i takes a's rows from bound i on and b's rows that sort before the first of them.
    std::vector<size_t> aBounds(parts + 1), bBounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i) {
        // `a` is not empty here and i stays below `parts` where a bound is looked up, so
        // a[aBounds[i]] exists.
        aBounds[i] = a.size() * i / parts;
        bBounds[i] =
            i == 0 ? 0
            : i == parts
                ? b.size()
                : static_cast<size_t>(std::lower_bound(b.begin(), b.end(), a[aBounds[i]], less) -
                                      b.begin());
    }
    const auto mergePart = [&](size_t i) {
        const auto at = [](std::vector<Key>& v, size_t n) {
            return v.begin() + static_cast<ptrdiff_t>(n);
        };
        // A part's output starts after all rows that earlier parts take from both lists. The
        // ranges do not overlap, so the threads need no lock.
        std::merge(at(a, aBounds[i]), at(a, aBounds[i + 1]), at(b, bBounds[i]),
                   at(b, bBounds[i + 1]), at(merged, aBounds[i] + bBounds[i]), less);
    };
    std::vector<std::thread> workers;
    for (size_t i = 1; i < parts; ++i)
        workers.emplace_back(mergePart, i);
    // The calling thread merges the first part itself; a short merge therefore starts no thread.
    mergePart(0);
    for (std::thread& worker : workers)
        worker.join();
    return merged;
}

EntryModel::EntryModel(bool withDataType, ControlTexts texts, QObject* parent)
    : QAbstractTableModel(parent), m_withDataType(withDataType), m_texts(texts) {}

EntryModel::~EntryModel() = default;

// Puts name and comment side by side, without a separator or a closing zero; the cell's lengths
// tell them apart. The address holds until m_blocks is emptied, since growth of that vector moves
// the block pointers, not the blocks.
const char* EntryModel::store(std::string_view name, std::string_view comment) {
    const size_t bytes = name.size() + comment.size();
    char* at = nullptr;
    // Texts above 256 KiB get their own block and leave the shared one in use. What is abandoned
    // at the end of a shared block is thus less than 256 KiB.
    if (bytes > kBlockBytes / 4) {
        m_blocks.emplace_back(new char[bytes]);
        at = m_blocks.back().get();
    } else {
        if (bytes > m_blockFree) {
            m_blocks.emplace_back(new char[kBlockBytes]);
            m_blockEnd = m_blocks.back().get();
            m_blockFree = kBlockBytes;
        }
        at = m_blockEnd;
        m_blockEnd += bytes;
        m_blockFree -= bytes;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!name.empty())
        std::memcpy(at, name.data(), name.size());
    if (!comment.empty())
        std::memcpy(at + name.size(), comment.data(), comment.size());
    return at;
}

// Appends a row without telling the views. `name` and `comment` are copied, so the caller may
// reuse its buffers at once.
void EntryModel::stage(std::string_view name, int32_t dataType, std::string_view comment,
                       bool known) {
    uint8_t flags = known ? 0 : kUnknown;
    // Declared outside the branch because `name` and `comment` may point into them until store has
    // copied the bytes.
    std::string fixedName, fixedComment;
    if (!isAscii(name) || !isAscii(comment)) {
        flags |= kWide;
        // Bytes that are no UTF-8 are kept as the views show them (U+FFFD), so that a name
        // found, shown and given back is the same text.
        fixedName = toQ(name).toStdString();
        fixedComment = toQ(comment).toStdString();
        name = fixedName;
        comment = fixedComment;
    }
    // The order must rise strictly, byte by byte: "Motor2" after "Motor10" keeps the flag, a
    // second "Motor2" clears it. The hidden rows count as well.
    if (m_sorted && !m_cells.empty() && !(nameUtf8(static_cast<int>(m_cells.size()) - 1) < name))
        m_sorted = false;
    m_cells.push_back({store(name, comment), static_cast<uint32_t>(name.size()),
                       static_cast<uint32_t>(comment.size()), dataType, flags});
}

void EntryModel::stageRow(const Row& row) {
    const QByteArray name = row.name.toUtf8();
    const QByteArray comment = row.comment.toUtf8();
    stage(std::string_view(name.data(), static_cast<size_t>(name.size())), row.dataType,
          std::string_view(comment.data(), static_cast<size_t>(comment.size())), row.known);
}

// Does nothing when no row is waiting, as an insertion of zero rows has no valid range to
// announce.
void EntryModel::publish() {
    const int rows = static_cast<int>(m_cells.size());
    if (rows == m_published)
        return;
    beginInsertRows({}, m_published, rows - 1);
    m_published = rows;
    endInsertRows();
}

// With 200 rows shown, 500 taken and `skip` 100, returns rows 300 to 499. The views point into the
// text blocks and not into m_cells, which may move as it grows.
std::vector<std::pair<std::string_view, int>> EntryModel::stagedNames(size_t skip) const {
    std::vector<std::pair<std::string_view, int>> names;
    const int from = m_published + static_cast<int>(std::min(skip, stagedRows()));
    names.reserve(m_cells.size() - static_cast<size_t>(from));
    for (int i = from; i < static_cast<int>(m_cells.size()); ++i)
        names.emplace_back(nameUtf8(i), i);
    return names;
}

// The list must hold exactly the next hidden rows: with 200 shown and 300 in the list, the row
// numbers 200 to 499 in name order. Rows taken after those stay hidden.
void EntryModel::publish(std::vector<int> nameOrder) {
    if (nameOrder.empty())
        return;
    const int first = m_published;
    beginInsertRows({}, first, first + static_cast<int>(nameOrder.size()) - 1);
    m_published += static_cast<int>(nameOrder.size());
    // Set before endInsertRows, whose signal is the moment at which joiningInNameOrder can be
    // asked for it.
    m_joining = std::move(nameOrder);
    endInsertRows();
    m_joining.clear();
    m_joining.shrink_to_fit();
}

// Answers only for the exact range being inserted. The pointer is good until publish clears the
// list, so it must not be kept.
const std::vector<int>* EntryModel::joiningInNameOrder(int first, int last) const {
    return !m_joining.empty() && first == m_published - static_cast<int>(m_joining.size()) &&
                   last == m_published - 1
               ? &m_joining
               : nullptr;
}

// Ends the life of all name and comment views handed out before. The loading state is left as it
// is.
void EntryModel::clear(size_t rows) {
    beginResetModel();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_cells.reserve(rows);
    m_blocks.clear();
    // Zero free bytes make the next text open a new block instead of writing into a freed one.
    m_blockFree = 0;
    m_blockEnd = nullptr;
    m_published = 0;
    m_sorted = true;
    endResetModel();
}

// Reserves the cells only; text blocks are added as rows come.
void EntryModel::reserve(size_t rows) {
    m_cells.reserve(rows);
}

// Tolerates spare room of a sixteenth: 1600 rows with space for 1700 are left alone, which saves
// copying them for little gain.
void EntryModel::trim() {
    if (m_cells.capacity() > m_cells.size() + m_cells.size() / 16)
        m_cells.shrink_to_fit();
}

// Replaces all rows within one reset and shows them at once, with nothing left hidden.
void EntryModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_cells.reserve(rows.size());
    m_blocks.clear();
    m_blockFree = 0;
    m_blockEnd = nullptr;
    m_sorted = true;
    for (const Row& row : rows)
        stageRow(row);
    m_published = static_cast<int>(m_cells.size());
    endResetModel();
}

// `index` is not checked here or in the accessors below; it must lie within the rows taken.
EntryModel::Row EntryModel::row(int index) const {
    const Cell& cell = m_cells[static_cast<size_t>(index)];
    return {name(index), toQ(commentUtf8(index)), cell.dataType, !(cell.flags & kUnknown)};
}

QString EntryModel::name(int index) const {
    return toQ(nameUtf8(index));
}

std::string_view EntryModel::nameUtf8(int index) const {
    const Cell& cell = m_cells[static_cast<size_t>(index)];
    return {cell.text, cell.nameBytes};
}

std::string_view EntryModel::commentUtf8(int index) const {
    const Cell& cell = m_cells[static_cast<size_t>(index)];
    return {cell.text + cell.nameBytes, cell.commentBytes};
}

int EntryModel::find(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    return findUtf8(std::string_view(utf8.data(), static_cast<size_t>(utf8.size())));
}

// Sees shown rows only. Sorted names are halved down to the first one not less than the wanted
// name, about 20 steps for a million rows; otherwise the rows are walked and the first match wins.
int EntryModel::findUtf8(std::string_view utf8Name) const {
    if (m_sorted) {
        int low = 0;
        int high = m_published;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (nameUtf8(middle) < utf8Name)
                low = middle + 1;
            else
                high = middle;
        }
        return low < m_published && nameUtf8(low) == utf8Name ? low : -1;
    }
    for (int i = 0; i < m_published; ++i)
        if (nameUtf8(i) == utf8Name)
            return i;
    return -1;
}

// Checks anew from the start, since an edit can break the order as well as restore it. Equal
// neighbours count as unsorted.
void EntryModel::checkSorted() {
    m_sorted = true;
    for (int i = 1; i < static_cast<int>(m_cells.size()) && m_sorted; ++i)
        m_sorted = nameUtf8(i - 1) < nameUtf8(i);
}

// Publishes hidden rows first, so that row numbers and cells agree. An out-of-range position is
// moved to the nearest end.
void EntryModel::insertEntry(int position, Row row) {
    publish();
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    stageRow(row);
    // The new cell was appended; turning the tail brings it into place. X for position 1 of A B C
    // goes from A B C X to A X B C.
    std::rotate(m_cells.begin() + position, m_cells.end() - 1, m_cells.end());
    ++m_published;
    checkSorted();
    endInsertRows();
}

// The text stays in its block until the model is emptied. Removing a row cannot break a rising
// order, so the flag needs no new check.
void EntryModel::removeEntry(int index) {
    publish();
    if (index < 0 || index >= rowCount())
        return;
    beginRemoveRows({}, index, index);
    m_cells.erase(m_cells.begin() + index);
    --m_published;
    endRemoveRows();
}

void EntryModel::moveEntry(int from, int to) {
    publish();
    if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to)
        return;
    // beginMoveRows takes the destination before which the row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // `to` is the row's final number. For 1 to 3, Qt is told 4, the place counted before the
    // removal, while the insertion after the erase uses 3; for 3 to 1 both are 1.
    const Cell moved = m_cells[static_cast<size_t>(from)];
    m_cells.erase(m_cells.begin() + from);
    m_cells.insert(m_cells.begin() + to, moved);
    checkSorted();
    endMoveRows();
}

// Emits only on a change, so repeated calls with the same state cost the listeners nothing.
void EntryModel::setLoading(bool loading, qint64 expectedRows) {
    if (loading == m_loading && expectedRows == m_expectedRows)
        return;
    m_loading = loading;
    m_expectedRows = expectedRows;
    emit loadingChanged();
}

// Without the data type, column 1 holds the comment, so column numbers must go through here before
// they are compared with the enum.
EntryModel::Column EntryModel::kindOf(int modelColumn) const {
    if (m_withDataType)
        return static_cast<Column>(modelColumn);
    return modelColumn == 0 ? NameColumn : CommentColumn;
}

QString EntryModel::typeText(int index) const {
    return known(index) ? m_texts.dataTypeName(dataType(index)) : QString();
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_published;
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : (m_withDataType ? 3 : 2);
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes, those of another model and rows out of range, since the
    // accessors do not check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int r = index.row();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (kindOf(index.column())) {
        case NameColumn:
            return name(r);
        case TypeColumn:
            return typeText(r);
        case CommentColumn:
            return toQ(commentUtf8(r));
        }
    }
    // Names that the database does not hold are drawn in gray.
    if (role == Qt::ForegroundRole && !known(r))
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

} // namespace KRSCommonDialog::propertypages
