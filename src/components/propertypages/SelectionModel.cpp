/*
 * Keeps a table of names, type codes and comments, and puts a filtered, sorted view of it before
 * the widgets. Rows are staged into EntryModel as raw UTF-8 and become visible when published.
 * EntryFilterModel listens to that model's signals and keeps two lists of source row numbers: one
 * with the rows in sort order, and one with those of them that are shown. A new filter text runs
 * as a job, at once or in timer slices, and its result reaches the views through one method that
 * turns the difference into row insertions, a layout change and removals. Resets of the source
 * rebuild both lists immediately.
 */
#include "propertypages/SelectionModel.h"

#include "resources/MResources.h"

#include <QColor>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace KRSCommonDialog::propertypages {

ControlTexts ControlTexts::current() {
    // The language the string table selected from the language setting, so that a control
    // speaks the language of the dialog that hosts it.
    ControlTexts texts;
    // Any offset other than the English one gives the German texts.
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
constexpr int32_t kIntegerCodes[] = {2, 3, 16, 17, 18, 19, 20, 21};
constexpr int32_t kFloatingCodes[] = {4, 5};

bool isInteger(int32_t code) {
    return std::find(std::begin(kIntegerCodes), std::end(kIntegerCodes), code) !=
           std::end(kIntegerCodes);
}
bool isFloating(int32_t code) {
    return std::find(std::begin(kFloatingCodes), std::end(kFloatingCodes), code) !=
           std::end(kFloatingCodes);
}
} // namespace

// The all bit wins over the others, and the numeric bit over the integer bit. With filter 16, code
// 3 passes and code 5 does not; with 32 or 48 both pass; with 272 (256 + 16) every code does.
bool passesTypeFilter(int32_t code, int32_t filter) {
    if ((filter & kAllBit) || !(filter & (kIntegerBit | kNumericBit)))
        return true;
    if (filter & kNumericBit)
        return isInteger(code) || isFloating(code);
    return isInteger(code);
}

// Has to make the same choices as passesTypeFilter, or counts and lists would disagree. An empty
// result means no restriction, not that nothing passes. Filter 16 gives the integer codes, filter
// 32 the same codes followed by 4 and 5.
std::vector<int32_t> typeFilterCodes(int32_t filter) {
    if ((filter & kAllBit) || !(filter & (kIntegerBit | kNumericBit)))
        return {};
    std::vector<int32_t> codes(std::begin(kIntegerCodes), std::end(kIntegerCodes));
    if (filter & kNumericBit)
        codes.insert(codes.end(), std::begin(kFloatingCodes), std::end(kFloatingCodes));
    return codes;
}

namespace {

// The texts of a list are kept in blocks of this size; a longer row gets a block of its own.
constexpr size_t kBlockBytes = size_t{1} << 20;

// The bytes are OR-ed together, so a high bit set in any of them survives to the one test at the
// end. An empty text counts as ASCII.
bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The length is passed along because the texts lie end to end in a block with no terminating zero.
// Invalid bytes become U+FFFD.
QString toQ(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Ignoring ASCII case, for texts of ASCII characters only.
int compareAsciiFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        x += (x >= 'A' && x <= 'Z') ? 32 : 0;
        y += (y >= 'A' && y <= 'Z') ? 32 : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One text is the start of the other here, so the shorter comes first: "ab" before "ABC".
    // Equal lengths give 0.
    return a.size() < b.size() ? -1 : a.size() > b.size();
}

// Data type names and comments ignoring case first; ties by exact text.
int compareText(std::string_view a, bool asciiA, std::string_view b, bool asciiB) {
    // Two ASCII texts are compared without building QStrings, which matters when a long list is
    // sorted by comment. The exact comparison on a tie gives "Pump" and "pump" a fixed order.
    if (asciiA && asciiB) {
        const int folded = compareAsciiFolded(a, b);
        return folded != 0 ? folded : a.compare(b);
    }
    const QString x = toQ(a);
    const QString y = toQ(b);
    const int folded = QString::compare(x, y, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(x, y, Qt::CaseSensitive);
}

} // namespace

EntryModel::EntryModel(bool withDataType, ControlTexts texts, QObject* parent)
    : QAbstractTableModel(parent), m_withDataType(withDataType), m_texts(texts) {}

EntryModel::~EntryModel() = default;

// Copies both texts into one run of bytes and returns its start; the comment begins right after
// the name. Cells keep this pointer, which stays valid as m_blocks grows because the vector moves
// the owning pointers and not the character arrays.
const char* EntryModel::store(std::string_view name, std::string_view comment) {
    const size_t bytes = name.size() + comment.size();
    char* at = nullptr;
    // A row over a quarter of a block (262144 bytes) gets its own allocation and leaves the
    // current block as it is. Smaller rows can therefore waste less than a quarter of a block when
    // a new one is started.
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
    // Empty parts are skipped because memcpy must not be given a null pointer, even for zero
    // bytes. With no block yet and both texts empty, the pointer returned is null as well, and the
    // cell's lengths of 0 go with it.
    if (!name.empty())
        std::memcpy(at, name.data(), name.size());
    if (!comment.empty())
        std::memcpy(at + name.size(), comment.data(), comment.size());
    return at;
}

// Appends a row that rowCount does not yet include. The flag for non-ASCII text covers name and
// comment together, so one wide comment also sends the name through the slower Unicode comparison.
void EntryModel::stage(std::string_view name, int32_t dataType, std::string_view comment,
                       bool known) {
    uint8_t flags = known ? 0 : kUnknown;
    std::string fixedName, fixedComment;
    if (!isAscii(name) || !isAscii(comment)) {
        flags |= kWide;
        // Bytes that are no UTF-8 are kept as the views show them (U+FFFD), so that a name
        // found, shown and given back is the same text.
        fixedName = toQ(name).toStdString();
        // The repaired strings are declared outside this block because the views point into them
        // until store has copied the bytes.
        fixedComment = toQ(comment).toStdString();
        name = fixedName;
        comment = fixedComment;
    }
    // Compares with the last row taken, published or not. The order must be strict, so a repeated
    // name also clears the flag. Once cleared, it is not set again by staging further rows.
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

// The published count changes between the begin and end calls, as Qt requires, and all rows staged
// since the last call are announced as one range. Nothing is emitted when there are none.
void EntryModel::publish() {
    const int rows = static_cast<int>(m_cells.size());
    if (rows == m_published)
        return;
    beginInsertRows({}, m_published, rows - 1);
    m_published = rows;
    endInsertRows();
}

// Drops staged rows as well as published ones. The cells go before the blocks they point into, and
// a free count of 0 makes the next row with text start a new block.
void EntryModel::clear(size_t rows) {
    beginResetModel();
    m_cells.clear();
    // Asks for the old storage back before reserving, since reserve alone would not shrink a list
    // that was much longer before.
    m_cells.shrink_to_fit();
    m_cells.reserve(rows);
    m_blocks.clear();
    m_blockFree = 0;
    m_blockEnd = nullptr;
    m_published = 0;
    m_sorted = true;
    endResetModel();
}

void EntryModel::reserve(size_t rows) {
    m_cells.reserve(rows);
}

void EntryModel::trim() {
    // Slack of up to a sixteenth is left alone, because shrinking may copy every cell. For 1600
    // rows, a capacity of 1700 stays and 1701 is cut.
    if (m_cells.capacity() > m_cells.size() + m_cells.size() / 16)
        m_cells.shrink_to_fit();
}

// Replaces the whole content inside one reset, so the rows are staged and counted directly,
// without the insertion that publish would announce.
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

// Looks among published rows only. Sorted names are searched by halves for the first one not less
// than the name wanted; otherwise the rows are read in turn and the first of several equal names
// is returned.
int EntryModel::findUtf8(std::string_view utf8Name) const {
    if (m_sorted) {
        int low = 0;
        int high = m_published;
        while (low < high) {
            // For "c" in a, b, c, d: the middle is 2 and "c" is not less, so high becomes 2; then
            // the middle is 1 and "b" is less, so low becomes 2. The loop ends on row 2, which is
            // then checked for equality.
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

// Needed after an edit in the middle, which can break the order or restore it. Stops at the first
// pair out of order; equal neighbours count as out of order.
void EntryModel::checkSorted() {
    m_sorted = true;
    for (int i = 1; i < static_cast<int>(m_cells.size()) && m_sorted; ++i)
        m_sorted = nameUtf8(i - 1) < nameUtf8(i);
}

// Staged rows are published first so that the cells and the visible rows have the same count and
// positions mean the same in both. A position out of range is moved to the nearest end.
void EntryModel::insertEntry(int position, Row row) {
    publish();
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    stageRow(row);
    // The new cell was appended and is now turned into place: with X for position 1, A B C X
    // becomes A X B C.
    std::rotate(m_cells.begin() + position, m_cells.end() - 1, m_cells.end());
    ++m_published;
    // Must come before the end call: a filter model listening to that signal sorts again and skips
    // sorting by name if this flag is set.
    checkSorted();
    endInsertRows();
}

// An index out of range is ignored. Taking a row out cannot break a strict name order, so the flag
// is left alone. The row's text stays in its block until the list is cleared or set anew.
void EntryModel::removeEntry(int index) {
    publish();
    if (index < 0 || index >= rowCount())
        return;
    beginRemoveRows({}, index, index);
    m_cells.erase(m_cells.begin() + index);
    --m_published;
    endRemoveRows();
}

// Here `to` is the row's final index. Moving 1 to 3 in A B C D tells Qt to land before row 4;
// erasing gives A C D, and inserting at 3 gives A C D B.
void EntryModel::moveEntry(int from, int to) {
    publish();
    if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to)
        return;
    // beginMoveRows takes the destination before which the row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Copied before the erase overwrites it. Only the small record moves; the text it points to
    // stays where it is.
    const Cell moved = m_cells[static_cast<size_t>(from)];
    m_cells.erase(m_cells.begin() + from);
    m_cells.insert(m_cells.begin() + to, moved);
    checkSorted();
    endMoveRows();
}

void EntryModel::setLoading(bool loading, qint64 expectedRows) {
    if (loading == m_loading && expectedRows == m_expectedRows)
        return;
    m_loading = loading;
    m_expectedRows = expectedRows;
    emit loadingChanged();
}

// Translates a column number into its meaning. Without the data type column, column 1 is the
// comment, so callers must not compare raw column numbers with the enum.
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
    // Names the caller gave that the list's source does not hold are drawn in gray.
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

// The text typed, ready to be found in the rows: ASCII rows are searched byte by byte with the
// typed text case-folded; other rows as Qt finds text ignoring case.
struct EntryFilterModel::Matcher {
    QString text;
    std::string folded; // the case-folded text when it is ASCII
    bool asciiText = true;

    // The test for ASCII is made on the folded text, so a character outside ASCII that folds into
    // it, such as the Kelvin sign to "k", can still match ASCII rows. When the test fails,
    // `folded` holds just the part before the failing character and is not used.
    explicit Matcher(const QString& typed) : text(typed) {
        const QString fold = typed.toCaseFolded();
        for (const QChar c : fold) {
            if (c.unicode() >= 0x80) {
                asciiText = false;
                break;
            }
            folded += static_cast<char>(c.unicode());
        }
    }
    bool empty() const { return text.isEmpty(); }

    // The typed text must not be empty, since its first byte is read; `passes` returns before
    // calling this for an empty one. `hay` is a name or a comment, and `asciiHay` its row's ASCII
    // flag.
    bool matches(std::string_view hay, bool asciiHay) const {
        if (!asciiHay)
            return toQ(hay).contains(text, Qt::CaseInsensitive);
        // An ASCII row folds to ASCII: a text that does not can't be in it.
        if (!asciiText || folded.size() > hay.size())
            return false;
        const size_t m = folded.size();
        const char* h = hay.data();
        // The last place where the text still fits: for 2 bytes in a row of 5 that is offset 3.
        const char* const last = h + (hay.size() - m);
        const unsigned char first = static_cast<unsigned char>(folded[0]);
        const bool letter = first >= 'a' && first <= 'z';
        while (h <= last) {
            // Setting bit 0x20 folds a capital to its small letter, and for a letter sought no
            // other ASCII byte gives the same value. For other characters it would confuse pairs
            // such as "[" and "{", so those are sought exactly with memchr.
            if (letter) {
                while (h <= last && (static_cast<unsigned char>(*h) | 0x20) != first)
                    ++h;
            } else {
                h = static_cast<const char*>(
                    std::memchr(h, first, static_cast<size_t>(last - h) + 1));
                if (!h)
                    return false;
            }
            if (h > last)
                return false;
            // The first byte is known to match already. The others are folded one by one and
            // compared.
            size_t i = 1;
            for (; i < m; ++i) {
                unsigned char c = static_cast<unsigned char>(h[i]);
                c = static_cast<unsigned char>(c + ((c >= 'A' && c <= 'Z') ? 32 : 0));
                if (c != static_cast<unsigned char>(folded[i]))
                    break;
            }
            if (i == m)
                return true;
            ++h;
        }
        return false;
    }
};

// A filter being applied to a long list, a slice at a time.
struct EntryFilterModel::Job {
    Matcher matcher;
    // The rows to look at: those a shorter filter kept, or (empty with `all`) every row.
    std::vector<int> rows;
    bool all = true;
    // The next position to look at: an index into `rows`, or the source row itself when `all` is
    // set.
    size_t next = 0;
    // The source rows when the job began; rows that came later are looked at when it ends.
    int known = 0;
    // Indexed by source row rather than by display position, so a sort while the job runs does not
    // spoil the results gathered so far.
    std::vector<bool> passed;
};

namespace {
// A list this long is filtered at once; a longer one from the event loop in slices of about
// this long, so that keys and painting wait for no more than that.
constexpr size_t kFilterAtOnce = 50000;
constexpr std::chrono::milliseconds kFilterSlice{4};
} // namespace

EntryFilterModel::EntryFilterModel(QObject* parent) : QAbstractTableModel(parent) {}

EntryFilterModel::~EntryFilterModel() = default;

// Replaces the source inside one reset. The source is not owned, and null leaves this model empty.
// A running job is dropped because its row numbers belong to the old source.
void EntryFilterModel::setSourceModel(EntryModel* model) {
    if (m_entries)
        disconnect(m_entries, nullptr, this, nullptr);
    beginResetModel();
    m_entries = model;
    m_job.reset();
    if (m_entries) {
        connect(m_entries, &QAbstractItemModel::modelAboutToBeReset, this,
                &EntryFilterModel::sourceAboutToChange);
        connect(m_entries, &QAbstractItemModel::modelReset, this, &EntryFilterModel::sourceChanged);
        connect(m_entries, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &EntryFilterModel::sourceAboutToChange);
        connect(m_entries, &QAbstractItemModel::rowsRemoved, this,
                &EntryFilterModel::sourceChanged);
        connect(m_entries, &QAbstractItemModel::rowsAboutToBeMoved, this,
                &EntryFilterModel::sourceAboutToChange);
        connect(m_entries, &QAbstractItemModel::rowsMoved, this, &EntryFilterModel::sourceChanged);
        connect(m_entries, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first) {
                    // Rows that join at the end are merged in; others renumber the list.
                    if (first != static_cast<int>(m_order.size()))
                        sourceAboutToChange();
                });
        connect(m_entries, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    // Set if the insertion was announced in the middle, where the rows after it
                    // get new numbers; the reset begun then is finished here. Rows added at the
                    // end keep the old numbers valid and are merged instead.
                    if (m_resetting)
                        sourceChanged();
                    else
                        sourceRowsInserted(first, last);
                });
    }
    // The reset was already begun above; this keeps sourceChanged from beginning a second one
    // before it rebuilds and ends it.
    m_resetting = true;
    sourceChanged();
}

// Opens the reset before the source changes, while the old row numbers still hold. The flag lets
// the matching call afterwards know that a reset is open.
void EntryFilterModel::sourceAboutToChange() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void EntryFilterModel::sourceChanged() {
    if (!m_resetting)
        beginResetModel();
    m_resetting = false;
    rebuild();
    endResetModel();
}

// Must run within a reset, as it replaces both lists without announcing rows. It takes over the
// text typed last and filters in one go, however long the list, so a pending job is no longer
// needed.
void EntryFilterModel::rebuild() {
    m_job.reset();
    m_filter = m_typed;
    m_order.clear();
    m_visible.clear();
    m_rowOfValid = false;
    if (!m_entries)
        return;
    sortedOrder(m_order, 0, m_entries->rowCount() - 1);
    const Matcher matcher(m_filter);
    m_visible.reserve(m_order.size());
    for (const int row : m_order)
        if (passes(row, matcher))
            m_visible.push_back(row);
}

namespace {
// The key of the data type column: by code, which groups the rows of one type; names of callers
// that the database does not hold come last.
int64_t typeKey(const EntryModel& e, int row) {
    // Computed in 64 bits, because 2147483648 is one more than the largest possible code and would
    // overflow in 32.
    return e.known(row) ? int64_t{e.dataType(row)} : int64_t{INT32_MAX} + 1;
}

} // namespace

// Used to merge inserted rows into the existing order, so it must agree with sortedOrder. In
// descending order ties by name are reversed too, as they are there.
bool EntryFilterModel::lessThan(int left, int right) const {
    const EntryModel& e = *m_entries;
    int order = 0;
    switch (m_sortColumn < 0 ? EntryModel::NameColumn : e.kindOf(m_sortColumn)) {
    case EntryModel::NameColumn:
        break;
    case EntryModel::TypeColumn: {
        const int64_t x = typeKey(e, left), y = typeKey(e, right);
        order = x < y ? -1 : x > y;
        break;
    }
    case EntryModel::CommentColumn:
        order =
            compareText(e.commentUtf8(left), e.ascii(left), e.commentUtf8(right), e.ascii(right));
        break;
    }
    // Names in the order of their characters, as the database's index holds them: the rows
    // that come in while a large list fills then join at its end.
    if (order == 0)
        order = e.nameUtf8(left).compare(e.nameUtf8(right));
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

namespace {
// Stably by type: a project has few types, so the rows are counted into one bucket a type;
// with many types, by comparison.
void sortByType(const EntryModel& e, std::vector<int>& order, bool ascending) {
    constexpr size_t kMostBuckets = 4096;
    std::unordered_map<int64_t, size_t> buckets;
    for (const int row : order) {
        ++buckets[typeKey(e, row)];
        // Falls back to comparisons once more than 4096 different keys are seen. `order` has not
        // been touched at that point.
        if (buckets.size() > kMostBuckets) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return ascending ? typeKey(e, a) < typeKey(e, b) : typeKey(e, a) > typeKey(e, b);
            });
            return;
        }
    }
    std::vector<std::pair<int64_t, size_t>> keys(buckets.begin(), buckets.end());
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });
    size_t start = 0;
    for (auto& [key, count] : keys) {
        // The counts are replaced by the first position of each type. For types 3, 5, 3 ascending,
        // type 3 starts at 0 and type 5 at 2; the loop below then puts the rows at 0, 2 and 1.
        buckets[key] = start;
        start += count;
    }
    std::vector<int> sorted(order.size());
    for (const int row : order)
        sorted[buckets[typeKey(e, row)]++] = row;
    order = std::move(sorted);
}
} // namespace

// Fills `order` with the source rows first to last, both included, in the current sort. An empty
// source gives last = -1 and so an empty list. With no sort column the rows stay in source order.
void EntryFilterModel::sortedOrder(std::vector<int>& order, int first, int last) const {
    order.clear();
    if (last < first)
        return;
    order.resize(static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + static_cast<int>(i);
    if (m_sortColumn < 0)
        return;
    const EntryModel& e = *m_entries;
    // Rows that the database gave in name order need no sorting by name.
    if (!e.sortedByName())
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return e.nameUtf8(a) < e.nameUtf8(b); });
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Reversed before the stable sorts below, which keep ties as they find them, so that equal
    // types or comments also show their names in descending order.
    if (!ascending)
        std::reverse(order.begin(), order.end());
    // By another column stably, so that ties stay in name order.
    switch (e.kindOf(m_sortColumn)) {
    case EntryModel::NameColumn:
        break;
    case EntryModel::TypeColumn:
        sortByType(e, order, ascending);
        break;
    case EntryModel::CommentColumn:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = compareText(e.commentUtf8(a), e.ascii(a), e.commentUtf8(b), e.ascii(b));
            return ascending ? c < 0 : c > 0;
        });
        break;
    }
}

// A name is excluded by its exact bytes; the set looks it up as a view without making a string. An
// empty filter passes everything that is not excluded.
bool EntryFilterModel::passes(int sourceRow, const Matcher& matcher) const {
    const EntryModel& e = *m_entries;
    if (!m_excluded.empty() && m_excluded.find(e.nameUtf8(sourceRow)) != m_excluded.end())
        return false;
    if (matcher.empty())
        return true;
    const bool ascii = e.ascii(sourceRow);
    return matcher.matches(e.nameUtf8(sourceRow), ascii) ||
           matcher.matches(e.commentUtf8(sourceRow), ascii);
}

void EntryFilterModel::setFilterText(const QString& text) {
    // Compared with the text typed last, not the one applied, so repeating the same text does not
    // restart a job already under way.
    if (text == m_typed)
        return;
    m_typed = text;
    startFilter(true);
}

void EntryFilterModel::setExcluded(QSet<QString> names) {
    m_excluded.clear();
    for (const QString& name : names)
        m_excluded.insert(name.toStdString());
    // Looks at every row again, because a name that has left the set may have to return and is not
    // among the rows shown.
    startFilter(false);
}

// Replaces any unfinished job. Narrowing is measured against m_filter, the filter already applied:
// with "mot" applied, "motor" looks at the shown rows only, while "mo" needs every row.
void EntryFilterModel::startFilter(bool mayNarrow) {
    m_job.reset();
    if (m_timer)
        m_timer->stop();
    if (!m_entries)
        return;
    auto job = std::make_unique<Job>(Job{Matcher(m_typed), {}, true, 0, m_entries->rowCount(), {}});
    // A longer text is found only in rows that hold the shorter one.
    if (mayNarrow && !m_filter.isEmpty() && m_typed.contains(m_filter, Qt::CaseInsensitive)) {
        job->rows = m_visible;
        job->all = false;
    }
    job->passed.assign(static_cast<size_t>(job->known), false);
    m_job = std::move(job);
    const size_t rows = m_job->all ? static_cast<size_t>(m_job->known) : m_job->rows.size();
    if (rows <= kFilterAtOnce) {
        // Finishes before returning, so for a short list `settled` is emitted during the caller's
        // own call.
        settle();
        return;
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        // With an interval of 0 the timer fires from the event loop, and being single-shot it is
        // started again after each unfinished slice.
        m_timer->setInterval(0);
        connect(m_timer.get(), &QTimer::timeout, this, &EntryFilterModel::runJob);
    }
    m_timer->start();
}

// Goes on from where the last call stopped and returns true once every row has been looked at. The
// clock is read after each batch of up to 4096 rows, so a call makes progress even if its time is
// already over.
bool EntryFilterModel::step(std::chrono::steady_clock::time_point until) {
    Job& job = *m_job;
    const size_t rows = job.all ? static_cast<size_t>(job.known) : job.rows.size();
    while (job.next < rows) {
        const size_t end = std::min(rows, job.next + 4096);
        for (size_t i = job.next; i < end; ++i) {
            const int row = job.all ? static_cast<int>(i) : job.rows[i];
            if (passes(row, job.matcher))
                job.passed[static_cast<size_t>(row)] = true;
        }
        job.next = end;
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return job.next >= rows;
}

void EntryFilterModel::runJob() {
    if (!m_job)
        return;
    if (step(std::chrono::steady_clock::now() + kFilterSlice))
        finishJob();
    else
        m_timer->start();
}

void EntryFilterModel::settle() {
    if (!m_job)
        return;
    if (m_timer)
        m_timer->stop();
    // With the latest possible time as the limit, step runs through to the end in one call. This
    // takes the rest of an unfinished job, not the whole of it again.
    step(std::chrono::steady_clock::time_point::max());
    finishJob();
}

// The job is taken out of the member first, so that `busy` is already false when views and
// listeners react to the signals below.
void EntryFilterModel::finishJob() {
    std::unique_ptr<Job> job = std::move(m_job);
    m_filter = m_typed;
    std::vector<int> rows;
    rows.reserve(m_order.size());
    // Walks the sort order as it is now, which may have changed since the job began. Rows at or
    // past `known` arrived meanwhile and have no stored result, so they are tested here.
    for (const int row : m_order)
        if (row < job->known ? job->passed[static_cast<size_t>(row)] : passes(row, job->matcher))
            rows.push_back(row);
    job.reset();
    show(std::move(rows), NoLayoutChangeHint);
    emit settled();
}

// Relies on the new rows having the highest source numbers. They are tested against the applied
// filter, not the one being typed, so that all rows shown match the same text; a pending job
// judges them again when it ends.
void EntryFilterModel::sourceRowsInserted(int first, int last) {
    std::vector<int> added;
    sortedOrder(added, first, last);
    const auto before = [this](int a, int b) { return lessThan(a, b); };
    // Most often the new rows follow all others (a list filling in name order).
    const bool atEnd = m_order.empty() || m_sortColumn < 0 || before(m_order.back(), added.front());
    const Matcher matcher(m_filter);
    std::vector<int> rows;
    if (atEnd) {
        m_order.insert(m_order.end(), added.begin(), added.end());
        rows = m_visible;
        for (const int row : added)
            if (passes(row, matcher))
                rows.push_back(row);
    } else {
        std::vector<int> merged;
        merged.reserve(m_order.size() + added.size());
        // Both lists are already sorted by the same rule, so one merge keeps the order without
        // sorting everything again.
        std::merge(m_order.begin(), m_order.end(), added.begin(), added.end(),
                   std::back_inserter(merged), before);
        m_order = std::move(merged);
        // Records which old rows are shown before the list is replaced. Those keep their state in
        // the loop below, and only the new rows are tested.
        ensureRowOf();
        rows.reserve(m_visible.size() + added.size());
        for (const int row : m_order)
            if (row < first ? m_rowOf[static_cast<size_t>(row)] >= 0 : passes(row, matcher))
                rows.push_back(row);
    }
    show(std::move(rows), NoLayoutChangeHint);
    // Cleared even if `show` found nothing to change, because the table may have been made for
    // fewer source rows and would be too short for the new ones.
    m_rowOfValid = false;
}

void EntryFilterModel::sort(int column, Qt::SortOrder order) {
    if (!m_entries)
        return;
    // A column the source does not have means no sorting, which brings back the source order.
    if (column >= m_entries->columnCount())
        column = -1;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The filter is not run again: the full order is made anew, and the rows that were visible are
    // picked from it. A running job can go on, as its results do not depend on the order.
    sortedOrder(m_order, 0, m_entries->rowCount() - 1);
    ensureRowOf();
    std::vector<int> rows;
    rows.reserve(m_visible.size());
    for (const int row : m_order)
        if (m_rowOf[static_cast<size_t>(row)] >= 0)
            rows.push_back(row);
    show(std::move(rows), VerticalSortHint);
}

// Inverts m_visible: with {4, 0} shown, source row 4 maps to 0, source row 0 to 1 and the others
// to -1. Made on demand, so changes that nobody maps through do not pay for it.
void EntryFilterModel::ensureRowOf() const {
    if (m_rowOfValid)
        return;
    m_rowOf.assign(static_cast<size_t>(m_entries ? m_entries->rowCount() : 0), -1);
    for (size_t i = 0; i < m_visible.size(); ++i)
        m_rowOf[static_cast<size_t>(m_visible[i])] = static_cast<int>(i);
    m_rowOfValid = true;
}

// Compares the lists and picks the smallest announcement. Nothing is emitted for equal lists, and
// a list that merely grows or shrinks at its end takes one insertion or removal. Other changes
// take the three steps below.
void EntryFilterModel::show(std::vector<int> rows, LayoutChangeHint hint) {
    const std::vector<int>& old = m_visible;
    const size_t common = std::min(old.size(), rows.size());
    const bool prefix =
        std::equal(old.begin(), old.begin() + static_cast<ptrdiff_t>(common), rows.begin());
    if (prefix && old.size() == rows.size())
        return;
    m_changing = true;
    m_rowOfValid = false;
    if (prefix && rows.size() > old.size()) {
        beginInsertRows({}, static_cast<int>(old.size()), static_cast<int>(rows.size()) - 1);
        m_visible = std::move(rows);
        endInsertRows();
        m_changing = false;
        return;
    }
    if (prefix) {
        beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(old.size()) - 1);
        m_visible = std::move(rows);
        endRemoveRows();
        m_changing = false;
        return;
    }
    // In three steps that the views take in one pass each: the rows that come are added at the
    // end, all are put in their new order with the rows that go last, and those are removed.
    const size_t sources = static_cast<size_t>(m_entries->rowCount());
    std::vector<uint8_t> state(sources, 0); // 1: shown now, 2: shown after, 3: both
    for (const int row : m_visible)
        state[static_cast<size_t>(row)] |= 1;
    for (const int row : rows)
        state[static_cast<size_t>(row)] |= 2;
    // For {1, 2, 3} shown and {3, 1, 5} wanted: 5 is appended, giving 1 2 3 5; the layout change
    // orders them 3 1 5 2; then the last row, 2, is removed.
    std::vector<int> added;
    for (const int row : rows)
        if (state[static_cast<size_t>(row)] == 2)
            added.push_back(row);
    if (!added.empty()) {
        beginInsertRows({}, static_cast<int>(m_visible.size()),
                        static_cast<int>(m_visible.size() + added.size()) - 1);
        m_visible.insert(m_visible.end(), added.begin(), added.end());
        endInsertRows();
    }
    // Taken before `rows` is moved away. Rows from this position on are the ones to be removed.
    const size_t kept = rows.size();
    std::vector<int> next = std::move(rows);
    for (const int row : m_visible)
        if (state[static_cast<size_t>(row)] == 1)
            next.push_back(row);
    emit layoutAboutToBeChanged({}, hint);
    // Read after the signal above, since views may create persistent indexes in answer to it. Each
    // index is then moved to the new position of its source row, so selection and current row
    // follow their entries.
    const QModelIndexList persistent = persistentIndexList();
    if (!persistent.isEmpty()) {
        // Every row in m_visible is also in `next`, including those about to go, so each
        // persistent index finds a position. Those on departing rows are invalidated by the
        // removal that follows.
        std::vector<int> position(sources, -1);
        for (size_t i = 0; i < next.size(); ++i)
            position[static_cast<size_t>(next[i])] = static_cast<int>(i);
        QModelIndexList to;
        to.reserve(persistent.size());
        for (const QModelIndex& index : persistent)
            to.push_back(createIndex(
                position[static_cast<size_t>(m_visible[static_cast<size_t>(index.row())])],
                index.column()));
        changePersistentIndexList(persistent, to);
    }
    m_visible = std::move(next);
    emit layoutChanged({}, hint);
    if (m_visible.size() > kept) {
        beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(m_visible.size()) - 1);
        m_visible.resize(kept);
        endRemoveRows();
    }
    m_changing = false;
}

QModelIndex EntryFilterModel::mapToSource(const QModelIndex& index) const {
    if (!index.isValid() || !m_entries || index.model() != this)
        return {};
    return m_entries->index(sourceRow(index.row()), index.column());
}

// Gives an invalid index for a row that is filtered out, and for one the source holds but this
// model has not yet taken in.
QModelIndex EntryFilterModel::mapFromSource(const QModelIndex& index) const {
    if (!index.isValid() || !m_entries || index.row() >= static_cast<int>(m_order.size()))
        return {};
    ensureRowOf();
    const int row = m_rowOf[static_cast<size_t>(index.row())];
    return row >= 0 ? this->index(row, index.column()) : QModelIndex();
}

int EntryFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_visible.size());
}

int EntryFilterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_entries ? 0 : m_entries->columnCount();
}

QVariant EntryFilterModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A valid index implies a source, since without one there are no columns. Texts and colors
    // therefore come from the entry itself, whatever row it is shown in.
    return m_entries->data(mapToSource(index), role);
}

QVariant EntryFilterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && m_entries)
        return m_entries->headerData(section, orientation, role);
    // Vertical headers are not mapped, so row numbers count the rows as displayed rather than
    // those of the source.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace KRSCommonDialog::propertypages
