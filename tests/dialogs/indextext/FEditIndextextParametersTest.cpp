// The index text editor's parameter list: the buttons by the selected row, moving and removing,
// and Add through the item picker.
#include "IndexEditorFixture.h"

// Drives the modal index text editor through its parameter list and compares what the user sees
// with what the caller gets back. Each test hands run a step that is queued before ShowDialog
// blocks, so the step works on live controls and has to close the dialog itself. Checks inside the
// step read the list and buttons, and checks after run read the text and names written back.
// Answers for a picker have to be ready before the click that opens it.
TEST_F(IndexEditorTest, ParameterListButtonsFollowTheSelectedRow) {
    std::u16string text = u"@2d@ @3d@";
    Variant params = Variant(u"x;y;z");
    const bool ok = run(text, params, [](QWidget& w) {
        auto& list = *child<ListView>(w, "lvwItems");
        auto* remove = child<CommandButton>(w, "cmdDeleteItem");
        // Both move buttons share one name: index 0 moves the selected row up, index 2 moves it
        // down.
        auto* up = child<CommandButton>(w, "cmdMove", 0);
        auto* down = child<CommandButton>(w, "cmdMove", 2);
        // Reads the buttons afresh at each call, in the order remove, up, down.
        const auto states = [&] {
            return std::vector<bool>{remove->isEnabled(), up->isEnabled(), down->isEnabled()};
        };
        using S = std::vector<bool>;
        // No row is selected on opening, so there is nothing to remove or move.
        EXPECT_EQ(states(), (S{false, false, false}));
        clickItem(list, 1);
        EXPECT_EQ(states(), (S{true, false, true}));
        clickItem(list, 3);
        EXPECT_EQ(states(), (S{true, true, false}));
        // Row 3 swaps with row 2 and the selection goes with it, so z is now a middle row and can
        // move both ways.
        click(up);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"z", u"y"}));
        EXPECT_EQ(list.SelectedIndex(), 2);
        EXPECT_EQ(states(), (S{true, true, true}));
        click(down);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"y", u"z"}));
        EXPECT_EQ(list.SelectedIndex(), 3);
        EXPECT_EQ(states(), (S{true, true, false}));
        clickItem(list, 2);
        // Removing y clears the selection, so all three buttons go off although two rows remain.
        click(remove);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"x", u"z"}));
        EXPECT_EQ(states(), (S{false, false, false}));
        // The switched-off list keeps its buttons working.
        clickItem(list, 2);
        click(option(w, 6));
        EXPECT_FALSE(list.isEnabled());
        EXPECT_TRUE(up->isEnabled());
        click(up);
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"z", u"x"}));
        EXPECT_EQ(toUtf8(editBox(w)->Text()), "@2d@ @3d@");
        click(child<CommandButton>(w, "cmdOk"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(toUtf8(text), "@2d@ @3d@");
    EXPECT_EQ(toUtf8(params.toString()), "z;x");
}

TEST_F(IndexEditorTest, AddAppendsWhatTheItemPickerReturns) {
    std::vector<std::pair<std::u16string, int32_t>> calls;
    // One answer per click on Add, used from the front; a fourth click would call front() on an
    // empty vector.
    std::vector<std::u16string> answers{u"Tank2.Level", u"x", u""};
    m_form.setItemPicker([&](std::u16string init, int32_t type) {
        calls.emplace_back(init, type);
        std::u16string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    std::u16string text;
    Variant params = Variant(u"x;y;z");
    run(text, params, [](QWidget& w) {
        auto& list = *child<ListView>(w, "lvwItems");
        clickItem(list, 1);
        for (int i = 0; i < 3; ++i)
            click(child<CommandButton>(w, "cmdAddItem"));
        EXPECT_EQ(names(list),
                  (std::vector<std::u16string>{u"x", u"y", u"z", u"Tank2.Level", u"x"}));
        // Appending leaves the selection on row 1, so moving up stays off.
        EXPECT_EQ(list.SelectedIndex(), 1);
        EXPECT_FALSE(child<CommandButton>(w, "cmdMove", 0)->isEnabled());
        click(child<CommandButton>(w, "cmdOk"));
    });
    // The call that adds no row is counted too: three calls, but only two new rows.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& [init, type] : calls) {
        EXPECT_TRUE(init.empty());
        EXPECT_EQ(type, 256);
    }
    EXPECT_EQ(toUtf8(params.toString()), "x;y;z;Tank2.Level;x");
}

TEST_F(IndexEditorTest, AddThroughTheItemPickerAppendsEvenADuplicateAndNothingOnCancel) {
    std::u16string text = u"@4v@";
    Variant params = Variant(u"x;y;z");
    EXPECT_TRUE(run(text, params, [](QWidget& w) {
        auto* add = child<CommandButton>(w, "cmdAddItem");
        for (const char16_t* chosen : {u"Tank1.Level", u"Tank1.Level", u""}) {
            // Queued before the click, because the click returns only once the picker has closed.
            chooseInPicker("FItemSelect", chosen);
            click(add);
        }
        click(child<CommandButton>(w, "cmdOk"));
    }));
    EXPECT_EQ(params, Variant(u"x;y;z;Tank1.Level;Tank1.Level"));
    EXPECT_EQ(text, u"@4v@");
}

TEST_F(IndexEditorTest, BrowseForAnIndexGroupOpensTheGroupPicker) {
    run([](QWidget& w) {
        click(option(w, 7));
        QString caption;
        // Nested modal step: caption is read while the picker exists and checked after it has
        // gone.
        whenModal("FIndextextSelect", [&caption](QWidget& picker) {
            caption = picker.windowTitle();
            krstest::doubleClickRow(*child<QTableView>(picker, "lvwIndextexts"), u"Valves");
        });
        click(child<CommandButton>(w, "cmdBrowseIndex"));
        EXPECT_EQ(toUtf8(child<TextBox>(w, "txtIndex")->Text()), "Valves");
        EXPECT_FALSE(caption.isEmpty());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}
