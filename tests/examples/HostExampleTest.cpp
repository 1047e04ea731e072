// The example host driven as its user would: open the index text editor on a row, confirm it,
// and see the row and its preview change; help from the dialog lands in the host's own viewer.
#include "DialogDriver.h"
#include "HostWindow.h"
#include "ScopedRegistry.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <map>

using krstest::child;
using krstest::click;
using krstest::whenModal;

namespace {

int argc = 1;
char arg0[] = "krs_host_example_tests";
char* argv[] = {arg0, nullptr};

TEST(HostExample, EditorConfirmedChangesTheRowAndItsPreview) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    QApplication app(argc, argv);
    HostWindow window;
    window.show();
    QTableWidget* table = window.table();
    table->selectRow(0);
    ASSERT_EQ(table->item(0, HostWindow::Preview)->text(), QStringLiteral("Level 00000.00 m"));

    bool helpShown = false;
    whenModal("FEditIndextext", [&](QWidget& w) {
        auto* text = child<QPlainTextEdit>(w, "txtEditIndextext");
        ASSERT_NE(text, nullptr);
        // F1 goes to the host's help viewer, not to the library's.
        QTest::keyClick(text, Qt::Key_F1);
        QApplication::processEvents();
        helpShown = window.findChild<QTextBrowser*>("txtHelp")->toPlainText().contains("10014");
        QTest::keyClick(text, Qt::Key_End);
        QTest::keyClicks(text, " (@2v3@ l)");
        click(child<QPushButton>(w, "cmdOk"));
    });
    click(window.findChild<QPushButton*>("cmdEditIndexText"));

    EXPECT_TRUE(helpShown);
    EXPECT_EQ(table->item(0, HostWindow::IndexText)->text(),
              QStringLiteral("Level @1v5.2@ m (@2v3@ l)"));
    EXPECT_EQ(table->item(0, HostWindow::Preview)->text(),
              QStringLiteral("Level 00000.00 m (000 l)"));
    EXPECT_EQ(table->item(0, HostWindow::Parameters)->text(), QStringLiteral("Tank1.Level"));
}

// Every access key of the window leads to one control only, and the help pane, once a dialog
// asks for help, is wide enough to read.
TEST(HostExample, AccessKeysAreUniqueAndTheHelpPaneIsReadable) {
    krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(1033));
    QApplication app(argc, argv);
    HostWindow window;
    window.show();

    std::map<QChar, QString> keys;
    const auto take = [&](const QString& caption) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= caption.size())
            return;
        const QChar key = caption[amp + 1].toLower();
        EXPECT_FALSE(keys.count(key))
            << "Alt+" << QString(key).toStdString() << ": " << keys[key].toStdString() << " and "
            << caption.toStdString();
        keys[key] = caption;
    };
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        take(button->text());
    for (const QLabel* label : window.findChildren<QLabel*>())
        take(label->text());
    EXPECT_GE(keys.size(), 6u);

    whenModal("FEditIndextext", [&](QWidget& w) {
        QTest::keyClick(child<QPlainTextEdit>(w, "txtEditIndextext"), Qt::Key_F1);
        QApplication::processEvents();
        click(child<QPushButton>(w, "cmdCancel"));
    });
    click(window.findChild<QPushButton*>("cmdEditIndexText"));
    QApplication::processEvents();
    auto* help = window.findChild<QTextBrowser*>("txtHelp");
    ASSERT_TRUE(help->isVisible());
    EXPECT_GE(help->width(), help->fontMetrics().averageCharWidth() * 30);
}

} // namespace
