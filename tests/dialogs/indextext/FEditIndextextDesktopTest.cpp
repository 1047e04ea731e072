// The index text editor on the desktops its users have: what a screen reader hears, caller fonts
// from small to absurd, previews longer than their label, where Insert will go while the box
// lacks the focus, and a dark palette.
#include "IndexEditorFixture.h"
#include "Pixels.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTextCursor>

#include <map>
#include <string>

namespace {

using Names = std::map<std::string, std::string>;

Names germanNames() {
    return {
        {"txtEditIndextext", "Indextext"},
        {"txtVorkomma", "Vorkommastellen"},
        {"txtNachkomma", "Nachkommastellen"},
        {"chkLeading0", "Führende Nullen"},
        {"cmdAddItem", "Item hinzufügen"},
        {"cmdDeleteItem", "Item entfernen"},
        {"cmdMove(0)", "Item nach oben verschieben"},
        {"cmdMove(2)", "Item nach unten verschieben"},
        {"lvwItems", "Items"},
        {"cmdBrowseIndex", "Indextext suchen"},
        {"txtIndex", "Indextext \u2013 Parameter"},
        {"optFormatString(0)", "Dezimal"},
        {"optFormatString(1)", "Fließkomma"},
        {"optFormatString(2)", "Hexadezimal"},
        {"optFormatString(3)", "Oktal"},
        {"optFormatString(4)", "Binär"},
        {"optFormatString(5)", "Text"},
        {"optFormatString(6)", "Indextext(fest)"},
        {"optFormatString(7)", "Indextext(variabel)"},
        {"optFormatString(8)", "Datums-/Zeitformat (System)"},
        {"optFormatString(9)", "Datums-/Zeitformat (variabel)"},
        {"cmdInsert", "Einfügen"},
        {"cmdOk", "OK"},
        {"cmdCancel", "Abbrechen"},
        {"cmdHelp", "Hilfe"},
    };
}

// Whether the caption of a label, button, option or check box fits its control.
bool captionFits(QWidget* widget) {
    QString text;
    int room = widget->width();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
        room = label->contentsRect().width();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
        if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget))
            room -= widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) +
                    widget->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
    } else {
        return true;
    }
    text.remove(QLatin1Char('&'));
    return widget->fontMetrics().horizontalAdvance(text.trimmed()) <= room;
}

// The caret drawn into the box's viewport: the share of the column at `x` painted in the text
// colour.
double markedShare(TextBox* box, int x) {
    const QImage image = box->viewport()->grab().toImage();
    const QColor text = box->palette().color(QPalette::Active, QPalette::Text);
    int marked = 0;
    const int height = box->fontMetrics().height();
    for (int y = 2; y < 2 + height; ++y)
        marked += QColor(image.pixel(x, y)) == text;
    return static_cast<double>(marked) / height;
}

// Every enabled control of `dialog` that shows text: its text against its background, at least
// 4.5:1 (WCAG AA).
void expectReadable(QWidget& dialog) {
    for (QWidget* c : dialog.findChildren<QWidget*>()) {
        if (!c->isVisible() || !c->isEnabled() || c->objectName().isEmpty())
            continue;
        QWidget* painted = c;
        if (auto* view = qobject_cast<QAbstractItemView*>(c)) {
            if (view->model()->rowCount() == 0)
                continue;
            painted = view->viewport();
        } else if (auto* label = qobject_cast<QLabel*>(c); label && label->text().isEmpty()) {
            continue;
        } else if (auto* box = qobject_cast<TextBox*>(c); box && box->Text().empty()) {
            continue;
        } else if (!qobject_cast<QLabel*>(c) && !qobject_cast<TextBox*>(c) &&
                   !qobject_cast<QAbstractButton*>(c) && !qobject_cast<QLineEdit*>(c)) {
            continue;
        } else if (auto* button = qobject_cast<QAbstractButton*>(c);
                   button && button->text().isEmpty()) {
            continue;
        } else if (auto* line = qobject_cast<QLineEdit*>(c); line && line->text().isEmpty()) {
            continue;
        }
        EXPECT_GE(krstest::textContrast(painted->grab().toImage()), 4.5)
            << dialog.objectName().toStdString() << ": " << krstest::detail::controlName(c);
    }
}

} // namespace

// Every control is announced by its own caption or label: the integral-digits box by its label
// (not by "Vorschau", whose label hands its access key on), the index field by what its label
// says for the chosen kind.
TEST_F(IndexEditorTest, ScreenReadersHearTheCaptionsOfTheControls) {
    run([](QWidget& w) {
        EXPECT_EQ(krstest::focusableControlNames(w), germanNames());
        click(option(w, 7));
        EXPECT_EQ(krstest::accessibleName(child(w, "txtIndex")).toStdString(), "Indexgruppe");
        EXPECT_EQ(krstest::accessibleName(child(w, "cmdBrowseIndex")).toStdString(),
                  "Indexgruppe suchen");
        click(option(w, 8));
        // The option of the same caption is told apart by the frame.
        EXPECT_EQ(krstest::accessibleName(child(w, "txtIndex")).toStdString(),
                  "Datums-/Zeitformat (System) \u2013 Parameter");
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// Caller fonts from 8 to 28 points in both languages: the box opens on its first line with the
// whole text selected, the two-line preview is whole, no caption is cut and no control leaves
// its container.
TEST_F(IndexEditorTest, CallerFontsFrom8To28PointsShowTheFirstLineAndCutNothing) {
    for (const int lcid : {1031, 1033}) {
        const krstest::ScopedRegistry language(krstest::ScopedRegistry::lcidFile(lcid));
        resources::InitResources();
        for (const int points : {8, 12, 16, 20, 24, 28}) {
            SCOPED_TRACE(std::to_string(lcid) + " at " + std::to_string(points) + " pt");
            std::u16string text = u"Level @1v5.2@ at @ahh:nn@ in °C";
            Variant params = Variant(u"Tank1.Level");
            FontPtr font = StdFont::create(u"DejaVu Sans", points);
            run(
                text, params,
                [](QWidget& w) {
                    auto* box = editBox(w);
                    EXPECT_EQ(box->SelStart(), 0);
                    EXPECT_EQ(box->SelLength(), 31);
                    QTextCursor first(box->document());
                    const QRect caret = box->cursorRect(first);
                    EXPECT_TRUE(box->viewport()->rect().contains(caret))
                        << "the first line is not shown";
                    EXPECT_FALSE(child<Label>(w, "lblPreview")->isCut());
                    for (QWidget* c : w.findChildren<QWidget*>()) {
                        if (c->objectName().isEmpty() || !c->isVisibleTo(&w) ||
                            c->objectName() == QLatin1String("lblPreview"))
                            continue;
                        EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
                            << c->objectName().toStdString() << " leaves its container";
                        EXPECT_TRUE(captionFits(c)) << krstest::detail::controlName(c) << " cut";
                    }
                    click(child<CommandButton>(w, "cmdCancel"));
                },
                font);
        }
    }
}

// A font far too large for the screen is used at the size that lets the dialog fit on it: OK
// and Cancel stay reachable.
TEST_F(IndexEditorTest, AThousandPointFontIsCappedAtWhatFitsTheScreen) {
    std::u16string text = u"Level @1v5.2@";
    Variant params = Variant(u"Tank1.Level");
    FontPtr font = StdFont::create(u"DejaVu Sans", 1000);
    run(
        text, params,
        [](QWidget& w) {
            const QRect area = w.screen()->availableGeometry();
            EXPECT_LT(editBox(w)->font().pointSizeF(), 1000);
            EXPECT_GT(editBox(w)->font().pointSizeF(), 8);
            EXPECT_TRUE(area.contains(w.frameGeometry())) << "the dialog leaves the screen";
            auto* ok = child<CommandButton>(w, "cmdOk");
            EXPECT_TRUE(w.rect().contains(QRect(ok->mapTo(&w, QPoint()), ok->size())));
            click(child<CommandButton>(w, "cmdCancel"));
        },
        font);
    EXPECT_EQ(font->size(), 1000) << "the caller's font is not changed";
}

// A preview that needs more lines than its label has ends with "…"; the whole preview is the
// label's tooltip and the text box's description. A preview that fits has no tooltip.
TEST_F(IndexEditorTest, ALongPreviewIsCutVisiblyAndReadWhole) {
    std::u16string text = u"Short @1v3@";
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        auto* preview = child<Label>(w, "lblPreview");
        const auto description = [&] {
            return QAccessible::queryAccessibleInterface(editBox(w))
                ->text(QAccessible::Description)
                .toStdString();
        };
        EXPECT_FALSE(preview->isCut());
        EXPECT_EQ(preview->toolTip(), QString());
        // The preview first, then what the checker found (parameter 1 is not in the list).
        EXPECT_EQ(description(), "Vorschau: Short 000. 1 Hinweis");
        const QRect label = preview->geometry();
        // 255 characters whose preview needs more than the label's two lines.
        std::u16string longText;
        while (longText.size() < 255)
            longText += u"Level @1v9@ m, ";
        editBox(w)->setText(longText);
        const QString whole = forms::toQString(previewOf(w));
        EXPECT_TRUE(preview->isCut());
        EXPECT_EQ(preview->toolTip(), whole);
        EXPECT_EQ(description().rfind("Vorschau: " + whole.toStdString() + ". ", 0), 0u)
            << description();
        EXPECT_EQ(preview->geometry(), label) << "the preview never grows";
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// While the builder has the focus, the text box marks where Insert puts the placeholder.
TEST_F(IndexEditorTest, TheUnfocusedTextBoxMarksWhereInsertGoes) {
    std::u16string text = u"a      b";
    Variant params = Variant(u"x");
    run(text, params, [](QWidget& w) {
        auto* box = editBox(w);
        EXPECT_TRUE(box->caretMarkRect().isEmpty()) << "the focused box shows its own caret";
        child(w, "txtVorkomma")->setFocus();
        box->setSelStart(3);
        const int at3 = box->caretMarkRect().x();
        EXPECT_GE(markedShare(box, at3), 0.8) << "no mark at the caret";
        box->setSelStart(5);
        const int at5 = box->caretMarkRect().x();
        EXPECT_GT(at5, at3);
        EXPECT_GE(markedShare(box, at5), 0.8);
        EXPECT_EQ(markedShare(box, at3), 0) << "the mark stayed behind";
        // Insert goes where the mark is.
        krstest::clickItem(*child<ListView>(w, "lvwItems"), 1);
        click(child<CommandButton>(w, "cmdInsert"));
        EXPECT_EQ(box->Text(), u"a    @1d@  b");
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// Under a dark palette and a light one, the text of every field stays readable, whether the
// builder switched it on (window colour) or off (button face), and so does every text of the
// editor and of the dialogs it opens.
TEST_F(IndexEditorTest, FieldTextIsReadableUnderDarkAndLightPalettes) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(160, 160, 160));
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : {std::pair{"dark", dark}, std::pair{"light", light}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        std::u16string text = u"Level @1v5.2@";
        Variant params = Variant(u"Tank1.Level");
        run(text, params, [](QWidget& w) {
            auto* vorkomma = child<TextBox>(w, "txtVorkomma");
            auto* index = child<TextBox>(w, "txtIndex");
            vorkomma->setText(u"12");
            const auto contrast = [](QWidget* c) {
                return krstest::textContrast(c->grab().toImage());
            };
            EXPECT_GE(contrast(editBox(w)), 4.5);
            EXPECT_GE(contrast(vorkomma), 4.5) << "switched on";
            EXPECT_GE(contrast(child(w, "lvwItems")), 4.5);
            click(option(w, 6));
            index->setText(u"Motor");
            EXPECT_GE(contrast(index), 4.5) << "switched on";
            EXPECT_EQ(vorkomma->palette().color(QPalette::Base),
                      QApplication::palette().color(QPalette::Button));
            EXPECT_EQ(vorkomma->palette().color(QPalette::Disabled, QPalette::Text),
                      QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText))
                << "switched off: the text colour of the button face";
            expectReadable(w);
            // The dialogs it opens: the date/time editor (option 8) and the item picker.
            click(option(w, 8));
            whenModal("FEditDateTimeText", [](QWidget& dt) {
                QTest::keyClicks(child(dt, "txtDateTimeText"), "dd.mm.yyyy");
                expectReadable(dt);
                click(child<CommandButton>(dt, "cmdCancel"));
            });
            click(child<CommandButton>(w, "cmdBrowseIndex"));
            whenModal("FItemSelect", [](QWidget& picker) {
                expectReadable(picker);
                click(child<QAbstractButton>(picker, "cmdCancel"));
            });
            click(child<CommandButton>(w, "cmdAddItem"));
            click(child<CommandButton>(w, "cmdCancel"));
        });
    }
}

// The pictures of the buttons at their designed sizes, in the ink of the palette: as designed
// (black cross, dark grey binoculars) on a light button face, the button text colour on a dark
// one; the lenses of the binoculars stay blue under both.
TEST_F(IndexEditorTest, PicturesTakeTheInkOfThePalette) {
    const QPalette before = QApplication::palette();
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    const QColor lens(90, 150, 220);
    const auto argb = [](const QColor& color) { return color.name(QColor::HexArgb).toStdString(); };
    struct Case {
        const char* name;
        QPalette palette;
        QColor cross;
        QColor binoculars;
    };
    const Case cases[] = {
        {"light", QApplication::style()->standardPalette(), Qt::black, QColor(32, 32, 32)},
        {"dark", dark, QColor(240, 240, 240), QColor(240, 240, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        run([&](QWidget& w) {
            const auto picture = [&](const char* name) {
                auto* button = child<CommandButton>(w, name);
                return button->icon().pixmap(button->iconSize()).toImage();
            };
            const QImage cross = picture("cmdDeleteItem");
            ASSERT_EQ(cross.size(), QSize(16, 16));
            EXPECT_EQ(argb(cross.pixelColor(8, 8)), argb(c.cross)) << "the middle of the cross";
            EXPECT_EQ(argb(cross.pixelColor(4, 4)), argb(c.cross));
            EXPECT_EQ(cross.pixelColor(8, 1).alpha(), 0);
            for (const char* name : {"cmdAddItem", "cmdBrowseIndex"}) {
                SCOPED_TRACE(name);
                const QImage binoculars = picture(name);
                ASSERT_EQ(binoculars.size(), QSize(15, 13));
                EXPECT_EQ(argb(binoculars.pixelColor(7, 4)), argb(c.binoculars)) << "the bridge";
                EXPECT_EQ(argb(binoculars.pixelColor(3, 9)), argb(lens));
                EXPECT_EQ(argb(binoculars.pixelColor(11, 9)), argb(lens));
                EXPECT_EQ(binoculars.pixelColor(7, 11).alpha(), 0) << "between the barrels";
            }
            click(child<CommandButton>(w, "cmdCancel"));
        });
    }
    QApplication::setPalette(before);
}
