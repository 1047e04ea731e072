#include "forms/HelpWindow.h"

#include "forms/Services.h"

#include <QDialog>
#include <QFile>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

// Outside any namespace, as Qt's resource initialisation requires; the resources live in a
// static library, so nothing would otherwise keep them linked in.
static void initHelpResources() {
    Q_INIT_RESOURCE(krs_help);
}

namespace KRSCommonDialog::forms {

namespace {

constexpr const char* kWindowName = "HelpWindow";

class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget* parent) : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint) {
        setObjectName(QString::fromLatin1(kWindowName));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::NonModal);
        m_browser = new QTextBrowser(this);
        m_browser->setObjectName(QStringLiteral("txtHelp"));
        m_browser->setOpenExternalLinks(false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_browser);
        resize(560, 480);
        connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { nameTopic(); });
    }
    void showPage(const QUrl& page) {
        m_browser->setSource(page);
        nameTopic();
    }

private:
    // The title names the topic shown, so that the window is not taken for a second dialog of
    // the dialog's title: "Hilfe – Indextext bearbeiten", "Help – The parameter list".
    void nameTopic() {
        const QUrl page = m_browser->source();
        QString topic = headingOf(page.fragment());
        if (topic.isEmpty())
            topic = m_browser->documentTitle();
        const bool english = page.path().contains(QLatin1String("/en/"));
        setWindowTitle((english ? QStringLiteral("Help") : QStringLiteral("Hilfe")) +
                       QStringLiteral(" \u2013 ") + topic);
        m_browser->setAccessibleName(topic);
    }

    // The text of the block that holds the anchor `name` ("" when none does).
    QString headingOf(const QString& name) const {
        if (name.isEmpty())
            return {};
        for (QTextBlock block = m_browser->document()->begin(); block.isValid();
             block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorNames().contains(name))
                    return block.text().trimmed();
        return {};
    }

    QTextBrowser* m_browser;
};

// A help context id and the page (and section, "" for none) it opens.
struct HelpTopic {
    int32_t id;
    const char* page;
    const char* section;
};

// kHelpPages and kHelpTopics, made from the dialog table.
#include "HelpTopics.inc"

// The topic of `helpContextId` asked from the form `formName`: the form's own page when that
// lists the id, else the first page that does (the editors share 10014); nullptr for none.
const HelpTopic* topicOf(int32_t helpContextId, const QString& formName) {
    const HelpTopic* first = nullptr;
    for (const HelpTopic& topic : kHelpTopics) {
        if (topic.id != helpContextId)
            continue;
        if (formName == QLatin1String(topic.page))
            return &topic;
        if (!first)
            first = &topic;
    }
    return first;
}

} // namespace

QUrl helpPage(int32_t helpContextId, const QString& formName, HelpLanguage language) {
    initHelpResources();
    const HelpTopic* topic = topicOf(helpContextId, formName);
    QUrl url(
        QStringLiteral("qrc:/KRSCommonDialog/help/%1/%2.html")
            .arg(language == HelpLanguage::English ? QStringLiteral("en") : QStringLiteral("de"),
                 topic ? QLatin1String(topic->page) : QLatin1String("index")));
    if (topic && *topic->section)
        url.setFragment(QLatin1String(topic->section));
    return url;
}

QStringList helpPages() {
    QStringList pages;
    for (const char* page : kHelpPages)
        pages << QLatin1String(page);
    return pages;
}

QWidget* showHelpWindow(const QUrl& page, QWidget* over) {
    initHelpResources();
    QWidget* owner = over ? over->window() : nullptr;
    // A window of the dialog, so that the dialog's modality leaves it usable.
    HelpWindow* window = owner ? owner->findChild<HelpWindow*>(QString::fromLatin1(kWindowName),
                                                               Qt::FindDirectChildrenOnly)
                               : nullptr;
    if (!window) {
        window = new HelpWindow(owner);
        window->setFont(dialogFont());
        if (owner) {
            // Beside the dialog where the screen has room, else over its right part.
            QPoint place = owner->frameGeometry().topRight() + QPoint(8, 0);
            if (const QScreen* screen = owner->screen()) {
                const QRect area = screen->availableGeometry();
                place.setX(
                    std::max(area.left(), std::min(place.x(), area.right() - window->width())));
                place.setY(
                    std::max(area.top(), std::min(place.y(), area.bottom() - window->height())));
            }
            window->move(place);
        }
    }
    window->showPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* showHelpTopic(int32_t helpContextId, const QString& formName, HelpLanguage language,
                       QWidget* over) {
    return showHelpWindow(helpPage(helpContextId, formName, language), over);
}

} // namespace KRSCommonDialog::forms
