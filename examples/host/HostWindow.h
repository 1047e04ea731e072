// The main window of the example host: a table of index texts with their parameters, a
// date/time pattern and a preview column rendered by the library's public preview engine, and
// buttons that open the library's dialogs on the selected row.
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Global.h>

#include <QMainWindow>
#include <functional>
#include <string>

class QComboBox;
class QTableWidget;
class QTextBrowser;

class HostWindow : public QMainWindow {
public:
    enum Column { IndexText = 0, Parameters = 1, DateTimePattern = 2, Preview = 3 };

    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    QTableWidget* table() const { return m_table; }

    void editIndexText();
    void editDateTimePattern();
    void addItem();
    void insertIndexText();
    void chooseItems();

private:
    // Runs one call of the library; its failure is shown, and the row keeps what it had.
    void call(const std::function<void()>& action);
    int currentRow() const;
    std::u16string cell(int row, Column column) const;
    void setCell(int row, Column column, const std::u16string& text);
    void updatePreview(int row);
    void showHelp(const std::u16string& helpFile, int32_t helpContextId);

    KRSCommonDialog::Global m_global;
    // The font the editor lays itself out for; the same object comes back.
    KRSCommonDialog::FontPtr m_editorFont;
    QTableWidget* m_table = nullptr;
    QComboBox* m_locale = nullptr;
    QTextBrowser* m_help = nullptr;
};
