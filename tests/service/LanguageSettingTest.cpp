// The language setting as the registry file stores it: "LCID"="1033" (a string) gives every
// dialog the texts that dword:00000409 gives, the hosted selection controls included.
#include "DialogDriver.h"
#include "ScopedRegistry.h"
#include "TestMoments.h"

#include "core/datetime/Clock.h"
#include "forms/Application.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/DateTimeFormat.h>
#include <KRSCommonDialog/Global.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace KRSCommonDialog;

namespace {

constexpr char kFileHead[] = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n";

// Every text a dialog shows, keyed by where it shows: the title, each button's, label's and
// frame's caption, tooltips, accessible names, and the column headers and cells of its lists.
using Texts = std::map<std::string, std::string>;

std::string placeOf(const QWidget& widget, const QWidget& window) {
    std::string place;
    for (const QObject* o = &widget; o && o != &window; o = o->parent()) {
        const QString name = o->objectName().isEmpty()
                                 ? QString::fromLatin1(o->metaObject()->className())
                                 : o->objectName();
        const int position = o->parent() ? o->parent()->children().indexOf(o) : 0;
        place = name.toStdString() + "#" + std::to_string(position) + "/" + place;
    }
    return place;
}

Texts textsOf(QWidget& window) {
    Texts texts{{"title", window.windowTitle().toStdString()}};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const std::string place = placeOf(*w, window);
        auto put = [&](const char* what, const QString& text) {
            if (!text.isEmpty())
                texts[place + what] = text.toStdString();
        };
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            put("text", button->text());
        if (auto* label = qobject_cast<QLabel*>(w))
            put("text", label->text());
        if (auto* frame = qobject_cast<QGroupBox*>(w))
            put("title", frame->title());
        put("tooltip", w->toolTip());
        put("accessible name", w->accessibleName());
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel& model = *view->model();
            for (int column = 0; column < model.columnCount(); ++column) {
                const std::string at = "column " + std::to_string(column);
                put(at.c_str(), model.headerData(column, Qt::Horizontal).toString());
                for (int row = 0; row < std::min(model.rowCount(), 50); ++row)
                    put((at + " row " + std::to_string(row)).c_str(),
                        model.data(model.index(row, column)).toString());
            }
        }
    }
    return texts;
}

// Opens one dialog through Global and collects its texts once it shows, then closes it (the
// close box counts as Cancel).
Texts textsOfDialog(const char* form, const std::function<void(Global&)>& open) {
    forms::ensureApplication();
    Texts texts;
    krstest::whenModal(form, [&](QWidget& w) {
        texts = textsOf(w);
        w.close();
    });
    Global global; // reads the language setting
    open(global);
    return texts;
}

struct Dialog {
    const char* form;
    const char* englishTitle;
    std::function<void(Global&)> open;
};

const Dialog kDialogs[] = {
    {"FEditIndextext", "Edit Index Text",
     [](Global& g) {
         std::u16string text = u"Level @1v5.2@ m, @adddd d. mmmm@";
         Variant names(u"Tank1.Level;Tank1.Temperature");
         FontPtr font;
         g.EditIndextext(text, names, 1033, font, 0);
     }},
    // Its captions are fixed in its design, in German: the same in both languages.
    {"FEditFarEast", "Indextext bearbeiten",
     [](Global& g) {
         std::u16string text = u"温度 @1v3@";
         Variant names;
         FontPtr font;
         g.EditIndextext(text, names, 1041, font, 0);
     }},
    {"FEditDateTimeText", "Edit date/time formatting",
     [](Global& g) {
         std::u16string text = u"dddd, d. mmmm yyyy hh:nn";
         g.EditDateTimeText(text, 0);
     }},
    {"FItemSelect", "Select Korvana Item",
     [](Global& g) {
         std::u16string name = u"Tank1.Level";
         EItemType type = EItemType::itAll;
         g.SelectItem(name, type);
     }},
    {"FIndextextSelect", "Select Korvana Index Group",
     [](Global& g) {
         std::u16string name;
         EIndexTextType type = EIndexTextType::ittGroup;
         g.SelectIndextext(name, type);
     }},
    {"FMultiSelectItems", "Select Korvana Items",
     [](Global& g) {
         Variant initial(u"Tank1.Level;Tank2.Level");
         Variant chosen;
         g.MultiSelectItem(initial, chosen);
     }},
};

class LanguageSetting : public ::testing::Test {
protected:
    // The previews show a fixed moment, so that the texts of two openings compare.
    void SetUp() override {
        m_previousClock = datetime::setClockForTesting([] { return krstest::kSunday; });
    }
    void TearDown() override { datetime::setClockForTesting(m_previousClock); }

    datetime::Clock m_previousClock;
};

TEST_F(LanguageSetting, StoredAsAStringEveryDialogIsEnglish) {
    for (const Dialog& dialog : kDialogs) {
        SCOPED_TRACE(dialog.form);
        const auto openWith = [&](const char* value) {
            const krstest::ScopedRegistry registry(std::string(kFileHead) + "\"LCID\"=" + value +
                                                   "\r\n");
            return textsOfDialog(dialog.form, dialog.open);
        };
        const Texts german = openWith("dword:00000407");
        const Texts english = openWith("dword:00000409");
        const Texts fromString = openWith("\"1033\"");
        ASSERT_FALSE(english.empty());
        EXPECT_EQ(english.at("title"), dialog.englishTitle);
        // Text by text, so that a failure names the control that stayed German.
        for (const auto& [place, text] : english) {
            const auto found = fromString.find(place);
            ASSERT_NE(found, fromString.end()) << place;
            EXPECT_EQ(found->second, text)
                << place << " (German: " << (german.count(place) ? german.at(place) : "none")
                << ")";
        }
        EXPECT_EQ(fromString.size(), english.size());
        if (std::string(dialog.form) != "FEditFarEast") {
            EXPECT_NE(english, german) << "the dialog shows no text that depends on the language";
        }
    }
}

} // namespace
