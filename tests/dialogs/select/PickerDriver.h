// Finds and works the lists of the hosted selection controls in a picker that a test drives.
#pragma once

#include "DialogDriver.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <string>

namespace krstest {

inline QString nameAt(QAbstractItemView& view, int row) {
    return view.model()->index(row, 0).data().toString();
}

// The row of the list that shows `name`, or -1 (with a failure).
inline int rowOf(QAbstractItemView& view, const std::u16string& name) {
    const QString wanted = QString::fromStdU16String(name);
    for (int row = 0; row < view.model()->rowCount(); ++row)
        if (nameAt(view, row) == wanted)
            return row;
    ADD_FAILURE() << "no row " << wanted.toStdString();
    return -1;
}

inline QPoint rowCentre(QAbstractItemView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    return view.visualRect(index).center();
}

inline void clickRow(QAbstractItemView& view, const std::u16string& name) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowCentre(view, rowOf(view, name)));
}

inline void doubleClickRow(QAbstractItemView& view, const std::u16string& name) {
    const QPoint at = rowCentre(view, rowOf(view, name));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

inline QStringList shownNames(QAbstractItemView& view) {
    QStringList names;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        names << nameAt(view, row);
    return names;
}

} // namespace krstest
