/*
 * Fills the selection controls from the project database and serves the automation members through
 * which a caller preselects entries and reads the choice. ItemLoader stages rows in an EntryModel
 * in short slices on the event loop, while a count and the sorting of unordered names run on other
 * threads; after each publishing step it calls back, so that a control can select a row that has
 * just arrived. KRItems and KRMultiItems load this way, KRIndextexts reads its names in one go.
 * The widgets are built on demand, so models and selection must work without them. Before a model
 * is emptied or destroyed its loader must have stopped, because the sorting thread reads the
 * model's texts.
 */
#include "components/propertypages/SelectionControls.h"

#include "components/propertypages/TypeFilter.h"
#include "core/automation/DispatchHelpers.h"
#include "core/projectdb/ProjectDatabase.h"
#include "forms/ControlProps.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace KRSCommonDialog::propertypages {

namespace {

using automation::checkArgCount;
using automation::MemberName;

// A method call counts as a read too. Where a member can be both read and written, the write is
// tested first.
bool isGet(uint16_t kind) {
    return (kind & (dispatch::kMethod | dispatch::kPropertyGet)) != 0;
}
bool isPut(uint16_t kind) {
    return (kind & dispatch::kPropertyPut) != 0;
}

using forms::fromQString;
using forms::toQString;

// With `typed` false the filter is ignored, as for names that have no data type.
std::vector<EntryModel::Row> toRows(std::vector<Entry> entries, int32_t filter, bool typed) {
    std::vector<EntryModel::Row> rows;
    rows.reserve(entries.size());
    for (Entry& entry : entries)
        if (!typed || passesTypeFilter(entry.dataType, filter))
            rows.push_back({toQString(entry.name), toQString(entry.comment), entry.dataType, true});
    return rows;
}

// The first element of an array argument (the index text control takes arrays of one element);
// a plain value stands for itself.
const Variant& firstElement(const Variant& value, std::string_view member,
                            std::string_view parameter) {
    if (!value.isArray())
        return value;
    // Without this check, front() of an empty array would be undefined; the caller gets an error
    // that names the member and the argument.
    if (value.asArray().empty())
        throw AutomationError(hr::CTL_E_INVALIDPROPERTYVALUE, std::string(member) + ": argument " +
                                                                  std::string(parameter) +
                                                                  ": the array is empty");
    return value.asArray().front();
}

constexpr MemberName kItemsMembers[] = {
    {kri::InitSelection, u"InitSelection"},       {kri::SelectionKind, u"SelectionKind"},
    {kri::SelectedItemName, u"SelectedItemName"}, {kri::SelectedDataType, u"SelectedDataType"},
    {kri::ProjectNames, u"ProjectNames"},
};

constexpr MemberName kTextsMembers[] = {
    {krit::InitSelection, u"InitSelection"},         {krit::SelectionKind, u"SelectionKind"},
    {krit::SelectedIndextext, u"SelectedIndextext"}, {krit::SelectedGroup, u"SelectedGroup"},
    {krit::SelectedPrefix, u"SelectedPrefix"},       {krit::ProjectNames, u"ProjectNames"},
};

constexpr MemberName kMultiMembers[] = {
    {krmi::ItemTypeFilter, u"ItemTypeFilter"},
    {krmi::ItemList, u"ItemList"},
};

// Kept as int32_t so that they compare directly with the type numbers callers pass.
constexpr int32_t kText = static_cast<int32_t>(EIndexTextType::ittText);
constexpr int32_t kGroup = static_cast<int32_t>(EIndexTextType::ittGroup);
constexpr int32_t kPrefix = static_cast<int32_t>(EIndexTextType::ittPrefix);

} // namespace

namespace {
// The first rows fill the visible part of the list at once; the rest come from the event loop
// in slices of about a millisecond, which keeps painting and typing responsive, and join the
// list in one step every few frames at its end. Rows in no name order join in their places,
// which costs the views a pass over the whole list, so those join only every second.
constexpr size_t kFirstRows = 200;
constexpr std::chrono::milliseconds kSliceTime{1};
constexpr std::chrono::milliseconds kPublishEvery{50};
constexpr std::chrono::milliseconds kPublishUnorderedEvery{1000};
// Rows in no order are sorted once this many have come (or an eighth of those sorted so far),
// which keeps both the merges on the other thread and the rows left to sort at the end few.
constexpr size_t kSortAtLeast = 32768;
} // namespace

ItemLoader::ItemLoader() = default;

// Ends both background tasks first: the count uses this object's members, the sort reads the
// model's texts.
ItemLoader::~ItemLoader() {
    stop();
}

// Stops the timer first, so that no further slice starts, then ends the count and waits for a
// running sort. Rows already in the model stay there.
void ItemLoader::stop() {
    if (m_timer)
        m_timer->stop();
    stopCounting();
    m_reader.reset();
    dropSort();
}

// Hands the finished run and the rows staged since to a pool thread, which sorts the new rows and
// merges them in. With 40,000 rows in the run and 75,000 staged, the last 35,000 are fresh. It
// must not be called while a sort runs, as m_run is away with that sort.
void ItemLoader::startSort() {
    std::vector<std::pair<std::string_view, int>> fresh = m_model->stagedNames(m_sortedRows);
    // Counts the rows handed over, including those still being sorted, so that the next call skips
    // them.
    m_sortedRows += fresh.size();
    m_sorting = QtConcurrent::run([run = std::move(m_run), fresh = std::move(fresh)]() mutable {
        sortNames(fresh);
        return mergeNames(std::move(run), std::move(fresh));
    });
    m_run = {};
    m_sortRunning = true;
}

// takeResult waits for a sort that still runs. readSlice asks first whether it has ended and so
// does not block; finish accepts the wait.
void ItemLoader::takeSort() {
    if (!m_sortRunning)
        return;
    m_sortRunning = false;
    m_run = m_sorting.takeResult();
}

// The sort reads the texts of the model, which must wait for it before it empties.
void ItemLoader::dropSort() {
    if (m_sortRunning) {
        m_sorting.waitForFinished();
        m_sorting = {};
        m_sortRunning = false;
    }
    // The staged rows now belong to no run, so a later sort would begin with the first of them.
    m_run = {};
    m_sortedRows = 0;
}

// Shows the first rows taken, `run` holding them in name order, in one step.
void ItemLoader::publishRun(std::vector<std::pair<std::string_view, int>> run) {
    std::vector<int> order(run.size());
    // Only the row numbers are needed from here on. `run` must cover the first staged rows without
    // a gap, because the model takes the next order.size() rows as the ones meant.
    for (size_t i = 0; i < run.size(); ++i)
        order[i] = run[i].second;
    run = {};
    m_run = {};
    // Rows staged after the run become the first hidden ones once it is shown, so counting starts
    // again at 0.
    m_sortedRows = 0;
    m_model->publish(std::move(order));
}

// The counting thread works on m_counting and writes m_expected, so it is interrupted and waited
// for before the object goes.
void ItemLoader::stopCounting() {
    if (!m_counting)
        return;
    m_counting->interrupt();
    m_counter.waitForFinished();
    m_counting.reset();
}

// Replaces any load in progress. The first rows are read before it returns, so `slice` may run
// during the call, and an error among those rows is thrown to the caller; a later one is kept as
// the failure.
void ItemLoader::start(int32_t filter, EntryModel& model, std::function<void()> slice) {
    if (m_timer)
        m_timer->stop();
    stopCounting();
    m_reader.reset();
    dropSort();
    // The model filled before would otherwise go on saying that it is loading.
    if (m_model && m_model != &model)
        m_model->setLoading(false);
    m_database = ProjectSource::openConfigured();
    m_reader = m_database->readItems();
    m_model = &model;
    m_filter = filter;
    m_slice = std::move(slice);
    m_failure.reset();
    // -1 means not counted yet; m_reserved lets the count be applied once per load.
    m_expected = -1;
    m_reserved = false;
    model.clear();
    model.setLoading(true);
    // The count of the rows to come, from a connection of its own, so that neither the first
    // rows nor the event loop wait for it; where the backend can, it sees the reader's snapshot.
    // Without it the list says only that it is filling.
    try {
        m_counting = m_reader->counter();
        m_counter = QtConcurrent::run([this, codes = typeFilterCodes(filter)] {
            // Caught inside the thread, since an error let out of it would come back from
            // waitForFinished in stopCounting.
            try {
                m_expected = static_cast<qint64>(m_counting->itemCount(codes));
            } catch (const AutomationError&) {
                // Interrupted, or the database changed under it: the rows themselves tell.
            }
        });
    } catch (const AutomationError&) {
        // With no counter left, stopCounting has nothing to wait for and the load goes on without
        // a total.
        m_counting.reset();
    }
    // Made once and used again by later loads. With an interval of 0 and a single shot, each slice
    // runs from the event loop and asks for the next one only while rows remain.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setInterval(0);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            try {
                if (readSlice(std::chrono::steady_clock::now() + kSliceTime, SIZE_MAX))
                    m_timer->start();
            } catch (const AutomationError& e) {
                // Set before finish, whose callback looks at the failure. An exception must not
                // leave a slot into Qt's event loop, so it is kept for the next reader of the
                // selection.
                m_failure = e;
                finish();
            }
        });
    }
    m_published = std::chrono::steady_clock::now();
    try {
        // No time limit, but at most 200 rows read; those the filter rejects count too. A list
        // shorter than that is complete when start returns.
        if (readSlice(std::chrono::steady_clock::time_point::max(), kFirstRows))
            m_timer->start();
    } catch (const AutomationError&) {
        // Puts the loader back to not loading before the error goes on to the caller.
        m_reader.reset();
        stopCounting();
        model.setLoading(false);
        throw;
    }
}

// The reader exists exactly as long as rows may still come.
bool ItemLoader::loading() const {
    return m_reader != nullptr;
}

// Ends a load, whether all rows came or an error broke it off; in both cases the rows read so far
// are shown. The reader goes first, so the callback already finds loading() false.
void ItemLoader::finish() {
    m_reader.reset();
    stopCounting();
    if (!m_model->sortedByName() && m_model->stagedRows() > 0) {
        // All rows not shown join in one step, the rows not sorted yet sorted while the last
        // sort ends and merged with its run: each step costs the views a pass over the list.
        std::vector<std::pair<std::string_view, int>> rest = m_model->stagedNames(m_sortedRows);
        // This thread sorts the remainder while the last background sort may still run; takeSort
        // then waits for it. With 100,000 rows staged and 98,304 handed over, 1,696 are sorted
        // here.
        sortNames(rest);
        takeSort();
        publishRun(mergeNames(std::move(m_run), std::move(rest)));
    }
    // Shows the waiting rows of a list in name order. After publishRun above none are left and the
    // call does nothing.
    m_model->publish();
    // Gives back cells reserved for a count that turned out too high.
    m_model->trim();
    m_model->setLoading(false);
    if (m_slice)
        m_slice();
}

// Reads up to `count` rows or until the time is up, then decides what to show or sort. Returns
// true while more rows are to come; on false the load has ended and the timer must not be started
// again.
bool ItemLoader::readSlice(std::chrono::steady_clock::time_point until, size_t count) {
    if (!m_reader)
        return false;
    EntryText row;
    bool more = true;
    // An empty list of codes means no restriction, which spares the test for each row.
    const bool everyType = typeFilterCodes(m_filter).empty();
    for (size_t i = 0; i < count; ++i) {
        if (!m_reader->next(row)) {
            more = false;
            break;
        }
        if (everyType || passesTypeFilter(row.dataType, m_filter))
            m_model->stage(row.name, row.dataType, row.comment);
        // The clock is read after every 64th row, so that asking for the time does not cost more
        // than the rows. A slice may therefore run a little past its limit.
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
            break;
    }
    if (!more) {
        finish();
        return false;
    }
    // Copied once, because the counting thread may set it at any moment; the test and the uses
    // below then see one value.
    const qint64 expected = m_expected;
    if (expected >= 0 && !m_reserved) {
        m_reserved = true;
        // May move the cells while a sort runs. That does no harm, as the sort holds pointers to
        // the texts and not to the cells.
        m_model->reserve(static_cast<size_t>(expected));
        m_model->setLoading(true, expected);
    }
    // Rows in name order (a file, or a table stored in that order) join the list every few
    // frames at its end. Rows that come in no order (the rest of a server's table after its top)
    // are sorted on another thread while more are read and merged there into one run in name
    // order, which joins the list every second and at the end: a list read in less than that
    // shows its top and then all its rows, with one pass of the views over it.
    const auto now = std::chrono::steady_clock::now();
    bool shown = false;
    // Collects a finished sort without waiting; if it still runs, the rows of this slice just stay
    // staged.
    if (m_sortRunning && m_sorting.isFinished())
        takeSort();
    // Nothing is published while a sort runs: the run is away with the thread, and showing staged
    // rows now would shift the ones it counts on.
    if (!m_sortRunning) {
        const bool inOrder = m_model->sortedByName();
        // An empty list shows what it has at once, in order or not, so that the user sees rows
        // immediately. After that, ordered rows join at the end every 50 ms.
        if (m_model->rowCount() == 0 || (inOrder && now - m_published >= kPublishEvery)) {
            m_model->publish();
            shown = true;
        } else if (!inOrder && !m_run.empty() && now - m_published >= kPublishUnorderedEvery) {
            // No sort runs here, so the run covers all rows handed over so far; rows staged later
            // wait for the next one.
            publishRun(std::move(m_run));
            shown = true;
        } else if (!inOrder && m_model->stagedRows() - m_sortedRows >=
                                   std::max(kSortAtLeast, m_sortedRows / 8)) {
            // The threshold grows with the run: up to 262,144 sorted rows it stays at 32,768 new
            // ones, and with 800,000 sorted it is 100,000. This keeps a long run from being merged
            // again for a few rows.
            startSort();
        }
    }
    // The callback follows a publishing step, not each slice, since lookups in the model see shown
    // rows only.
    if (shown) {
        m_published = now;
        if (m_slice)
            m_slice();
    }
    return true;
}

bool SelectionControl::supportsInterface(const Guid& iid) const {
    return iid == forms::kIidHostedWidget || IDispatch::supportsInterface(iid);
}

// Without a sink the event is dropped, so controls may raise events before a host listens.
void SelectionControl::raise(std::u16string_view event, std::span<Variant> args) {
    if (m_sink)
        m_sink(event, args);
}

SingleSelectionControl::SingleSelectionControl(bool withDataType, const char* viewName)
    : m_model(withDataType, m_texts), m_viewName(viewName) {
    // Connected here and not in widget(), so that the proxy follows the model from the start.
    m_proxy.setSourceModel(&m_model);
}

SingleSelectionControl::~SingleSelectionControl() {
    // The widget lives in the host's tree; it must not outlive the models it shows.
    delete m_list.data();
}

// Builds the list on the first call; later calls return the same widget and ignore `parent`.
QWidget* SingleSelectionControl::widget(QWidget* parent) {
    if (m_list)
        return m_list;
    m_list = new EntryList(parent, m_model, m_proxy, m_texts, m_viewName);
    if (m_model.withDataType())
        m_list->view()->setColumnWidths({190, 105});
    else
        m_list->view()->setColumnWidths({230});
    m_list->sortByName();
    // A selection made before the widget existed has to be shown now. If its row has not arrived,
    // it stays pending for a later slice.
    m_preselectionPending = m_selection.has_value();
    showPreselection();
    QObject::connect(m_list, &EntryList::chosen, m_list, [this](int row) {
        // Keeps a copy of the row and not its number, so that the selection still answers after
        // the model is emptied or sorted differently.
        m_selection = m_model.row(row);
        // The user's own choice ends a waiting preselection; otherwise a later slice would move
        // the selection away from it.
        m_preselectionPending = false;
        raise(u"SelectionChanged");
    });
    QObject::connect(m_list, &EntryList::confirmed, m_list, [this](int row) {
        // Confirming also selects, so the handler of the event reads the row that was confirmed.
        m_selection = m_model.row(row);
        m_preselectionPending = false;
        raise(u"DblClick");
    });
    return m_list;
}

// For lists that are complete at once. A name that is not among the rows clears the selection.
void SingleSelectionControl::setEntries(std::vector<EntryModel::Row> rows, const QString& initial) {
    m_model.setRows(std::move(rows));
    const int row = m_model.find(initial);
    preselect(row >= 0 ? std::optional(m_model.row(row)) : std::nullopt);
}

// The row need not be in the list yet: the selection can be read from now on, while its marking in
// the view waits for the row. An empty value clears the selection and raises no event.
void SingleSelectionControl::preselect(std::optional<EntryModel::Row> row) {
    const bool chosen = row.has_value();
    m_selection = std::move(row);
    m_preselectionPending = true;
    showPreselection();
    // A preselected entry that exists is chosen, as one the user picks: the host's OK agrees
    // with Enter, which confirms it.
    if (chosen)
        raise(u"SelectionChanged");
}

// Returns an empty Variant after a write and nothing when `kind` is neither write nor read; the
// caller then reports the member as not found.
std::optional<Variant> SingleSelectionControl::selectionKindProperty(uint16_t kind,
                                                                     std::span<Variant> args) {
    if (isPut(kind)) {
        checkArgCount(args, 1, "SelectionKind");
        m_kind = toQString(args[0].toString());
        return Variant();
    }
    if (isGet(kind))
        return Variant(fromQString(m_kind));
    return std::nullopt;
}

void SingleSelectionControl::showPreselection() {
    if (!m_list || !m_preselectionPending)
        return;
    // Without a selection the row is -1, which clears the view's selection. The lookup finds shown
    // rows only, hence the further tries while the list fills.
    const int row = m_selection ? m_model.find(m_selection->name) : -1;
    if (m_selection && row < 0)
        return; // not loaded yet
    m_list->select(row);
    m_preselectionPending = false;
}

KRItems::KRItems() : SingleSelectionControl(true, "lvwItems") {
    m_kind = QStringLiteral("Item");
}

DispId KRItems::idOfName(std::u16string_view name) const {
    return automation::findMember(kItemsMembers, name, "KRItems");
}

// A case left by `break` means that the member does not exist in the way it was called; it ends at
// memberNotFound below.
Variant KRItems::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    switch (id) {
    case kri::InitSelection: {
        if (!(kind & dispatch::kMethod))
            break;
        checkArgCount(args, 3, "InitSelection");
        m_kind = toQString(args[0].toString());
        const int32_t filter = automation::convertArgument("InitSelection", "ItemType",
                                                           [&] { return args[1].toInt32(); });
        const std::u16string name = automation::convertArgument("InitSelection", "ItemName",
                                                                [&] { return args[2].toString(); });
        // The callback runs after each publishing step and at the end, so the preselected row is
        // marked as soon as it is shown. list() is tested because loading works without a widget.
        m_loader.start(filter, model(), [this] {
            showPreselection();
            if (m_loader.failure() && list())
                list()->showFailure(QString::fromStdString(m_loader.failure()->description()));
        });
        const QString initial = toQString(name);
        // Asks the database and not the list, where the row may arrive many slices later. This
        // must follow start, which opens the database. A name that is missing or of a type outside
        // the filter clears the selection.
        const auto type = m_loader.database().dataTypeOf(name);
        preselect(type && passesTypeFilter(*type, filter)
                      ? std::optional(EntryModel::Row{initial, {}, *type, true})
                      : std::nullopt);
        return {};
    }
    case kri::SelectionKind:
        if (auto result = selectionKindProperty(kind, args))
            return *result;
        break;
    case kri::SelectedItemName:
        // Read only: a call that carries the write flag is refused even if it could pass as a
        // read.
        if (isPut(kind) || !isGet(kind))
            break;
        // After a broken load the caller gets its error here, even if a name is selected. With no
        // selection the answer is an empty text.
        if (m_loader.failure())
            throw *m_loader.failure();
        return Variant(selected() ? fromQString(selected()->name) : std::u16string());
    case kri::SelectedDataType:
        if (isPut(kind) || !isGet(kind))
            break;
        // 0 stands for no selection.
        return Variant(selected() ? selected()->dataType : int32_t{0});
    case kri::ProjectNames: {
        if (!(kind & dispatch::kMethod))
            break;
        constexpr std::string_view m = "ProjectNames";
        checkArgCount(args, 2, m);
        const int32_t filter =
            automation::convertArgument(m, "ItemType", [&] { return args[0].toInt32(); });
        const std::u16string file =
            automation::convertArgument(m, "Database", [&] { return args[1].toString(); });
        // Works apart from the control's list: the names come from the given file, or from the
        // configured one if the argument is empty, and the selection stays untouched.
        const ProjectDatabase database(file.empty() ? ProjectDatabase::configuredFile()
                                                    : std::filesystem::path(toUtf8(file)));
        std::vector<Entry> items = database.items();
        // Filtered before the result is sized, so that the array has no empty places.
        std::erase_if(items, [&](const Entry& e) { return !passesTypeFilter(e.dataType, filter); });
        Variant::Array names(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            names[i] = Variant(std::move(items[i].name));
        return Variant(std::move(names));
    }
    default:
        break;
    }
    automation::memberNotFound(id, "KRItems");
}

KRIndextexts::KRIndextexts() : SingleSelectionControl(false, "lvwIndextexts") {
    m_kind = QStringLiteral("Text");
}

DispId KRIndextexts::idOfName(std::u16string_view name) const {
    return automation::findMember(kTextsMembers, name, "KRIndextexts");
}

Variant KRIndextexts::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    // Answers only for the kind of name last loaded. After a selection of groups, the members for
    // index texts and prefixes return an empty text.
    const auto selectedOf = [&](int32_t type, const char16_t* prefix) {
        const EntryModel::Row* row = m_type == type ? selected() : nullptr;
        return Variant(row ? prefix + fromQString(row->name) : std::u16string());
    };
    switch (id) {
    case krit::InitSelection: {
        if (!(kind & dispatch::kMethod))
            break;
        constexpr std::string_view m = "InitSelection";
        checkArgCount(args, 3, m);
        m_kind = toQString(firstElement(args[0], m, "Kinds").toString());
        m_type = automation::convertArgument(
            m, "Types", [&] { return firstElement(args[1], m, "Types").toInt32(); });
        QString name = toQString(automation::convertArgument(
            m, "Names", [&] { return firstElement(args[2], m, "Names").toString(); }));
        std::vector<Entry> entries;
        // Any other type gives an empty list and no error, unlike ProjectNames below.
        if (m_type == kText || m_type == kGroup || m_type == kPrefix) {
            entries = ProjectSource::openConfigured()->names(m_type == kText ? NameTable::IndexTexts
                                                             : m_type == kGroup
                                                                 ? NameTable::IndexGroups
                                                                 : NameTable::IndexPrefixes);
        }
        // The filter is switched off, since these names have no data type to test.
        std::vector<EntryModel::Row> rows = toRows(std::move(entries), 0, false);
        // A constant index text may come in its reference form.
        if (m_type == kText && name.startsWith(u'@')) {
            // "@Pump" is looked up as "Pump" unless the table holds a name spelled "@Pump".
            // SelectedIndextext puts the sign back, so the selected "Pump" is returned as "@Pump".
            const QString plain = name.mid(1);
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const auto& r) { return r.name == name; }))
                name = plain;
        }
        setEntries(std::move(rows), name);
        return {};
    }
    case krit::ProjectNames: {
        if (!(kind & dispatch::kMethod))
            break;
        constexpr std::string_view m = "ProjectNames";
        checkArgCount(args, 2, m);
        const int32_t type =
            automation::convertArgument(m, "Type", [&] { return args[0].toInt32(); });
        const std::u16string file =
            automation::convertArgument(m, "Database", [&] { return args[1].toString(); });
        // Checked before the database is opened, so a wrong type is reported as such whatever the
        // file is.
        if (type != kText && type != kGroup && type != kPrefix)
            throw AutomationError(hr::E_INVALIDARG,
                                  "ProjectNames: argument Type: " + std::to_string(type) +
                                      " is none of 256 (index texts), 16 (groups), 64 (prefixes)");
        const auto database = ProjectSource::open(
            file.empty() ? ProjectDatabase::configuredFile().string() : toUtf8(file));
        Variant::Array names;
        for (Entry& entry : database->names(type == kText    ? NameTable::IndexTexts
                                            : type == kGroup ? NameTable::IndexGroups
                                                             : NameTable::IndexPrefixes))
            names.emplace_back(std::move(entry.name));
        return Variant(std::move(names));
    }
    case krit::SelectionKind:
        if (auto result = selectionKindProperty(kind, args))
            return *result;
        break;
    case krit::SelectedIndextext:
        if (isPut(kind) || !isGet(kind))
            break;
        return selectedOf(kText, u"@");
    case krit::SelectedGroup:
        if (isPut(kind) || !isGet(kind))
            break;
        return selectedOf(kGroup, u"");
    case krit::SelectedPrefix:
        if (isPut(kind) || !isGet(kind))
            break;
        return selectedOf(kPrefix, u"");
    default:
        break;
    }
    automation::memberNotFound(id, "KRIndextexts");
}

// Only the available list goes through a proxy. The chosen view shows m_chosen directly, so its
// row numbers are the model's, which remove and move depend on.
KRMultiItems::KRMultiItems() : m_available(true, m_texts), m_chosen(true, m_texts) {
    m_availableProxy.setSourceModel(&m_available);
}

KRMultiItems::~KRMultiItems() {
    // The loader is destroyed after the models it fills.
    m_loader.stop();
    delete m_widget.data();
}

DispId KRMultiItems::idOfName(std::u16string_view name) const {
    return automation::findMember(kMultiMembers, name, "KRMultiItems");
}

Variant KRMultiItems::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    switch (id) {
    case krmi::ItemTypeFilter:
        if (isPut(kind)) {
            checkArgCount(args, 1, "ItemTypeFilter");
            // Assigned only once the argument has been converted; an error there keeps the old
            // filter and list.
            m_filter = automation::convertArgument("ItemTypeFilter", "value",
                                                   [&] { return args[0].toInt32(); });
            loadAvailable();
            return {};
        }
        if (isGet(kind))
            return Variant(m_filter);
        break;
    case krmi::ItemList:
        if (isPut(kind)) {
            checkArgCount(args, 1, "ItemList");
            setItemList(args[0]);
            return {};
        }
        if (isGet(kind)) {
            // A load that broke off is reported here as its error instead of a list.
            if (m_loader.failure())
                throw *m_loader.failure();
            return itemList();
        }
        break;
    default:
        break;
    }
    automation::memberNotFound(id, "KRMultiItems");
}

void KRMultiItems::loadAvailable() {
    m_loader.start(m_filter, m_available, [this] {
        updateButtons();
        if (m_loader.failure() && m_availableList)
            m_availableList->showFailure(QString::fromStdString(m_loader.failure()->description()));
    });
    // Reached only if start did not throw, so that after a failed first load setItemList tries
    // again.
    m_loaded = true;
    excludeChosen();
}

// Takes an array of names, a text with names separated by semicolons, or an empty value, which
// empties the list. The argument is read completely before anything changes, so a wrong element
// leaves the chosen list as it was. No event is raised, as the caller made the change.
void KRMultiItems::setItemList(const Variant& list) {
    QStringList names;
    // A set beside the list: a caller's list of 100,000 names is taken in one pass.
    QSet<QString> seen;
    const auto addName = [&](const QString& name) {
        // Drops empty and repeated names and keeps the first place of each: "A;B;;A" gives A and
        // B. Spaces are not trimmed.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.push_back(name);
        }
    };
    if (list.isArray()) {
        for (const Variant& element : list.asArray()) {
            if (element.isArray() || element.isObject() || element.isNull())
                throw AutomationError(hr::CTL_E_TYPEMISMATCH,
                                      "ItemList: an item name was expected, not " +
                                          element.typeName());
            addName(toQString(element.toString()));
        }
    } else if (!list.isEmpty() && !list.isNull()) {
        if (!list.isString())
            throw AutomationError(hr::CTL_E_TYPEMISMATCH,
                                  "ItemList: a list of item names was expected, not " +
                                      list.typeName());
        for (const QString& name : toQString(list.asString()).split(u';'))
            addName(name);
    }
    // The lookups below need the database that the loader opens.
    if (!m_loaded)
        loadAvailable();
    std::vector<EntryModel::Row> rows;
    rows.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        // A name the database does not hold stays in the list, marked as not known. The type
        // filter is not applied to the chosen names.
        const auto type = m_loader.database().dataTypeOf(fromQString(name));
        rows.push_back(type ? EntryModel::Row{name, {}, *type, true}
                            : EntryModel::Row{name, {}, 0, false});
    }
    m_chosen.setRows(std::move(rows));
    excludeChosen();
    updateButtons();
}

// Returns the names in the order shown, including those not found in the database.
Variant KRMultiItems::itemList() const {
    Variant::Array names;
    names.reserve(static_cast<size_t>(m_chosen.rowCount()));
    for (int row = 0; row < m_chosen.rowCount(); ++row) {
        const std::u16string name = fromQString(m_chosen.name(row));
        names.emplace_back(std::u16string_view(name));
    }
    return Variant(std::move(names));
}

// Builds the set anew from the chosen rows each time, so it cannot drift from them after an edit.
void KRMultiItems::excludeChosen() {
    QSet<QString> names;
    for (int row = 0; row < m_chosen.rowCount(); ++row)
        names.insert(m_chosen.name(row));
    m_availableProxy.setExcluded(std::move(names));
}

// Follows each edit by the user. The available list and the buttons are brought up to date before
// the event, so a handler finds the control in its new state; the event carries the number of
// chosen rows.
void KRMultiItems::changed() {
    excludeChosen();
    updateButtons();
    Variant count(static_cast<int32_t>(m_chosen.rowCount()));
    raise(u"SelectionChanged", std::span<Variant>(&count, 1));
}

void KRMultiItems::add() {
    if (!m_availableList)
        return;
    const int row = m_availableList->currentSourceRow();
    if (row < 0)
        return;
    // Copied while the row is still current; changed() then hides the name from the available
    // list, which also keeps it from being added twice.
    m_chosen.insertEntry(m_chosen.rowCount(), m_available.row(row));
    m_chosenView->setCurrentIndex(m_chosen.index(m_chosen.rowCount() - 1, 0));
    changed();
}

void KRMultiItems::remove() {
    if (!m_chosenView)
        return;
    const int row = m_chosenView->currentIndex().row();
    if (row < 0)
        return;
    m_chosen.removeEntry(row);
    // Selects the row that moved up into the gap, or the new last one: after row 2 of three is
    // removed, min(2, 1) gives row 1. Repeated removing thus needs no new selection.
    if (m_chosen.rowCount() > 0)
        m_chosenView->setCurrentIndex(m_chosen.index(std::min(row, m_chosen.rowCount() - 1), 0));
    changed();
}

void KRMultiItems::move(int direction) {
    if (!m_chosenView)
        return;
    const int from = m_chosenView->currentIndex().row();
    const int to = from + direction;
    // Without a current row `from` is -1, and moving down would give a valid-looking `to` of 0;
    // hence the test of both.
    if (from < 0 || to < 0 || to >= m_chosen.rowCount())
        return;
    m_chosen.moveEntry(from, to);
    m_chosenView->setCurrentIndex(m_chosen.index(to, 0));
    changed();
}

// Called by the loader and by the setters too, which may run before the widget exists.
void KRMultiItems::updateButtons() {
    if (!m_widget)
        return;
    const int current = m_chosenView->currentIndex().row();
    m_add->setEnabled(m_availableList->currentSourceRow() >= 0);
    m_remove->setEnabled(current >= 0);
    // The first row cannot go up and the last cannot go down; -1, for no current row, turns off
    // all three buttons.
    m_up->setEnabled(current > 0);
    m_down->setEnabled(current >= 0 && current + 1 < m_chosen.rowCount());
}

// Builds the widget once and returns it on later calls. Rows loaded or chosen before appear at
// once, as the views attach to models that already hold them.
QWidget* KRMultiItems::widget(QWidget* parent) {
    if (m_widget)
        return m_widget;
    auto* root = new QWidget(parent);
    m_widget = root;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* lblAvailable = new QLabel(m_texts.text("&Verfügbare Items:", "&Available items:"), root);
    lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
    layout->addWidget(lblAvailable);
    m_availableList = new EntryList(root, m_available, m_availableProxy, m_texts, "lvwAvailable");
    m_availableList->setEnterConfirms(false);
    m_availableList->view()->setColumnWidths({155, 100});
    m_availableList->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_availableList->sortByName();
    // The caption's access key leads to the filter box, so the user can type a filter right away.
    lblAvailable->setBuddy(m_availableList->filterBox());
    // Told apart from the chosen list by the caption above it.
    m_availableList->view()->setAccessibleName(lblAvailable->text().remove(u'&'));
    layout->addWidget(m_availableList, 3);

    auto* moves = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, root);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, push buttons are auto-default and would answer Enter when focused; here
        // Enter is left to the lists and the dialog's own default button.
        b->setAutoDefault(false);
        // Announced by its word: the arrow only shows the direction.
        b->setAccessibleName(
            QString(caption).remove(u'&').remove(QChar(0x2191)).remove(QChar(0x2193)).trimmed());
        return b;
    };
    m_add = button("cmdAdd", m_texts.text("Hin&zufügen \u2193", "A&dd \u2193"));
    m_remove = button("cmdRemove", m_texts.text("\u2191 &Entfernen", "\u2191 &Remove"));
    moves->addStretch(1);
    moves->addWidget(m_add);
    moves->addWidget(m_remove);
    moves->addStretch(1);
    layout->addLayout(moves);

    auto* lblChosen = new QLabel(m_texts.text("A&usgewählte Items:", "&Chosen items:"), root);
    lblChosen->setObjectName(QStringLiteral("lblChosen"));
    layout->addWidget(lblChosen);
    auto* chosenRow = new QHBoxLayout;
    m_chosenView = new EntryView(root);
    m_chosenView->setObjectName(QStringLiteral("lvwChosen"));
    m_chosenView->setAccessibleName(lblChosen->text().remove(u'&'));
    m_chosenView->setModel(&m_chosen);
    m_chosenView->setEnterConfirms(false);
    // Name and data type fill the list; the names the caller passed have no comment.
    m_chosenView->hideColumn(2);
    // The name column takes the spare width, so the last column must not stretch as well.
    m_chosenView->horizontalHeader()->setStretchLastSection(false);
    m_chosenView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_chosenView->setColumnWidth(1, 100);
    m_chosenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblChosen->setBuddy(m_chosenView);
    chosenRow->addWidget(m_chosenView, 1);
    auto* order = new QVBoxLayout;
    m_up = button("cmdUp", m_texts.text("Nach &oben", "&Up"));
    m_down = button("cmdDown", m_texts.text("Nach u&nten", "Do&wn"));
    order->addWidget(m_up);
    order->addWidget(m_down);
    order->addStretch(1);
    chosenRow->addLayout(order);
    layout->addLayout(chosenRow, 2);

    // `root` is the context of these connections, so they end with the widget even if this object
    // lives on.
    QObject::connect(m_add, &QPushButton::clicked, root, [this] { add(); });
    QObject::connect(m_remove, &QPushButton::clicked, root, [this] { remove(); });
    QObject::connect(m_up, &QPushButton::clicked, root, [this] { move(-1); });
    QObject::connect(m_down, &QPushButton::clicked, root, [this] { move(+1); });
    QObject::connect(m_availableList, &EntryList::chosen, root, [this] { updateButtons(); });
    // Enter or a double click on an available row adds it; the same in the chosen list, or Delete,
    // takes the row out.
    QObject::connect(m_availableList, &EntryList::confirmed, root, [this] { add(); });
    QObject::connect(m_chosenView, &QAbstractItemView::doubleClicked, root, [this] { remove(); });
    QObject::connect(m_chosenView, &EntryView::deletePressed, root, [this] { remove(); });
    QObject::connect(m_chosenView, &EntryView::enterPressed, root, [this] { remove(); });
    // Connected after setModel, which gives the view the selection model to watch.
    QObject::connect(m_chosenView->selectionModel(), &QItemSelectionModel::currentRowChanged, root,
                     [this] { updateButtons(); });
    // Typing in the filter or adding an item can take the current row out of the proxy, and the
    // Add button must then follow.
    QObject::connect(&m_availableProxy, &QAbstractItemModel::rowsRemoved, root,
                     [this] { updateButtons(); });
    root->setFocusProxy(m_availableList);
    // Sets the buttons for the state found, since the signals above report only later changes.
    updateButtons();
    return root;
}

} // namespace KRSCommonDialog::propertypages
