/*
 * A multi-column list on top of QTreeWidget that takes 1-based indexes from its callers and turns
 * them into Qt's 0-based ones; a selected index of 0 means no selection. Rows are top-level items
 * that carry their key in column 0 under Qt::UserRole. Two routes lead to raiseItemClick(): a
 * finished mouse click, and a selection change from elsewhere, such as the keyboard.
 * m_selectingByCode and m_mouseDown mute the second route, so that code raises nothing and a click
 * is not reported twice.
 */
#include "forms/ListView.h"

#include "KRSCommonDialog/Automation.h"
#include "forms/ControlsDetail.h"
#include "forms/Handlers.h"
#include "forms/Services.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

namespace KRSCommonDialog::forms {

using detail::CodeCall;
using detail::invalidValue;
using detail::runHandler;
using detail::withNewlines;

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows must stay in insertion order: addItem() returns the row count as the new row's index.
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // An item that is not top-level would give -1 + 1 = 0, which raiseItemClick() ignores.
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { raiseItemClick(indexOfTopLevelItem(item) + 1); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A mouse click raises ItemClick on release (itemClicked); code raises none.
        if (m_selectingByCode || m_mouseDown)
            return;
        if (const int index = SelectedIndex(); index > 0)
            raiseItemClick(index);
    });
}

void ListView::addColumnHeader(std::u16string_view text, float width) {
    // The old count is the 0-based index of the new column: with two columns present, the third is
    // column 2.
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, toQString(text));
    // A negative width is clamped to 0 pixels.
    header()->resizeSection(column, std::max(pixelsX(width), 0));
}

void ListView::setColumnHeaderText(int column, std::u16string_view text) {
    // Headers count from 1: with three columns, 1 to 3 pass and become Qt's 0 to 2.
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    headerItem()->setText(column - 1, toQString(text));
}

std::u16string ListView::ColumnHeaderText(int column) const {
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    return fromQString(headerItem()->text(column - 1));
}

float ListView::ColumnHeaderWidth(int column) const {
    if (column < 1 || column > columnCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: column header " + std::to_string(column));
    return twipsX(header()->sectionSize(column - 1));
}

// The one place that checks and converts a row index. Callers use it before they change anything,
// so a bad index throws with the list untouched.
QTreeWidgetItem* ListView::row(int index) const {
    if (index < 1 || index > topLevelItemCount())
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: list item " + std::to_string(index));
    return topLevelItem(index - 1);
}

int ListView::addItem(std::u16string_view text, std::u16string_view key) {
    const QString qkey = toQString(key);
    // Rows without a key may repeat. Any other key is compared, case included, with that of each
    // row, so adding a keyed row costs a pass over the list.
    if (!qkey.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            if (topLevelItem(i)->data(0, Qt::UserRole).toString() == qkey)
                throw AutomationError(hr::E_INVALIDARG,
                                      "Key is not unique in collection: " + qkey.toStdString());
    }
    auto* item = new QTreeWidgetItem();
    item->setText(0, toQString(text));
    item->setData(0, Qt::UserRole, qkey);
    // Qt may change the selection while rows are added or removed; the flag keeps that from
    // raising ItemClick.
    m_selectingByCode = true;
    addTopLevelItem(item);
    m_selectingByCode = false;
    return topLevelItemCount();
}

void ListView::removeItem(int index) {
    // row() throws before the flag is set, so a bad index cannot leave ItemClick muted.
    QTreeWidgetItem* item = row(index);
    m_selectingByCode = true;
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    delete item;
    m_selectingByCode = false;
}

void ListView::clearItems() {
    m_selectingByCode = true;
    clear();
    m_selectingByCode = false;
}

std::u16string ListView::ItemText(int index) const {
    return fromQString(row(index)->text(0));
}

void ListView::setItemText(int index, std::u16string_view text) {
    row(index)->setText(0, toQString(text));
}

std::u16string ListView::ItemKey(int index) const {
    return fromQString(row(index)->data(0, Qt::UserRole).toString());
}

std::u16string ListView::SubItem(int index, int n) const {
    QTreeWidgetItem* item = row(index);
    // Column 0 holds the item's own text, so sub-items run from 1 to columnCount() - 1: with three
    // columns, 1 and 2 pass. Without columns the bound is 1 and every n is refused.
    if (n < 1 || n >= std::max(columnCount(), 1))
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: sub-item " + std::to_string(n));
    return fromQString(item->text(n));
}

void ListView::setSubItem(int index, int n, std::u16string_view text) {
    QTreeWidgetItem* item = row(index);
    if (n < 1 || n >= std::max(columnCount(), 1))
        throw AutomationError(hr::E_INVALIDARG,
                              "Index out of bounds: sub-item " + std::to_string(n));
    item->setText(n, toQString(text));
}

int ListView::SelectedIndex() const {
    const auto selected = selectedItems();
    return selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.first()) + 1;
}

void ListView::setSelectedIndex(int index) {
    // 0 asks for no selection; any other value goes through row(), which throws for a negative or
    // too large index before the flag is set.
    QTreeWidgetItem* item = index == 0 ? nullptr : row(index);
    m_selectingByCode = true;
    if (item) {
        setCurrentItem(item);
        scrollToItem(item);
    } else {
        clearSelection();
    }
    m_selectingByCode = false;
}

void ListView::setBackColor(uint32_t oleColor) {
    // The palette is worked out first, so an exception there would leave m_backColor unchanged.
    const QPalette palette = detail::withBackColor(this->palette(), oleColor);
    m_backColor = oleColor;
    detail::setPaletteIfChanged(*this, palette);
}

void ListView::raiseItemClick(int index) {
    if (m_itemClick && index > 0)
        runHandler(this, [this, index] { m_itemClick(index); });
}

// Returns the full text of the cell at `pos` when it does not fit, else an empty string. It fills
// a style option for the cell and asks the style how much room the text gets, so that the answer
// follows the style in use.
QString ListView::elidedCellText(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The style's text margin on each side of the text, as the delegate leaves it.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a text of 95 pixels and a margin of 3, 101 are needed: a room of 100 yields the text, a
    // room of 101 does not.
    const int needed = option.fontMetrics.horizontalAdvance(text) + 2 * margin;
    return needed > room.width() ? text : QString();
}

bool ListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = elidedCellText(help->pos());
        // An empty text takes away a tip still showing from another cell.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(),
                               visualRect(indexAt(help->pos())));
        // Reported as handled in both cases, so the base class does not process the tool tip event
        // as well.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    // Qt changes the selection during the press, before itemClicked arrives with the release;
    // without the flag one click on a new row would raise ItemClick twice.
    m_mouseDown = true;
    QTreeWidget::mousePressEvent(event);
    m_mouseDown = false;
}

QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    // Ctrl with a click or Space would take the selection off the row it lands on, which then
    // raises ItemClick for a row that is not selected: a click on a row selects it.
    if (index.isValid() && (command & QItemSelectionModel::Deselect))
        command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt finishes its own handling before the handler runs. The position is not checked, so a
    // double click on the empty area below the rows counts too.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (m_dblClick)
        runHandler(this, m_dblClick);
}
} // namespace KRSCommonDialog::forms
