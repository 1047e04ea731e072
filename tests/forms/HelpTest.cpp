// Context help: F1 and the Help button, the help handler and the library's own help window.
#include "FormsTestFixture.h"

#include "forms/HelpWindow.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>

namespace {

using namespace KRSCommonDialog;
using krstest::child;
using krstest::entriesStartingWith;
using krstest::FormsTest;
using krstest::FTestForm;
using krstest::whenTestFormModal;

// --- Help ---

TEST_F(FormsTest, F1AsksForTheHelpOfTheFocusedControlOrItsContainer) {
    // The step is queued before ShowDialog because that call blocks in its modal loop; the step
    // then runs inside the loop, while the form is on screen.
    whenTestFormModal([&](QWidget& w) {
        QTest::keyClick(child(w, "txtText"), Qt::Key_F1); // 0 on the box: the frame's 10014
        QWidget* add = child(w, "cmdAddItem");
        add->setFocus();
        QTest::keyClick(add, Qt::Key_F1);
        QTest::mouseClick(child(w, "cmdHelp"), Qt::LeftButton); // sends {F1}
        // Closing is posted so that the step returns to the event loop first. Without it
        // ShowDialog would hold the test until the fixture's watchdog closes the form and records
        // a failure. Passing w as context drops the timer if the form is destroyed earlier.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    });
    std::u16string text;
    form.ShowDialog(text);
    // Comparing whole vectors checks number and order too, so a key press that asks for help twice
    // fails. The button's entry is 10014 again, although cmdAddItem, with 20055, had the focus
    // just before the click.
    EXPECT_EQ(helpCalls,
              (std::vector<std::pair<std::string, int32_t>>{{"Indextextsystem.chm", 10014},
                                                            {"Indextextsystem.chm", 20055},
                                                            {"Indextextsystem.chm", 10014}}));
    EXPECT_EQ(forms::helpContextIdFor(nullptr), 0);
    EXPECT_THROW(forms::SendKeys(u"{F2}"), AutomationError);
}

TEST(HelpPages, EachTopicOpensThePageOfItsDialogInBothLanguages) {
    // This test does not use the fixture, so it must create the application itself before any
    // QTextBrowser widget is built.
    forms::ensureApplication();
    // The id alone does not decide the page: 10014 leads to a different one for each of three
    // dialogs, and to FEditIndextext.html when no dialog is named. Id 0 and the unknown 4711 fall
    // back to the contents page.
    struct Case {
        int32_t id;
        const char* form;
        const char* page;
    } cases[] = {
        {10014, "FEditIndextext", "FEditIndextext.html"},
        {10014, "FEditDateTimeText", "FEditDateTimeText.html"},
        {10014, "FEditFarEast", "FEditFarEast.html"},
        {10014, "", "FEditIndextext.html"},
        {20055, "FEditIndextext", "FEditIndextext.html#parameters"},
        {100011, "FMultiSelectItems", "FMultiSelectItems.html"},
        {0, "FEditDateTimeText", "index.html"},
        {0, "FItemSelect", "index.html"},
        {4711, "", "index.html"},
    };
    for (auto language : {forms::HelpLanguage::German, forms::HelpLanguage::English}) {
        const QString folder = language == forms::HelpLanguage::German ? "de/" : "en/";
        for (const auto& c : cases) {
            // For example, 20055 with FEditIndextext in German must give
            // qrc:/KRSCommonDialog/help/de/FEditIndextext.html#parameters.
            const QUrl url = forms::helpPage(c.id, QString::fromLatin1(c.form), language);
            EXPECT_EQ(url.toString(), "qrc:/KRSCommonDialog/help/" + folder + c.page)
                << c.id << " " << c.form;
        }
    }
    // Every page is there, with a title, and every link between the pages leads to one; the
    // contents link every page.
    const QStringList pages = forms::helpPages();
    // Naming the pages here keeps the loops below meaningful, as an empty list would let the
    // contents check pass without testing anything.
    for (const char* page : {"FEditIndextext", "FEditDateTimeText", "FEditFarEast", "FItemSelect",
                             "FIndextextSelect", "FMultiSelectItems"})
        EXPECT_TRUE(pages.contains(QLatin1String(page))) << page;
    for (const char* folder : {"de", "en"}) {
        QTextBrowser contents;
        contents.setSource(QUrl(
            QStringLiteral("qrc:/KRSCommonDialog/help/%1/index.html").arg(QLatin1String(folder))));
        for (const QString& page : pages)
            EXPECT_TRUE(contents.toHtml().contains(QStringLiteral("href=\"%1.html\"").arg(page)))
                << folder << " contents lack " << page.toStdString();
        for (const QString& page : QStringList{QStringLiteral("index")} + pages) {
            QTextBrowser browser;
            browser.setSource(QUrl(QStringLiteral("qrc:/KRSCommonDialog/help/%1/%2.html")
                                       .arg(QLatin1String(folder), page)));
            EXPECT_FALSE(browser.documentTitle().isEmpty()) << folder << "/" << page.toStdString();
            const QString html = browser.toHtml();
            // The closing quote is left out of the pattern, so a link to
            // FEditIndextext.html#parameters still yields FEditIndextext.html. Targets with a
            // scheme or a folder do not match.
            static const QRegularExpression link(QStringLiteral("href=\"([A-Za-z]+\\.html)"));
            for (auto it = link.globalMatch(html); it.hasNext();) {
                const QString target = it.next().captured(1);
                // QFile takes the resource path with a leading ":/", while the browser above needs
                // the "qrc:/" URL.
                EXPECT_TRUE(QFile::exists(QStringLiteral(":/KRSCommonDialog/help/%1/%2")
                                              .arg(QLatin1String(folder), target)))
                    << folder << "/" << page.toStdString() << " links to " << target.toStdString();
            }
        }
    }
}

TEST_F(FormsTest, DefaultHelpShowsThePageInAWindowThatLeavesTheDialogUsable) {
    // A null handler replaces the fixture's recorder and brings up the library's own window;
    // TearDown puts the earlier handler back.
    forms::setHelpHandler(nullptr);
    showLoaded();
    form.cmdAddItem->setFocus();
    forms::showContextHelp(QApplication::focusWidget());
    // The search covers only descendants of the form's window, so finding the help there also
    // shows that the form owns it, though it is a top-level window.
    auto* help = form.window().findChild<QWidget*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fragment(), QStringLiteral("parameters")) << "20055";
    // The title names the topic, the section of the parameter list here.
    EXPECT_EQ(help->windowTitle().toStdString(), "Hilfe \u2013 Die Parameterliste");
    // F1 again reuses the window.
    form.txtText->setFocus();
    // The text box leads to 10014, whose page has no fragment, so the title now comes from the
    // document itself. The browser pointer stays usable only because the window is reused.
    forms::showContextHelp(QApplication::focusWidget());
    EXPECT_EQ(form.window().findChildren<QWidget*>(QStringLiteral("HelpWindow")).size(), 1);
    EXPECT_EQ(browser->source().fragment(), QString());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Hilfe \u2013 ") + browser->documentTitle());
    help->close();
}

} // namespace
