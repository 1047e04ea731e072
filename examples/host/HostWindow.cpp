/*
 * Builds a window whose table rows hold the texts that the library's dialogs edit. Each button's
 * method runs its work through call(): it reads cells of the current row into local copies, opens
 * a dialog on them and writes back only once the dialog has returned a result. An AutomationError
 * therefore leaves the row as it was. Writes to the cells go through setCell, which renders the
 * preview again when the index text changes. Help requests and beeps come back through two
 * handlers that are set in the constructor and cleared in the destructor.
 */
#include "HostWindow.h"

#include <KRSCommonDialog/Handlers.h>
#include <KRSCommonDialog/IndexText.h>

#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace KRSCommonDialog;

namespace {

QString qs(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// One starting row of the table. The preview has no field here because setCell derives it from the
// text.
struct Sample {
    const char16_t* text;
    const char16_t* parameters;
    const char16_t* pattern;
};

constexpr Sample kSamples[] = {
    {u"Level @1v5.2@ m", u"Tank1.Level", u"dd.mm.yyyy"},
    {u"Pump @1h4@ running, @2v3.1@ l/min", u"Pump1.State;Pump1.Flow", u"hh:nn:ss"},
    {u"Last cleaning @ahh:nn@", u"", u"dd.mm.yyyy hh:nn"},
};

} // namespace

HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent), m_editorFont(std::make_shared<StdFont>(u"DejaVu Sans", 8)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(tr("Screen texts"));

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("tblTexts"));
    m_table->setHorizontalHeaderLabels(
        {tr("Index text"), tr("Parameters"), tr("Date/time pattern"), tr("Preview")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // With typing in cells off, an edit can't bypass setCell and leave the preview stale.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (const Sample& sample : kSamples) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        setCell(row, IndexText, sample.text);
        setCell(row, Parameters, sample.parameters);
        setCell(row, DateTimePattern, sample.pattern);
    }
    // The widths are taken from the cells' contents, so this has to come after the rows and their
    // previews are filled in.
    m_table->resizeColumnsToContents();
    m_table->selectRow(0);

    m_locale = new QComboBox(this);
    m_locale->setObjectName(QStringLiteral("cboLocale"));
    // The number stored with each entry is what editIndexText reads back through currentData and
    // passes to the dialog as its lcid.
    m_locale->addItem(tr("Editor for European texts (1031)"), 1031);
    m_locale->addItem(tr("Editor for East Asian texts (1041)"), 1041);

    auto* buttons = new QHBoxLayout;
    // The slots are plain member functions: connecting by pointer needs no slot declaration, and
    // the clicked signal's checked argument is dropped because they take none.
    const auto addButton = [&](const char* name, const QString& caption,
                               void (HostWindow::*slot)()) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
    };
    addButton("cmdEditIndexText", tr("&Edit text..."), &HostWindow::editIndexText);
    addButton("cmdEditPattern", tr("Date/time &pattern..."), &HostWindow::editDateTimePattern);
    addButton("cmdAddItem", tr("&Add item..."), &HostWindow::addItem);
    addButton("cmdInsertIndexText", tr("&Insert index text..."), &HostWindow::insertIndexText);
    addButton("cmdChooseItems", tr("&Choose items..."), &HostWindow::chooseItems);
    buttons->addStretch();
    auto* localeLabel = new QLabel(tr("Edi&tor:"), this);
    localeLabel->setBuddy(m_locale);
    buttons->addWidget(localeLabel);
    buttons->addWidget(m_locale);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    setCentralWidget(central);

    // The host's own help viewer takes the library's help requests.
    m_help = new QTextBrowser(this);
    m_help->setObjectName(QStringLiteral("txtHelp"));
    // A dock starts at its content's size hint, which for a text browser is a word or two.
    m_help->setMinimumWidth(m_help->fontMetrics().averageCharWidth() * 40);
    auto* dock = new QDockWidget(tr("Help"), this);
    dock->setObjectName(QStringLiteral("dockHelp"));
    dock->setWidget(m_help);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    // The handler writes to m_help and looks up the dock, so both are created before it is set.
    setHelpHandler([this](const std::u16string& helpFile, int32_t helpContextId) {
        showHelp(helpFile, helpContextId);
    });
    // And its status bar the library's beeps.
    setBeepHandler([this] { statusBar()->showMessage(tr("The dialog refused a key."), 3000); });
    statusBar()->showMessage(tr("Select a row and open a dialog."));
    resize(900, 320);
}

// The body runs before the members and child widgets are destroyed, so both handlers are gone
// while everything they use still exists.
HostWindow::~HostWindow() {
    // The handlers name this window; the library's defaults come back.
    setHelpHandler(nullptr);
    setBeepHandler(nullptr);
}

void HostWindow::editIndexText() {
    call([this] {
        // The row is looked up once, before the dialog opens, so the result lands in the row the
        // values came from.
        const int row = currentRow();
        std::u16string text = cell(row, IndexText);
        Variant parameters(cell(row, Parameters));
        const int32_t lcid = m_locale->currentData().toInt();
        if (!m_global.EditIndextext(text, parameters, lcid, m_editorFont, 0))
            return;
        setCell(row, IndexText, text);
        // The East Asian editor leaves the parameters as they were handed in.
        setCell(row, Parameters,
                parameters.isEmpty() || parameters.isNull() ? std::u16string()
                                                            : parameters.toString());
    });
}

void HostWindow::editDateTimePattern() {
    call([this] {
        const int row = currentRow();
        std::u16string pattern = cell(row, DateTimePattern);
        // The dialog changes the local copy in place; the cell takes it over only when the call
        // returns true.
        if (m_global.EditDateTimeText(pattern, 0))
            setCell(row, DateTimePattern, pattern);
    });
}

void HostWindow::addItem() {
    call([this] {
        const int row = currentRow();
        std::u16string init;
        EItemType type = EItemType::itAll;
        const std::u16string item = m_global.SelectItem(init, type);
        if (item.empty())
            return;
        std::u16string parameters = cell(row, Parameters);
        // Items are joined with a semicolon: "Tank1.Level" plus "Pump1.Flow" gives
        // "Tank1.Level;Pump1.Flow", while an empty cell takes the item alone, without a leading
        // separator.
        setCell(row, Parameters, parameters.empty() ? item : parameters + u";" + item);
    });
}

void HostWindow::insertIndexText() {
    call([this] {
        const int row = currentRow();
        std::u16string init;
        EIndexTextType type = EIndexTextType::ittText;
        const std::u16string name = m_global.SelectIndextext(init, type);
        // The reference is appended at the end of the text: "Level " and the name "Unit" give
        // "Level @iUnit@". An empty name changes nothing.
        if (!name.empty())
            setCell(row, IndexText, cell(row, IndexText) + u"@i" + name + u"@");
    });
}

void HostWindow::chooseItems() {
    call([this] {
        const int row = currentRow();
        Variant init(cell(row, Parameters));
        Variant chosen;
        if (!m_global.MultiSelectItem(init, chosen))
            return;
        std::u16string joined;
        // The result may be an array of names or a single value. Names are joined with semicolons,
        // the form the cell held before. An empty or null result leaves joined empty, so an
        // accepted empty choice clears the cell.
        if (chosen.isArray()) {
            for (const Variant& name : chosen.asArray())
                joined += (joined.empty() ? u"" : u";") + name.toString();
        } else if (!chosen.isEmpty() && !chosen.isNull()) {
            joined = chosen.toString();
        }
        setCell(row, Parameters, joined);
    });
}

// Runs the action at once, on the caller's stack. Only AutomationError is caught here; any other
// exception passes through to the caller.
void HostWindow::call(const std::function<void()>& action) {
    try {
        action();
    } catch (const AutomationError& e) {
        QMessageBox::critical(this, windowTitle(),
                              tr("The dialog failed (%1):\n%2")
                                  .arg(QString::fromStdString(AutomationError::hex(e.hresult())),
                                       QString::fromStdString(e.description())));
    }
}

// Qt reports -1 when no cell is current; the first row is used then, which the constructor has
// filled.
int HostWindow::currentRow() const {
    const int row = m_table->currentRow();
    return row < 0 ? 0 : row;
}

// A cell that was never written has no item and reads as empty text.
std::u16string HostWindow::cell(int row, Column column) const {
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text().toStdU16String() : std::u16string();
}

// Creates the item on the first write; the table then owns it. Only the index text column triggers
// a new preview, since the preview depends on no other column.
void HostWindow::setCell(int row, Column column, const std::u16string& text) {
    if (!m_table->item(row, column))
        m_table->setItem(row, column, new QTableWidgetItem);
    m_table->item(row, column)->setText(qs(text));
    if (column == IndexText)
        updatePreview(row);
}

void HostWindow::updatePreview(int row) {
    // The host renders previews itself, with the library's engine and without a dialog.
    if (!m_table->item(row, Preview))
        m_table->setItem(row, Preview, new QTableWidgetItem);
    // The qualified name is needed: inside this class, plain Preview is the column enumerator and
    // hides the library's function.
    m_table->item(row, Preview)->setText(qs(KRSCommonDialog::Preview(cell(row, IndexText))));
}

void HostWindow::showHelp(const std::u16string& helpFile, int32_t helpContextId) {
    // The file name is escaped because the text is set as HTML, and it is filled in last so that a
    // "%1" within it isn't taken for a placeholder.
    m_help->setHtml(tr("<h3>Screen texts: help</h3><p>The dialog asked for topic %1 of %2.</p>"
                       "<p>A configuration tool shows its own page for that topic here.</p>")
                        .arg(helpContextId)
                        .arg(qs(helpFile).toHtmlEscaped()));
    // The dock is found by the object name given in the constructor, so the two strings must stay
    // equal or the help stays hidden.
    if (auto* dock = findChild<QDockWidget*>(QStringLiteral("dockHelp")))
        dock->show();
}
