// The list view (report mode) of the dialog toolkit layer.
#pragma once

#include "forms/ControlProps.h"

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace KRSCommonDialog::forms {

// and sub-items (columns 2 on). At most one row is selected. ItemClick runs when the user
// clicks a row or selects one with the keyboard, not when code selects it. A cell too narrow for
// its text shows its whole text as a tooltip.
class ListView : public QTreeWidget, public ControlProps<ListView> {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent);

    // Appends a column; its width in twips.
    void addColumnHeader(std::u16string_view text, float width);
    int ColumnHeaderCount() const { return columnCount(); }
    // 1-based column.
    void setColumnHeaderText(int column, std::u16string_view text);
    std::u16string ColumnHeaderText(int column) const;
    float ColumnHeaderWidth(int column) const;

    int ItemCount() const { return topLevelItemCount(); }
    // Appends a row and returns its number. A non-empty key must be unique (hr::E_INVALIDARG).
    int addItem(std::u16string_view text, std::u16string_view key = {});
    void removeItem(int index);
    void clearItems();
    std::u16string ItemText(int index) const;
    void setItemText(int index, std::u16string_view text);
    std::u16string ItemKey(int index) const;
    // Sub-item n (1-based) of a row: column n + 1.
    std::u16string SubItem(int index, int n) const;
    void setSubItem(int index, int n, std::u16string_view text);

    // The selected row, 0 for none; selecting 0 clears the selection. No ItemClick.
    int SelectedIndex() const;
    void setSelectedIndex(int index);

    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);

    void onItemClick(std::function<void(int Index)> handler) { m_itemClick = std::move(handler); }
    void onDblClick(std::function<void()> handler) { m_dblClick = std::move(handler); }

    // The whole text of a cell at `pos` (viewport coordinates) when the cell shows it cut
    // off, else empty: the tooltip the list shows there.
    QString elidedCellText(const QPoint& pos) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    QTreeWidgetItem* row(int index) const;
    void raiseItemClick(int index);

    std::function<void(int)> m_itemClick;
    std::function<void()> m_dblClick;
    uint32_t m_backColor = 0x80000005;
    bool m_mouseDown = false;
    bool m_selectingByCode = false;
};

// The up-down control of CreateUpDownControl: two arrow buttons beside a buddy text box. It
} // namespace KRSCommonDialog::forms
