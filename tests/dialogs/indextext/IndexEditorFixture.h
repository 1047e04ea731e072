// The index text editor driven as a user would: the dialog runs modally, and steps scheduled on
// the event loop find it and its controls by name, type, click and close it. The fixture and the
// helpers shared by the editor's tests.
#pragma once

#include "dialogs/indextext/FEditIndextext.h"

#include "Accessibility.h"
#include "DialogDriver.h"
#include "ItemViews.h"
#include "ScopedRegistry.h"
#include "core/resources/MResources.h"
#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/Services.h"
#include "forms/Twips.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/IndexText.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace KRSCommonDialog;
using forms::CheckBox;
using forms::CommandButton;
using forms::Label;
using forms::ListView;
using forms::OptionButton;
using forms::TextBox;
using indextext::FEditIndextext;
using krstest::child;
using krstest::click;
using krstest::clickItem;
using krstest::whenModal;

class IndexEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        forms::ensureApplication();
        resources::InitResources();
    }

    // Opens the editor on `text` and `names`, runs `step` in it, returns ShowDialog's result.
    bool run(std::u16string& text, Variant& names, std::function<void(QWidget&)> step,
             FontPtr font = nullptr) {
        whenModal("FEditIndextext", std::move(step));
        int32_t lcid = 1031;
        int32_t authorization = 0;
        return m_form.ShowDialog(text, names, lcid, font, authorization);
    }
    bool run(std::function<void(QWidget&)> step) {
        std::u16string text;
        Variant names = Variant(u"x;y;z");
        return run(text, names, std::move(step));
    }

    krstest::ScopedRegistry m_registry{krstest::ScopedRegistry::lcidFile(1031)};
    FEditIndextext m_form;
};

inline TextBox* editBox(QWidget& w) {
    return child<TextBox>(w, "txtEditIndextext");
}

inline std::u16string previewOf(QWidget& w) {
    return child<Label>(w, "lblPreview")->Caption();
}

inline void select(TextBox* box, int start, int length) {
    box->setSelStart(start);
    box->setSelLength(length);
}

inline std::vector<std::u16string> names(ListView& list) {
    std::vector<std::u16string> out;
    for (int i = 1; i <= list.ItemCount(); ++i) {
        EXPECT_EQ(toUtf8(list.ItemText(i)), std::to_string(i));
        out.push_back(list.SubItem(i, 1));
    }
    return out;
}

// Clicks OK of the message box that the next step raises, keeping its text.
inline void answerMessage(std::u16string& message) {
    whenModal("MsgBox", [&message](QWidget& box) {
        message = forms::fromQString(static_cast<QMessageBox&>(box).text());
        click(static_cast<QMessageBox&>(box).buttons().front());
    });
}

inline OptionButton* option(QWidget& w, int index) {
    return child<OptionButton>(w, "optFormatString", index);
}

// Chooses `name` in the picker window `picker` that the next step opens (empty: Cancel).
inline void chooseInPicker(const char* picker, std::u16string name) {
    whenModal(picker, [name](QWidget& w) {
        if (name.empty()) {
            click(child<CommandButton>(w, "cmdCancel"));
            return;
        }
        krstest::doubleClickRow(*child<QTableView>(w, "lvwItems"), name);
    });
}
