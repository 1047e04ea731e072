/*
 * A filter box with a count above a table, both working on one EntryFilterModel. Typing goes to
 * the proxy, whose settled() signal brings the chosen row back into view; choosing a row emits
 * chosen(), and a double click or Enter can add confirmed(). Rows are reported as source rows, so
 * they do not depend on filter or sort. m_selectingByCode and the proxy's changing() keep
 * selections made by the program from counting as the user's choice.
 */
#include "components/propertypages/EntryList.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace KRSCommonDialog::propertypages {

EntryView::EntryView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    // Tab leaves the table instead of going from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Fixed row heights: the view never measures 100,000 rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalScrollMode(ScrollPerPixel);
}

void EntryView::setColumnWidths(std::initializer_list<int> widths) {
    int column = 0;
    for (int width : widths)
        setColumnWidth(column++, width);
}

void EntryView::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier, so that one is not counted as a
    // modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (currentIndex().isValid())
            emit enterPressed();
        // An ignored key event travels on to the parent widgets and so to the dialog's default
        // button; an accepted one ends here. The signal has gone out before either.
        if (m_enterConfirms)
            event->ignore();
        else
            event->accept();
        return;
    }
    // Without a current row, Delete is left to the table's own handling.
    if (plain && event->key() == Qt::Key_Delete && currentIndex().isValid()) {
        emit deletePressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Both models belong to the caller and must outlive this widget. The proxy's source is not set
// here.
EntryList::EntryList(QWidget* parent, EntryModel& model, EntryFilterModel& proxy,
                     const ControlTexts& texts, const char* viewName)
    : QWidget(parent), m_model(model), m_proxy(proxy), m_texts(texts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtFilter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setPlaceholderText(
        texts.text("Filter: Name oder Kommentar", "Filter: name or comment"));
    m_filter->setAccessibleName(texts.text("Filter", "Filter"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    top->addWidget(m_filter, 1);
    top->addWidget(m_count);
    layout->addLayout(top);

    m_view = new EntryView(this);
    m_view->setObjectName(QString::fromLatin1(viewName));
    m_view->setModel(&m_proxy);
    m_view->setAccessibleName(texts.text("Liste", "List"));
    layout->addWidget(m_view, 1);
    setFocusProxy(m_filter);
    // Lets eventFilter() see the keys before the box handles them.
    m_filter->installEventFilter(this);

    connect(m_filter, &QLineEdit::textChanged, this, &EntryList::filterEdited);
    connect(m_filter, &QLineEdit::returnPressed, this, [this] {
        // Enter in the filter box takes the current row, or the only one left of the filter
        // typed.
        m_proxy.settle();
        // settle() has to come first: with a filter still being applied, the row count and the
        // current row would belong to the former text.
        if (!m_view->currentIndex().isValid() && m_proxy.rowCount() == 1)
            m_view->setCurrentIndex(m_proxy.index(0, 0));
        if (!m_view->currentIndex().isValid())
            return;
        chooseCurrent();
        // Otherwise the key travels on to the dialog, whose default button confirms.
        if (!m_enterConfirms)
            emit confirmed(currentSourceRow());
    });
    // Connected after setModel(), because that call gives the view a new selection model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { currentChanged(current); });
    // A click on the preselected row chooses it too, although the current row stays.
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A click that moves the current row has been reported by currentChanged() already; the
        // comparison keeps it from being reported twice.
        if (index.isValid() && m_proxy.mapToSource(index).row() != m_lastChosenByUser)
            chooseCurrent();
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        chooseCurrent();
        emit confirmed(m_proxy.mapToSource(index).row());
    });
    connect(m_view, &EntryView::enterPressed, this, [this] {
        chooseCurrent();
        if (!m_enterConfirms)
            emit confirmed(currentSourceRow());
    });
    connect(&m_proxy, &QAbstractItemModel::rowsInserted, this, &EntryList::updateCount);
    connect(&m_proxy, &QAbstractItemModel::rowsRemoved, this, &EntryList::updateCount);
    connect(&m_proxy, &QAbstractItemModel::modelReset, this, &EntryList::updateCount);
    connect(&m_proxy, &QAbstractItemModel::layoutChanged, this, &EntryList::updateCount);
    connect(&m_proxy, &EntryFilterModel::settled, this, &EntryList::filterSettled);
    connect(&m_model, &EntryModel::loadingChanged, this, &EntryList::updateCount);
    updateCount();
}

// The proxy starts unsorted, so this is what first puts the rows in name order. From then on
// clicks on the header sort too.
void EntryList::sortByName() {
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(0, Qt::AscendingOrder);
}

// Kept in both places: the view needs it for Enter in the table, this widget for Enter in the
// filter box.
void EntryList::setEnterConfirms(bool confirms) {
    m_enterConfirms = confirms;
    m_view->setEnterConfirms(confirms);
}

// Preselects a row without emitting chosen(); a negative row clears the selection.
void EntryList::select(int sourceRow) {
    m_selectingByCode = true;
    const QModelIndex index =
        sourceRow >= 0 ? m_proxy.mapFromSource(m_model.index(sourceRow, 0)) : QModelIndex();
    if (index.isValid()) {
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    } else {
        // A row hidden by the filter clears the selection too, but it is remembered below, and
        // filterSettled() selects it once a filter lets it through.
        m_view->selectionModel()->clear();
    }
    // m_lastChosenByUser is left alone, so a click on the preselected row still counts as a
    // choice.
    m_lastChosen = sourceRow;
    m_selectingByCode = false;
}

int EntryList::currentSourceRow() const {
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_proxy.mapToSource(current).row() : -1;
}

void EntryList::currentChanged(const QModelIndex& current) {
    // While the proxy changes its rows, the view moves its current row by itself, which is no
    // choice of the user.
    if (m_selectingByCode || m_proxy.changing() || !current.isValid())
        return;
    chooseCurrent();
}

void EntryList::chooseCurrent() {
    const int row = currentSourceRow();
    if (row < 0)
        return;
    // The current row may be only the focus frame after a filter change: select it too.
    if (!m_view->selectionModel()->isRowSelected(m_view->currentIndex().row(), {})) {
        // The flag covers the selection calls made by the program, here and in the other methods,
        // so that they do not lead back into chooseCurrent().
        m_selectingByCode = true;
        m_view->selectionModel()->select(m_view->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
        m_selectingByCode = false;
    }
    // Stored before the signal goes out, so that a slot calling back into the list finds the new
    // choice.
    m_lastChosen = row;
    m_lastChosenByUser = row;
    emit chosen(row);
}

// A short list is filtered within this call, so the flag covers the changes it causes. A long one
// changes later from the timer, where changing() does the same.
void EntryList::filterEdited(const QString& text) {
    m_selectingByCode = true;
    m_proxy.setFilterText(text);
    m_selectingByCode = false;
}

void EntryList::filterSettled() {
    // If the chosen row is filtered out, m_lastChosen is kept, so a later filter can bring it
    // back. The range check covers a list that has become shorter since.
    m_selectingByCode = true;
    // The chosen row stays selected while it passes the filter.
    if (m_lastChosen >= 0 && m_lastChosen < m_model.rowCount()) {
        const QModelIndex index = m_proxy.mapFromSource(m_model.index(m_lastChosen, 0));
        if (index.isValid()) {
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            m_view->scrollTo(index);
        }
    }
    m_selectingByCode = false;
    updateCount();
}

void EntryList::showFailure(const QString& description) {
    // From here on updateCount() returns at once; otherwise the next change of rows would write
    // over the error.
    m_failed = true;
    m_count->setText(m_texts.text("Lesefehler", "Read error"));
    m_count->setToolTip(description);
    m_count->setStyleSheet(QStringLiteral("color: red"));
}

void EntryList::updateCount() {
    if (m_failed)
        return;
    const int shown = m_proxy.rowCount();
    if (!m_model.loading()) {
        m_count->setText(m_texts.text("%1 von %2", "%1 of %2").arg(shown).arg(m_model.rowCount()));
        return;
    }
    // While the list fills, the total is the count the database gave first, and the mark says
    // that rows are still coming.
    const qint64 expected = m_model.expectedRows();
    // A negative number means that the total is not known yet. Otherwise the total shown never
    // falls below the rows already there: 100 expected and 120 loaded shows 120.
    if (expected < 0)
        m_count->setText(m_texts.text("%1 von \u2026", "%1 of \u2026").arg(shown));
    else
        m_count->setText(m_texts.text("%1 von %2 \u2026", "%1 of %2 \u2026")
                             .arg(shown)
                             .arg(std::max<qint64>(expected, m_model.rowCount())));
}

// Returning true swallows the key; keys not handled here go on to the filter box.
bool EntryList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The box then handles the key itself: it emits returnPressed, and the dialog gets the
            // key afterwards.
            if (m_enterConfirms)
                break;
            // Emitted by hand because the key is swallowed, which keeps it from the dialog's
            // default button.
            emit m_filter->returnPressed();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            // The arrow keys move through the list while the focus stays in the filter box, so
            // that the user can type on.
            if (m_proxy.rowCount() == 0)
                return true;
            if (!m_view->currentIndex().isValid()) {
                // Without a current row, the first press of any of these keys goes to the top row,
                // which counts as choosing it.
                m_view->setCurrentIndex(m_proxy.index(0, 0));
            } else {
                // The view gets a key event of its own with the same modifiers and moves its
                // current row, which reaches currentChanged() as if the table had the focus.
                QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(m_view, &forwarded);
            }
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace KRSCommonDialog::propertypages
