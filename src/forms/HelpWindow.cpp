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

QString pageName(int32_t helpContextId, const QString& formName) {
    switch (helpContextId) {
    case 10014:
        if (formName == QLatin1String("FEditDateTimeText") ||
            formName == QLatin1String("FEditFarEast"))
            return formName;
        return QStringLiteral("FEditIndextext");
    case 20055:
        return QStringLiteral("FEditIndextext");
    case 100011:
        return QStringLiteral("FMultiSelectItems");
    default:
        return QStringLiteral("index");
    }
}

} // namespace

QUrl helpPage(int32_t helpContextId, const QString& formName, HelpLanguage language) {
    initHelpResources();
    QUrl url(
        QStringLiteral("qrc:/KRSCommonDialog/help/%1/%2.html")
            .arg(language == HelpLanguage::English ? QStringLiteral("en") : QStringLiteral("de"),
                 pageName(helpContextId, formName)));
    if (helpContextId == 20055)
        url.setFragment(QStringLiteral("parameters"));
    return url;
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
