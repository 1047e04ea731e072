// The selection controls KRItems, KRIndextexts and KRMultiItems: automation objects that a form
// hosts by program id. Each answers its members by dispatch id, draws with a Qt widget that it
// creates in the host's widget tree, and raises SelectionChanged when the user chooses.
//
// Their program ids, class ids and dispatch ids are the component's contract
// (contracts/PropertyPages.h).
//
// Besides SelectionChanged, KRItems and KRIndextexts raise DblClick when the user confirms a row
// by double-clicking it or pressing Enter in the filter box. Members that read the project
// database fail with its AutomationError.
#pragma once

#include "components/propertypages/EntryList.h"
#include "core/contracts/PropertyPages.h"
#include "core/projectdb/ProjectDatabase.h"
#include "forms/HostedControl.h"

#include <KRSCommonDialog/SelectionTypes.h>

#include <QFuture>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class QPushButton;
class QTimer;

namespace KRSCommonDialog::propertypages {

// Fills a model with the items of the project that pass a type filter: the first rows at once,
// the rest a slice at a time from the event loop, so that a list of a million items opens as
// fast as a short one. While it fills, the model knows how many rows are to come.
class ItemLoader {
public:
    ItemLoader();
    ~ItemLoader();
    // Opens the configured database and reads the first slice now; its failures are thrown.
    // `slice` runs after every slice that was added to `model`.
    void start(int32_t filter, EntryModel& model, std::function<void()> slice);
    // The open database (for look-ups by name) while loading or after start().
    const ProjectSource& database() const { return *m_database; }
    bool loading() const;
    // Ends a load: the read, the count and the sorts of the rows, which read the model (an owner
    // that destroys the model first calls it before).
    void stop();
    // A failure of a later slice; the list then stays as far as it was read.
    const std::optional<AutomationError>& failure() const { return m_failure; }

private:
    // Reads up to `count` rows or until `until`; false once all are read.
    bool readSlice(std::chrono::steady_clock::time_point until, size_t count);
    void finish();
    void stopCounting();
    // Rows that come in no name order are sorted on another thread while more are read, into
    // one run of them in name order kept off the list (see readSlice).
    void startSort();
    void takeSort();
    void dropSort();
    void publishRun(std::vector<std::pair<std::string_view, int>> run);

    std::unique_ptr<ProjectSource> m_database;
    std::unique_ptr<ItemRows> m_reader;
    std::unique_ptr<ProjectSource> m_counting;
    // The count runs in Qt's thread pool; m_counting is set while it may run.
    QFuture<void> m_counter;
    std::atomic<qint64> m_expected{-1};
    // The first m_sortedRows rows taken and not shown, in name order: in m_run, or being merged
    // with more by m_sorting.
    QFuture<std::vector<std::pair<std::string_view, int>>> m_sorting;
    bool m_sortRunning = false;
    std::vector<std::pair<std::string_view, int>> m_run;
    size_t m_sortedRows = 0;
    bool m_reserved = false;
    std::chrono::steady_clock::time_point m_published;
    std::unique_ptr<QTimer> m_timer;
    EntryModel* m_model = nullptr;
    int32_t m_filter = static_cast<int32_t>(EItemType::itAll);
    std::function<void()> m_slice;
    std::optional<AutomationError> m_failure;
};

// What the three controls share: the hosting interface and the event sink.
class SelectionControl : public IDispatch, public forms::IHostedWidget {
public:
    bool supportsInterface(const Guid& iid) const override;
    void setEventSink(EventSink sink) override { m_sink = std::move(sink); }

protected:
    void raise(std::u16string_view event, std::span<Variant> args = {});

    ControlTexts m_texts = ControlTexts::current();

private:
    EventSink m_sink;
};

// One list of entries with a filter box; the entry chosen last is the selection.
class SingleSelectionControl : public SelectionControl {
public:
    SingleSelectionControl(bool withDataType, const char* viewName);
    ~SingleSelectionControl() override;

    QWidget* widget(QWidget* parent) override;

    EntryModel& model() { return m_model; }
    EntryFilterModel& proxy() { return m_proxy; }
    EntryList* list() const { return m_list; }

protected:
    // Replaces the entries and preselects `initial` (no event).
    void setEntries(std::vector<EntryModel::Row> rows, const QString& initial);
    // Preselects `row` (no event); shown in the list once its row is there.
    void preselect(std::optional<EntryModel::Row> row);
    // Selects the preselected row in the list as soon as it has been loaded.
    void showPreselection();
    // The chosen entry, or nullptr.
    const EntryModel::Row* selected() const { return m_selection ? &*m_selection : nullptr; }
    // The SelectionKind property, put or get; nullopt for a kind of call it does not take.
    std::optional<Variant> selectionKindProperty(uint16_t kind, std::span<Variant> args);

    QString m_kind;

private:
    EntryModel m_model;
    EntryFilterModel m_proxy;
    const char* m_viewName;
    QPointer<EntryList> m_list;
    std::optional<EntryModel::Row> m_selection;
    bool m_preselectionPending = false;
};

class KRItems final : public SingleSelectionControl {
public:
    KRItems();
    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;
    const ItemLoader& loader() const { return m_loader; }

private:
    ItemLoader m_loader;
};

class KRIndextexts final : public SingleSelectionControl {
public:
    KRIndextexts();
    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;

private:
    int32_t m_type = static_cast<int32_t>(EIndexTextType::ittText);
};

class KRMultiItems final : public SelectionControl {
public:
    KRMultiItems();
    ~KRMultiItems() override;

    DispId idOfName(std::u16string_view name) const override;
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override;
    QWidget* widget(QWidget* parent) override;

    EntryModel& available() { return m_available; }
    EntryModel& chosen() { return m_chosen; }

private:
    void loadAvailable();
    void setItemList(const Variant& list);
    Variant itemList() const;
    void excludeChosen();
    void changed();
    void add();
    void remove();
    void move(int direction);
    void updateButtons();

    int32_t m_filter = static_cast<int32_t>(EItemType::itAll);
    bool m_loaded = false;
    ItemLoader m_loader;
    EntryModel m_available;
    EntryFilterModel m_availableProxy;
    EntryModel m_chosen;
    QPointer<QWidget> m_widget;
    QPointer<EntryList> m_availableList;
    QPointer<EntryView> m_chosenView;
    QPointer<QPushButton> m_add, m_remove, m_up, m_down;
};

} // namespace KRSCommonDialog::propertypages
