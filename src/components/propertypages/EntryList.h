// The widgets of the selection controls: a table view of entries, and a list with a filter box
// above it that narrows the view as the user types.
#pragma once

#include "components/propertypages/EntryFilterModel.h"

#include <QTableView>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace KRSCommonDialog::propertypages {

// One row per entry, whole rows selected, one at a time; sortable by clicking a column header.
class EntryView : public QTableView {
    Q_OBJECT
public:
    explicit EntryView(QWidget* parent);
    // Column widths in pixels; the last column takes the rest.
    void setColumnWidths(std::initializer_list<int> widths);
    // false: Enter is the view's own key (it reports it and keeps it from the dialog).
    void setEnterConfirms(bool confirms) { m_enterConfirms = confirms; }

signals:
    // Enter or Return on a row (the key then travels on to the dialog, which presses its
    // default button).
    void enterPressed();
    // Delete on a row.
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_enterConfirms = true;
    bool m_failed = false;
};

// A filter box, a count of the rows shown, and the view. `chosen` reports the source row that
// the user selected by mouse or keyboard (never a selection made by code); `confirmed` a
// double click or Enter on a row.
class EntryList : public QWidget {
    Q_OBJECT
public:
    EntryList(QWidget* parent, EntryModel& model, EntryFilterModel& proxy,
              const ControlTexts& texts, const char* viewName);

    EntryView* view() const { return m_view; }
    QLineEdit* filterBox() const { return m_filter; }
    // Selects the row of source row `sourceRow` (-1: none) without reporting it.
    void select(int sourceRow);
    // The source row of the current row, or -1.
    int currentSourceRow() const;
    // Says in place of the count that the list could not be read to its end.
    void showFailure(const QString& description);
    // Sorts by name, as the list opens.
    void sortByName();
    // false: Enter in the filter box and the view reports `confirmed` and is kept from the
    // dialog (whose default button would close it).
    void setEnterConfirms(bool confirms);

signals:
    void chosen(int sourceRow);
    void confirmed(int sourceRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentChanged(const QModelIndex& current);
    void filterEdited(const QString& text);
    void filterSettled();
    void updateCount();
    void chooseCurrent();

    EntryModel& m_model;
    EntryFilterModel& m_proxy;
    ControlTexts m_texts;
    QLineEdit* m_filter;
    QLabel* m_count;
    EntryView* m_view;
    bool m_selectingByCode = false;
    bool m_enterConfirms = true;
    bool m_failed = false;
    int m_lastChosen = -1;
    int m_lastChosenByUser = -1;
};

} // namespace KRSCommonDialog::propertypages
