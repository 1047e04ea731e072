// The rows of item views (lists, tables, trees) as tests read and click them: by the text of
// their first column, or by their row number counted from 0 as the model counts.
#pragma once

#include <QAbstractItemView>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace krstest {

inline QString nameAt(QAbstractItemView& view, int row) {
    return view.model()->index(row, 0).data().toString();
}

// The row of the view that shows `name`, or -1 (with a failure).
inline int rowOf(QAbstractItemView& view, std::u16string_view name) {
    const QString wanted = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    for (int row = 0; row < view.model()->rowCount(); ++row)
        if (nameAt(view, row) == wanted)
            return row;
    ADD_FAILURE() << "no row " << wanted.toStdString();
    return -1;
}

// The centre of the row, scrolled into view first.
inline QPoint rowCentre(QAbstractItemView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    return view.visualRect(index).center();
}

inline void clickRow(QAbstractItemView& view, int row) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowCentre(view, row));
}

inline void clickRow(QAbstractItemView& view, std::u16string_view name) {
    clickRow(view, rowOf(view, name));
}

// Clicks the item that the library's list views number `item` (counted from 1, as their
// SelectedIndex and ItemText count).
inline void clickItem(QAbstractItemView& view, int item) {
    clickRow(view, item - 1);
}

inline void doubleClickRow(QAbstractItemView& view, std::u16string_view name) {
    const QPoint at = rowCentre(view, rowOf(view, name));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

// The first column of every row, top to bottom.
inline QStringList shownNames(QAbstractItemView& view) {
    QStringList names;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        names << nameAt(view, row);
    return names;
}

} // namespace krstest
