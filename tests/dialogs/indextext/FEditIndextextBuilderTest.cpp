// The index text editor's format builder: the option table, insertion at the caret, validation
// messages, the digit boxes and their up-downs, and browsing for an index text or a pattern.
#include "IndexEditorFixture.h"

// Checks the state right after loading, before any click: option 0 is chosen, so the integral
// digits are open while the index field and its browse button are closed and the field has the
// button-face colour.
TEST_F(IndexEditorTest, LoadSelectsOptionZeroWithItsInputs) {
    run([](QWidget& w) {
        EXPECT_TRUE(child<OptionButton>(w, "optFormatString", 0)->Value());
        EXPECT_TRUE(child<TextBox>(w, "txtVorkomma")->isEnabled());
        EXPECT_FALSE(child<TextBox>(w, "txtIndex")->isEnabled());
        EXPECT_EQ(child<TextBox>(w, "txtIndex")->BackColor(), forms::kButtonFace);
        EXPECT_FALSE(child<CommandButton>(w, "cmdBrowseIndex")->isEnabled());
        for (const char* name : {"cmdDeleteItem"})
            EXPECT_FALSE(child<CommandButton>(w, name)->isEnabled());
        auto* upper = w.findChild<forms::UpDown*>("updVorkomma");
        auto* lower = w.findChild<forms::UpDown*>("updNachkomma");
        ASSERT_TRUE(upper && lower);
        // Pixel positions are compared just at 15 twips per pixel, which is 96 dpi (1440 twips per
        // inch / 15). At another resolution the same layout gives other pixel numbers, so the
        // check is skipped there.
        if (forms::twipsPerPixelX() == 15 && forms::twipsPerPixelY() == 15) {
            EXPECT_EQ(upper->geometry(), QRect(129, 16, 19, 19));
            EXPECT_EQ(lower->geometry(), QRect(273, 16, 19, 19));
        }
        EXPECT_EQ(toUtf8(w.windowTitle().toStdU16String()), "Indextext bearbeiten");
        // Cancel closes the modal dialog from inside the callback, which lets run return.
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, OptionsSwitchTheBuilderInputs) {
    run([](QWidget& w) {
        auto* vorkomma = child<TextBox>(w, "txtVorkomma");
        auto* nachkomma = child<TextBox>(w, "txtNachkomma");
        auto* index = child<TextBox>(w, "txtIndex");
        auto* list = child<ListView>(w, "lvwItems");
        auto* browse = child<CommandButton>(w, "cmdBrowseIndex");
        auto* label = child<Label>(w, "lblIndex");
        const auto colour = [](bool on) {
            return on ? forms::kWindowBackground : forms::kButtonFace;
        };
        // One row per option clicked: the expected enabled state of the integral digits,
        // fractional digits, leading-zero box, item list and index field, then the caption and
        // tooltip of the index field. The order of the rows matters. Option 5 does not use the
        // index field and leaves its caption alone, so the last row expects the date/time caption
        // that option 8 set just before it. Moved to the front, that row would have to expect
        // "Inde&xtext".
        const struct {
            int k;
            bool vor, nach, lead, items, idx;
            const char* caption;
            const char* tip;
        } rows[] = {
            {1, true, true, true, true, false, "Inde&xtext", "Indextext suchen"},
            {3, true, false, true, true, false, "Inde&xtext", "Indextext suchen"},
            {7, false, false, false, true, true, "Inde&xgruppe", "Indexgruppe suchen"},
            {6, false, false, false, false, true, "Inde&xtext", "Indextext suchen"},
            {9, false, false, false, true, true, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
            {8, false, false, false, false, true, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
            {5, true, false, true, true, false, "Dat&ums-/Zeitformat (System)",
             "Datums-/Zeitformat auswählen"},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.k);
            // Planted so that the check for an empty index field below proves that switching the
            // option cleared it. Each row must therefore choose another option than the one before
            // it.
            index->setText(u"left over");
            click(option(w, r.k));
            ASSERT_TRUE(option(w, r.k)->Value());
            EXPECT_EQ(vorkomma->isEnabled(), r.vor);
            EXPECT_EQ(vorkomma->BackColor(), colour(r.vor));
            EXPECT_EQ(nachkomma->isEnabled(), r.nach);
            EXPECT_EQ(nachkomma->BackColor(), colour(r.nach));
            EXPECT_EQ(child<CheckBox>(w, "chkLeading0")->isEnabled(), r.lead);
            // The list and the button that adds items follow the same flag, since an option that
            // takes no item number needs neither.
            EXPECT_EQ(list->isEnabled(), r.items);
            EXPECT_EQ(list->BackColor(), colour(r.items));
            EXPECT_EQ(child<CommandButton>(w, "cmdAddItem")->isEnabled(), r.items);
            EXPECT_EQ(index->isEnabled(), r.idx);
            EXPECT_EQ(index->BackColor(), colour(r.idx));
            EXPECT_EQ(browse->isEnabled(), r.idx);
            EXPECT_TRUE(index->Text().empty());
            EXPECT_EQ(toUtf8(label->Caption()), r.caption);
            EXPECT_EQ(toUtf8(browse->ToolTipText()), r.tip);
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, InsertBuildsEveryKindOfPlaceholder) {
    // Each case gives the option, the item row and the inputs, with the placeholder they must
    // build: "@", the item number if the option takes one, a letter for the kind, the digits or
    // index text, "@". Option 0 with row 3, "4", "2" and leading zeros gives "@3v4.2@". Inputs the
    // option does not use are left out: option 2 gets "5" as fractional digits and still gives
    // "@1h8@". Digit text is copied as it stands, as "0x" in "@3o0x@" shows.
    const struct {
        int k;
        int row; // 0: none selected
        const char16_t *vorkomma, *nachkomma;
        int leading;
        const char16_t* index;
        const char* expected;
    } cases[] = {
        {0, 3, u"4", u"2", 1, u"", "@3v4.2@"},     {1, 1, u"", u"3", 0, u"", "@1r.3@"},
        {2, 1, u"8", u"5", 1, u"", "@1h8@"},       {5, 2, u"", u"", 0, u"", "@2s@"},
        {6, 2, u"", u"", 0, u"Motor", "@iMotor@"}, {7, 2, u"", u"", 0, u"States", "@2gStates@"},
        {8, 0, u"", u"", 0, u"hh:nn", "@ahh:nn@"}, {9, 1, u"", u"", 0, u"hh:nn", "@1ahh:nn@"},
        {4, 1, u"", u"", 1, u"", "@1b@"},          {3, 3, u"0x", u"", 0, u"", "@3o0x@"},
    };
    run([&](QWidget& w) {
        auto* box = editBox(w);
        auto* list = child<ListView>(w, "lvwItems");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            box->setText(u"");
            // The option comes first because switching it empties txtIndex; an index text set
            // earlier would be lost.
            click(option(w, c.k));
            child<TextBox>(w, "txtVorkomma")->setText(c.vorkomma);
            child<TextBox>(w, "txtNachkomma")->setText(c.nachkomma);
            child<CheckBox>(w, "chkLeading0")->setValue(c.leading);
            child<TextBox>(w, "txtIndex")->setText(c.index);
            // Row 0 clicks nothing, so an item may still be selected from an earlier case. Option
            // 8 must leave its number out all the same and give "@ahh:nn@".
            if (c.row)
                clickItem(*list, c.row);
            click(child<CommandButton>(w, "cmdInsert"));
            EXPECT_EQ(toUtf8(box->Text()), c.expected);
            // The box was empty, so the caret behind the new placeholder is also the end of the
            // text.
            EXPECT_EQ(box->SelStart(), int(box->Text().size()));
            // Without integral digits the preview uses five places, and this kind fills them with
            // blanks: "    0" followed by ".000".
            if (std::string(c.expected) == "@1r.3@") {
                EXPECT_EQ(toUtf8(previewOf(w)), "    0.000");
            }
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, InsertStandsAtTheCaretAndKeepsTheSelection) {
    // The placeholder is the four characters "@1d@", so the caret must end at start + 4. In the
    // last case "abc" is selected inside "xabcx": the placeholder goes in front of the selection
    // instead of replacing it, and the caret lands at 1 + 4 = 5.
    const struct {
        const char16_t* text;
        int start, length;
        const char* expected;
        int caret;
    } cases[] = {
        {u"abc", 0, 0, "@1d@abc", 4},
        {u"abc", 3, 0, "abc@1d@", 7},
        {u"xabcx", 1, 3, "x@1d@abcx", 5},
    };
    run([&](QWidget& w) {
        auto* box = editBox(w);
        // One click serves all cases, because the selected item survives each insertion.
        clickItem(*child<ListView>(w, "lvwItems"), 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            box->setText(c.text);
            select(box, c.start, c.length);
            click(child<CommandButton>(w, "cmdInsert"));
            EXPECT_EQ(toUtf8(box->Text()), c.expected);
            EXPECT_EQ(box->SelStart(), c.caret);
            EXPECT_EQ(box->SelLength(), 0);
            // The label must already show the preview of the new text, computed here independently
            // from the box's content.
            EXPECT_EQ(toUtf8(previewOf(w)), toUtf8(Preview(box->Text())));
        }
        // The box keeps its first 255 characters.
        box->setText(std::u16string(253, u'a'));
        select(box, 253, 0);
        click(child<CommandButton>(w, "cmdInsert"));
        // 253 characters plus the four of "@1d@" would make 257, so the last two are cut and "@1"
        // remains. The caret stops at the new end, 255, and not at 257.
        EXPECT_EQ(toUtf8(box->Text().substr(250)), "aaa@1");
        EXPECT_EQ(box->SelStart(), 255);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, MissingInputsAreNamedAndFocused) {
    struct Case {
        int k;
        bool row;
        const char* german;
        const char* english;
        const char* focus;
    };
    // `row` tells whether an item is selected before Insert. Option 9 needs both an item and an
    // index text: with both missing the item is reported first, and the index field's turn comes
    // once an item is selected. Options 6 and 8 take no item, so they ask for the index text at
    // once.
    const Case cases[] = {
        {0, false, "Es ist kein Item zum Einfügen ausgewählt!",
         "There is no Item selected for insertion!", "lvwItems"},
        {8, false, "Es ist kein Indextext zum Einfügen angegeben!",
         "There is no Index Text given for insertion!", "txtIndex"},
        {6, true, "Es ist kein Indextext zum Einfügen angegeben!",
         "There is no Index Text given for insertion!", "txtIndex"},
        {9, false, "Es ist kein Item zum Einfügen ausgewählt!",
         "There is no Item selected for insertion!", "lvwItems"},
        {9, true, "Es ist keinw Indexgruppe zum Einfügen angegeben!",
         "There is no Index Group given for insertion!", "txtIndex"},
    };
    // 1031 is German and 1033 English. The resources are loaded again after the registry is set,
    // since the messages have to come from the language of this round.
    for (int lcid : {1031, 1033}) {
        krstest::ScopedRegistry language(krstest::ScopedRegistry::lcidFile(lcid));
        resources::InitResources();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(lcid) + " option " + std::to_string(c.k));
            std::u16string message;
            FEditIndextext form;
            // Registered before ShowDialog, which blocks until the dialog closes; the callback
            // runs while it is open.
            whenModal("FEditIndextext", [&](QWidget& w) {
                auto* box = editBox(w);
                click(option(w, c.k));
                if (c.row)
                    clickItem(*child<ListView>(w, "lvwItems"), 2);
                // The focus starts in the text box, so finding it on the control named by the case
                // shows that the failed Insert moved it there.
                box->setFocus();
                select(box, 1, 2);
                // Has to be prepared before the click, which does not return until the message box
                // is answered. The text is kept in `message`, declared outside the callback, and
                // compared after the dialog has closed.
                answerMessage(message);
                click(child<CommandButton>(w, "cmdInsert"));
                EXPECT_EQ(QApplication::focusWidget(), w.findChild<QWidget*>(c.focus));
                // Nothing inserted; the selection collapses to its start.
                EXPECT_EQ(toUtf8(box->Text()), "abc");
                EXPECT_EQ(box->SelStart(), 1);
                EXPECT_EQ(box->SelLength(), 0);
                click(child<CommandButton>(w, "cmdCancel"));
            });
            std::u16string text = u"abc";
            Variant params = Variant(u"x;y");
            int32_t lcidArg = lcid;
            int32_t authorization = 0;
            FontPtr font;
            form.ShowDialog(text, params, lcidArg, font, authorization);
            EXPECT_EQ(toUtf8(message), lcid == 1031 ? c.german : c.english);
        }
    }
}

TEST_F(IndexEditorTest, DigitBoxesDropALoneZeroAndTheirUpDownsWriteWhileDisabled) {
    run([](QWidget& w) {
        auto* vorkomma = child<TextBox>(w, "txtVorkomma");
        auto* nachkomma = child<TextBox>(w, "txtNachkomma");
        QTest::keyClicks(vorkomma, "0");
        EXPECT_TRUE(vorkomma->Text().empty());
        // Set in one step, the text is never a lone "0" and stays. Typed key by key, the first "0"
        // would already be dropped.
        vorkomma->setText(u"00");
        EXPECT_EQ(toUtf8(vorkomma->Text()), "00");
        vorkomma->setText(u"");
        QTest::keyClicks(vorkomma, "12");
        EXPECT_EQ(toUtf8(vorkomma->Text()), "12");

        click(option(w, 2)); // switches the fractional digits off
        ASSERT_FALSE(nachkomma->isEnabled());
        auto* updown = w.findChild<forms::UpDown*>("updNachkomma");
        ASSERT_TRUE(updown);
        auto* up = updown->findChild<QAbstractButton*>("up");
        auto* down = updown->findChild<QAbstractButton*>("down");
        // The up-down still writes into its box although the box is disabled: two steps up give
        // "2", and two steps down pass "1" and reach 0, which the box drops like a typed lone
        // zero.
        click(up);
        click(up);
        EXPECT_EQ(toUtf8(nachkomma->Text()), "2");
        click(down);
        click(down);
        EXPECT_TRUE(nachkomma->Text().empty()); // stepping down to 0 empties the box
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, BrowseAsksTheIndexTextPickerForTextsOrGroups) {
    // Records the start text and type of each picker call. `answer` is captured by reference, so
    // the callback below sets what the next call returns.
    std::vector<std::pair<std::u16string, int32_t>> calls;
    std::u16string answer;
    m_form.setIndextextPicker([&](std::u16string init, int32_t type) {
        calls.emplace_back(init, type);
        return answer;
    });
    run([&](QWidget& w) {
        auto* index = child<TextBox>(w, "txtIndex");
        auto* browse = child<CommandButton>(w, "cmdBrowseIndex");
        click(option(w, 7));
        index->setText(u"Sta");
        answer = u"States";
        click(browse);
        EXPECT_EQ(toUtf8(index->Text()), "States");
        // An empty answer stands for a cancelled picker and must leave the field as it was.
        answer = u"";
        click(browse); // cancelled
        EXPECT_EQ(toUtf8(index->Text()), "States");
        click(option(w, 6));
        answer = u"Motor";
        click(browse);
        EXPECT_EQ(toUtf8(index->Text()), "Motor");
        click(child<CommandButton>(w, "cmdCancel"));
    });
    // Must hold before the entries are read, as a missing call would make the indexing below run
    // past the end.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(toUtf8(calls[0].first), "Sta");
    // Option 7, the groups, asks with type 16; option 6, the texts, with 256.
    EXPECT_EQ(calls[0].second, 16);
    EXPECT_EQ(toUtf8(calls[1].first), "States");
    // The third call starts empty because the change from option 7 to 6 cleared "States".
    EXPECT_EQ(calls[2].first, u"");
    EXPECT_EQ(calls[2].second, 256);
}

TEST_F(IndexEditorTest, BrowseOpensTheDateTimeEditorOnTheField) {
    std::u16string text = u"abc";
    Variant params = Variant(u"x");
    run(text, params, [](QWidget& w) {
        auto* index = child<TextBox>(w, "txtIndex");
        auto* box = editBox(w);
        click(option(w, 8));
        index->setText(u"hh:nn");
        box->setSelStart(1);
        // The order counts: OK first turns "hh:nn" into "hh:nn:ss", then the second round must
        // open on that result. There another ":ss" is typed, but Cancel discards it and the field
        // keeps "hh:nn:ss".
        for (bool ok : {true, false}) {
            std::u16string seen;
            whenModal("FEditDateTimeText", [&](QWidget& dt) {
                auto* pattern = child<TextBox>(dt, "txtDateTimeText");
                seen = pattern->Text();
                // Moves to the end first so that the typed characters are appended and do not
                // replace a selection.
                QTest::keyClick(pattern, Qt::Key_End);
                QTest::keyClicks(pattern, ":ss");
                click(child<CommandButton>(dt, ok ? "cmdOk" : "cmdCancel"));
            });
            click(child<CommandButton>(w, "cmdBrowseIndex"));
            EXPECT_EQ(toUtf8(seen), ok ? "hh:nn" : "hh:nn:ss");
            EXPECT_EQ(toUtf8(index->Text()), "hh:nn:ss");
            // The editor is active again: the selection runs from the caret to the end.
            EXPECT_EQ(QApplication::activeWindow(), &w);
            EXPECT_EQ(box->SelStart(), 1);
            // The caret was put at 1 in the three characters "abc", so the selection to the end is
            // 3 - 1 = 2 long, after Cancel as well as after OK.
            EXPECT_EQ(box->SelLength(), 2);
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}
