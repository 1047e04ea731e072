/*
 * Keeps two lists of source row numbers: m_order, all rows in sort order, and m_visible, those of
 * them shown. A new filter text or exclusion becomes a Job that marks the passing rows, at once or
 * in timed slices; finishJob() then walks m_order to build the new list. Filtering, sorting and
 * appended rows hand their result to show(), which turns the difference into model signals. Other
 * changes of the source reset the model and go through rebuild(). m_typed is the text wanted,
 * m_filter the one that m_visible reflects, and they differ while a job runs.
 */
#include "components/propertypages/EntryFilterModel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace KRSCommonDialog::propertypages {

namespace {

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
    // The common part is equal, so the shorter text comes first: "ab" before "ABC".
    return a.size() < b.size() ? -1 : a.size() > b.size();
}

// Data type names and comments ignoring case first; ties by exact text.
int compareText(std::string_view a, bool asciiA, std::string_view b, bool asciiB) {
    // Folding byte by byte is right only if both texts are ASCII; one other text sends both
    // through QString.
    if (asciiA && asciiB) {
        const int folded = compareAsciiFolded(a, b);
        // "Abc" and "abc" fold alike, so the exact bytes decide and "Abc" comes first. Only
        // identical texts compare equal, and those are left to the order by name.
        return folded != 0 ? folded : a.compare(b);
    }
    const QString x = toQ(a);
    const QString y = toQ(b);
    const int folded = QString::compare(x, y, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(x, y, Qt::CaseSensitive);
}

} // namespace

// The text typed, ready to be found in the rows: ASCII rows are searched byte by byte with the
// typed text case-folded; other rows as Qt finds text ignoring case.
struct EntryFilterModel::Matcher {
    QString text;
    std::string folded; // the case-folded text when it is ASCII
    bool asciiText = true;

    // The folded text is tested, not the typed one, because folding can lead into ASCII: the
    // Kelvin sign folds to "k". When the loop breaks off, `folded` holds just the part before the
    // first other character, so it may be used only while asciiText is true.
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

    // The text must not be empty, since the search starts from folded[0]; passes() answers for an
    // empty text before it comes here.
    bool matches(std::string_view hay, bool asciiHay) const {
        if (!asciiHay)
            return toQ(hay).contains(text, Qt::CaseInsensitive);
        // An ASCII row folds to ASCII: a text that does not can't be in it.
        if (!asciiText || folded.size() > hay.size())
            return false;
        const size_t m = folded.size();
        const char* h = hay.data();
        // The last place where the text still fits: 6 bytes searched for 3 gives offset 3. The
        // size check above keeps this subtraction from wrapping.
        const char* const last = h + (hay.size() - m);
        const unsigned char first = static_cast<unsigned char>(folded[0]);
        const bool letter = first >= 'a' && first <= 'z';
        while (h <= last) {
            if (letter) {
                // Setting bit 0x20 makes 'K' (0x4B) into 'k' (0x6B), and just the two cases of a
                // letter can give that letter. For other characters it would be wrong, as '['
                // would turn into '{', so those go through memchr.
                while (h <= last && (static_cast<unsigned char>(*h) | 0x20) != first)
                    ++h;
            } else {
                // The length covers the starts up to and including `last`, so a hit always leaves
                // room for the whole text.
                h = static_cast<const char*>(
                    std::memchr(h, first, static_cast<size_t>(last - h) + 1));
                if (!h)
                    return false;
            }
            if (h > last)
                return false;
            size_t i = 1;
            // The first byte has matched already. After a mismatch the search goes on one byte
            // further, not past the part compared, so "aab" is found in "aaab" at offset 1.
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
    // Needed beside `rows`, because a shorter filter that kept nothing leaves `rows` empty too,
    // and then there is nothing to look at.
    bool all = true;
    // Counts positions in `rows`, or source rows when `all` is set; a later slice goes on from
    // here.
    size_t next = 0;
    // The source rows when the job began; rows that came later are looked at when it ends.
    int known = 0;
    // Indexed by source row, not by position in `rows`. Rows that a narrowed job does not look at
    // stay false.
    std::vector<bool> passed;
};

namespace {
// A list this long is filtered at once; a longer one from the event loop in slices of about
// this long, so that keys and painting wait for no more than that.
constexpr size_t kFilterAtOnce = 50000;
constexpr std::chrono::milliseconds kFilterSlice{4};
} // namespace

EntryFilterModel::EntryFilterModel(QObject* parent) : QAbstractTableModel(parent) {}

// Defined here because the header only declares Job and QTimer, and unique_ptr needs the complete
// types to delete them.
EntryFilterModel::~EntryFilterModel() = default;

// The model is not owned here. The reset begun here is ended by sourceChanged(), and the typed
// text, the exclusions and the sort stay in force for the new source.
void EntryFilterModel::setSourceModel(EntryModel* model) {
    if (m_entries)
        disconnect(m_entries, nullptr, this, nullptr);
    beginResetModel();
    m_entries = model;
    m_job.reset();
    if (m_entries) {
        // The "about to" signals open the reset while the old row numbers still hold; the signals
        // after the change rebuild the lists and close it.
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
        // With 100 rows known, an insertion at 100 is an append. One at 40 shifts the rows from 40
        // on, which makes the numbers in both lists stale, so it becomes a reset.
        connect(m_entries, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first) {
                    // Rows that join at the end are merged in; others renumber the list.
                    if (first != static_cast<int>(m_order.size()))
                        sourceAboutToChange();
                });
        connect(m_entries, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    if (m_resetting)
                        sourceChanged();
                    else
                        sourceRowsInserted(first, last);
                });
    }
    // Tells sourceChanged() that beginResetModel() has been called, so that begin and end stay
    // paired.
    m_resetting = true;
    sourceChanged();
}

// Does nothing while a reset is open, so that a second announcement does not begin another one
// inside it.
void EntryFilterModel::sourceAboutToChange() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

// Opens the reset itself if no announcement came before. The lists are rebuilt between begin and
// end, when views do not read the model.
void EntryFilterModel::sourceChanged() {
    if (!m_resetting)
        beginResetModel();
    m_resetting = false;
    rebuild();
    endResetModel();
}

// Applies the typed text to the whole list in one go, whatever its length. A job under way is
// dropped, since its marks belong to the old row numbers, and m_filter catches up with m_typed.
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
    // One above the largest 32-bit code, hence the 64-bit key. In a descending sort these rows
    // therefore come first.
    return e.known(row) ? int64_t{e.dataType(row)} : int64_t{INT32_MAX} + 1;
}

} // namespace

// Must order rows exactly as sortedOrder() does, because std::merge in sourceRowsInserted() relies
// on both lists following this comparison. Without a sort column it compares names.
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
    // The direction turns the tie by name as well. Equal rows give false both ways, as a strict
    // ordering requires.
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

namespace {
// Stably by type: a project has few types, so the rows are counted into one bucket a type;
// with many types, by comparison.
void sortByType(const EntryModel& e, std::vector<int>& order, bool ascending) {
    constexpr size_t kMostBuckets = 4096;
    std::unordered_map<int64_t, size_t> buckets;
    // The first pass only counts, so `order` is still untouched if there turn out to be too many
    // types and the comparison sort takes over.
    for (const int row : order) {
        ++buckets[typeKey(e, row)];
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
    // Each count is replaced by the place where its type starts: 2 rows of code 3, 1 of code 8 and
    // 3 of code 11 start at 0, 2 and 3.
    size_t start = 0;
    for (auto& [key, count] : keys) {
        buckets[key] = start;
        start += count;
    }
    std::vector<int> sorted(order.size());
    // Rows are placed in the order they come in and each moves its type's place on by one, which
    // keeps rows of one type in their former order.
    for (const int row : order)
        sorted[buckets[typeKey(e, row)]++] = row;
    order = std::move(sorted);
}
} // namespace

// Fills `order` with the source rows first to last, both included, in display order. An empty
// range, as 0 to -1 for an empty source, gives an empty list.
void EntryFilterModel::sortedOrder(std::vector<int>& order, int first, int last) const {
    order.clear();
    if (last < first)
        return;
    order.resize(static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + static_cast<int>(i);
    // Without a sort column the rows stay in source order.
    if (m_sortColumn < 0)
        return;
    const EntryModel& e = *m_entries;
    // Rows that the database gave in name order need no sorting by name.
    if (!e.sortedByName()) {
        // If the model can hand over the name order of just these rows, it is taken as it is; a
        // null result means sorting the names here.
        if (const std::vector<int>* joining = e.joiningInNameOrder(first, last)) {
            order = *joining;
        } else {
            std::vector<std::pair<std::string_view, int>> names(order.size());
            for (size_t i = 0; i < order.size(); ++i)
                names[i] = {e.nameUtf8(order[i]), order[i]};
            sortNames(names);
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = names[i].second;
        }
    }
    // The name order is reversed before the sort by another column. Since that sort is stable,
    // ties come out in descending name order, as in lessThan().
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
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

bool EntryFilterModel::passes(int sourceRow, const Matcher& matcher) const {
    const EntryModel& e = *m_entries;
    // The set's transparent hash lets it be searched by the row's UTF-8 name without building a
    // std::string for each row.
    if (!m_excluded.empty() && m_excluded.find(e.nameUtf8(sourceRow)) != m_excluded.end())
        return false;
    if (matcher.empty())
        return true;
    // One flag serves the name and the comment. They are searched separately, so a text that
    // begins in the name and ends in the comment is not found.
    const bool ascii = e.ascii(sourceRow);
    return matcher.matches(e.nameUtf8(sourceRow), ascii) ||
           matcher.matches(e.commentUtf8(sourceRow), ascii);
}

// Compared with m_typed, not m_filter: the same text may already be on its way in a running job,
// which should not start over.
void EntryFilterModel::setFilterText(const QString& text) {
    if (text == m_typed)
        return;
    m_typed = text;
    startFilter(true);
}

void EntryFilterModel::setExcluded(QSet<QString> names) {
    m_excluded.clear();
    for (const QString& name : names)
        m_excluded.insert(name.toStdString());
    // No narrowing here: a name that is no longer excluded is absent from m_visible and has to be
    // looked for among all rows.
    startFilter(false);
}

// Replaces a running job, so the latest text wins. Until the new one ends, m_filter and the rows
// shown stay as they are. Without a source the typed text just waits for rebuild().
void EntryFilterModel::startFilter(bool mayNarrow) {
    m_job.reset();
    if (m_timer)
        m_timer->stop();
    if (!m_entries)
        return;
    auto job = std::make_unique<Job>(Job{Matcher(m_typed), {}, true, 0, m_entries->rowCount(), {}});
    // A longer text is found only in rows that hold the shorter one.
    if (mayNarrow && !m_filter.isEmpty() && m_typed.contains(m_filter, Qt::CaseInsensitive)) {
        // The base is the filter shown, not one whose job was dropped: with "ab" shown and "abc"
        // unfinished, typing "abd" narrows the rows of "ab". The copy keeps the job independent of
        // later changes to m_visible.
        job->rows = m_visible;
        job->all = false;
    }
    job->passed.assign(static_cast<size_t>(job->known), false);
    m_job = std::move(job);
    const size_t rows = m_job->all ? static_cast<size_t>(m_job->known) : m_job->rows.size();
    // The rows to look at count, not the length of the list: if the shorter filter kept 3,000 of
    // 100,000 rows, the longer one is done before this call returns.
    if (rows <= kFilterAtOnce) {
        settle();
        return;
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        // With an interval of 0 the slice runs once the event loop has dealt with what is waiting.
        m_timer->setInterval(0);
        connect(m_timer.get(), &QTimer::timeout, this, &EntryFilterModel::runJob);
    }
    m_timer->start();
}

// Works on from job.next and returns whether all rows have been looked at. The clock is read after
// each block of 4096 rows, so a call makes progress even if its time is already up; 10,000 rows
// end blocks at 4096, 8192 and 10,000.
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

// The timer fires once per start, so an unfinished job has to start it again for the next slice.
void EntryFilterModel::runJob() {
    if (!m_job)
        return;
    if (step(std::chrono::steady_clock::now() + kFilterSlice))
        finishJob();
    else
        m_timer->start();
}

// Finishes what the slices left over, without repeating rows already looked at. If no job is
// pending, nothing happens and settled() is not emitted.
void EntryFilterModel::settle() {
    if (!m_job)
        return;
    if (m_timer)
        m_timer->stop();
    step(std::chrono::steady_clock::time_point::max());
    finishJob();
}

void EntryFilterModel::finishJob() {
    // Taken out of the member first, so that busy() is already false for slots that run during
    // show() and settled().
    std::unique_ptr<Job> job = std::move(m_job);
    m_filter = m_typed;
    std::vector<int> rows;
    rows.reserve(m_order.size());
    // Walking m_order gives the rows in the present sort order, even if it changed during the job.
    // Rows from job->known on joined meanwhile and have no mark, so they are tested here: with
    // 60,000 known, row 60,010 is one.
    for (const int row : m_order)
        if (row < job->known ? job->passed[static_cast<size_t>(row)] : passes(row, job->matcher))
            rows.push_back(row);
    job.reset();
    show(std::move(rows), NoLayoutChangeHint);
    emit settled();
}

// Takes in rows appended to the source; the numbers of the earlier rows still hold.
void EntryFilterModel::sourceRowsInserted(int first, int last) {
    std::vector<int> added;
    sortedOrder(added, first, last);
    const auto before = [this](int a, int b) { return lessThan(a, b); };
    // Most often the new rows follow all others (a list filling in name order).
    const bool atEnd = m_order.empty() || m_sortColumn < 0 || before(m_order.back(), added.front());
    // Uses the filter shown, not the one typed, so that new rows match those around them. A
    // running job tests them again when it ends.
    const Matcher matcher(m_filter);
    std::vector<int> rows;
    if (atEnd) {
        m_order.insert(m_order.end(), added.begin(), added.end());
        // Added behind the present rows, so show() finds the old list as a prefix and emits a
        // plain insertion.
        rows = m_visible;
        for (const int row : added)
            if (passes(row, matcher))
                rows.push_back(row);
    } else {
        // Both lists are already sorted, so one merging pass is enough.
        std::vector<int> merged;
        merged.reserve(m_order.size() + added.size());
        std::merge(m_order.begin(), m_order.end(), added.begin(), added.end(),
                   std::back_inserter(merged), before);
        m_order = std::move(merged);
        ensureRowOf();
        rows.reserve(m_visible.size() + added.size());
        // Whether an earlier row passes is read from its place in the old m_visible; just the new
        // rows are tested.
        for (const int row : m_order)
            if (row < first ? m_rowOf[static_cast<size_t>(row)] >= 0 : passes(row, matcher))
                rows.push_back(row);
    }
    show(std::move(rows), NoLayoutChangeHint);
    // show() returns early when all the new rows are hidden, and m_rowOf would then stay too short
    // for their numbers.
    m_rowOfValid = false;
}

void EntryFilterModel::sort(int column, Qt::SortOrder order) {
    if (!m_entries)
        return;
    // A column outside the source means unsorted, that is, source order.
    if (column >= m_entries->columnCount())
        column = -1;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // Sorting does not filter again. A running job is not disturbed either, as its marks go by
    // source row.
    sortedOrder(m_order, 0, m_entries->rowCount() - 1);
    ensureRowOf();
    std::vector<int> rows;
    rows.reserve(m_visible.size());
    for (const int row : m_order)
        if (m_rowOf[static_cast<size_t>(row)] >= 0)
            rows.push_back(row);
    show(std::move(rows), VerticalSortHint);
}

// Inverts m_visible: with 6 source rows and {5, 2} shown, m_rowOf becomes {-1, -1, 1, -1, -1, 0}.
// Whatever changes m_visible or the number of source rows must clear m_rowOfValid.
void EntryFilterModel::ensureRowOf() const {
    if (m_rowOfValid)
        return;
    m_rowOf.assign(static_cast<size_t>(m_entries ? m_entries->rowCount() : 0), -1);
    for (size_t i = 0; i < m_visible.size(); ++i)
        m_rowOf[static_cast<size_t>(m_visible[i])] = static_cast<int>(i);
    m_rowOfValid = true;
}

void EntryFilterModel::show(std::vector<int> rows, LayoutChangeHint hint) {
    const std::vector<int>& old = m_visible;
    const size_t common = std::min(old.size(), rows.size());
    // True if one list begins with the whole of the other; a single insertion or removal at the
    // end then does, and equal lists emit nothing.
    const bool prefix =
        std::equal(old.begin(), old.begin() + static_cast<ptrdiff_t>(common), rows.begin());
    if (prefix && old.size() == rows.size())
        return;
    // Lets EntryList tell a current row moved by these signals from one the user picked.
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
    // Going from {1, 2, 3} to {3, 4, 1}, row 4 is added to give {1, 2, 3, 4}, the order becomes
    // {3, 4, 1, 2}, and the last row, 2, is removed.
    std::vector<uint8_t> state(sources, 0); // 1: shown now, 2: shown after, 3: both
    for (const int row : m_visible)
        state[static_cast<size_t>(row)] |= 1;
    for (const int row : rows)
        state[static_cast<size_t>(row)] |= 2;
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
    // Read before `rows` is moved from; it marks where the rows to be removed begin.
    const size_t kept = rows.size();
    std::vector<int> next = std::move(rows);
    for (const int row : m_visible)
        if (state[static_cast<size_t>(row)] == 1)
            next.push_back(row);
    // Emitted before the persistent indexes are read, because views and selection models may
    // create some in answer to it.
    emit layoutAboutToBeChanged({}, hint);
    const QModelIndexList persistent = persistentIndexList();
    if (!persistent.isEmpty()) {
        // m_visible still has the old order here, which is how an index's row leads to its source
        // row. `next` holds the same rows, so each one has a position.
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
        // The rows that go now form one block at the end, and endRemoveRows() invalidates the
        // persistent indexes on them.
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

// Gives an invalid index for a hidden row, and for a source row that m_order has not taken in yet.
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
    // Guards sourceRow(), which reads m_visible without a range check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_entries->data(mapToSource(index), role);
}

QVariant EntryFilterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && m_entries)
        return m_entries->headerData(section, orientation, role);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace KRSCommonDialog::propertypages
