// The index text editor: preview, caret keys, parameter names in and out, the ways out, the
// layout for the caller's font, help, tab order and accessible names.
#include "IndexEditorFixture.h"

#include "Failures.h"

#include <set>

// The tests here share one pattern: run shows the editor with text and params, the callback drives
// the live dialog and closes it, and values captured by reference are compared after run returns.
// In this one the preview is read before a key is sent, so it has to be filled from the arguments
// alone, and read again after typing.
TEST_F(IndexEditorTest, PreviewIsSetBeforeShowingAndFollowsTyping) {
    std::u16string text = u"Level @1v5.2@ m";
    Variant params = Variant(u"Tank1.Level;Tank1.Temp");
    std::u16string before;
    std::u16string typed;
    run(text, params, [&](QWidget& w) {
        before = previewOf(w);
        // The box opens with its whole text selected, so without End the typed characters would
        // replace the text instead of extending it.
        QTest::keyClick(editBox(w), Qt::Key_End);
        QTest::keyClicks(editBox(w), " @2r3@");
        typed = previewOf(w);
        auto& list = *child<ListView>(w, "lvwItems");
        EXPECT_EQ(names(list), (std::vector<std::u16string>{u"Tank1.Level", u"Tank1.Temp"}));
        click(child<CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(toUtf8(before), "Level 00000.00 m");
    // "@2r3@" pads its 0 with blanks to three places. Together with the typed space, that puts
    // three blanks between "m" and "0".
    EXPECT_EQ(toUtf8(typed), "Level 00000.00 m   0");
}

// A null parameter list and an empty text are valid input: the dialog opens normally and the
// preview shows nothing, not even a hint.
TEST_F(IndexEditorTest, EmptyTextLeavesThePreviewEmpty) {
    std::u16string text;
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        EXPECT_TRUE(previewOf(w).empty());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, LongPreviewWrapsInsideItsLabel) {
    std::u16string text;
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        auto* preview = child<Label>(w, "lblPreview");
        // Both sizes are copied before typing, so the later comparisons show whether the long
        // preview made the label or the dialog grow.
        const QRect label = preview->geometry();
        const QSize dialog = w.size();
        QTest::keyClicks(editBox(w), "@1v200@ and @1t120@ end");
        // The two placeholders expand to 200 and 120 characters, " and " adds 5 and " end" adds 4,
        // 329 in all. Only 23 characters are typed, so the box's limit of 255 does not come into
        // play and does not bound the preview either.
        EXPECT_EQ(previewOf(w).size(), 200u + 5 + 120 + 4);
        EXPECT_EQ(preview->geometry(), label);
        EXPECT_EQ(w.size(), dialog);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, WholeTextSelectedOnFirstShow) {
    std::u16string text = u"ab@1v@cd";
    Variant params = Variant::null();
    run(text, params, [](QWidget& w) {
        EXPECT_EQ(editBox(w)->SelStart(), 0);
        EXPECT_EQ(editBox(w)->SelLength(), 8);
        EXPECT_TRUE(editBox(w)->hasFocus());
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// In "ab@1v@cd" the placeholder covers positions 2 to 5. Right from 2 selects it whole (2,4), and
// a second Right puts the caret at 7, one character past its end at 6; Left from the selection
// goes to 1. From the middle (4) either arrow selects it, while from 3 or 5 the arrow towards the
// nearer "@" just steps over that sign. Neighbouring placeholders hand the selection straight to
// each other, and the single "@" in "a@b" is passed like a letter.
TEST_F(IndexEditorTest, ArrowKeysTreatAPlaceholderAsOneUnit) {
    struct Case {
        const char16_t* text;
        int start, length;
        Qt::Key key;
        int wantStart, wantLength;
    };
    const Case cases[] = {
        {u"ab@1v@cd", 2, 0, Qt::Key_Right, 2, 4}, {u"ab@1v@cd", 2, 4, Qt::Key_Right, 7, 0},
        {u"ab@1v@cd", 6, 0, Qt::Key_Left, 2, 4},  {u"ab@1v@cd", 2, 4, Qt::Key_Left, 1, 0},
        {u"ab@1v@cd", 3, 0, Qt::Key_Left, 2, 0},  {u"ab@1v@cd", 4, 0, Qt::Key_Left, 2, 4},
        {u"ab@1v@cd", 4, 0, Qt::Key_Right, 2, 4}, {u"ab@1v@cd", 5, 0, Qt::Key_Right, 6, 0},
        {u"ab@1v@cd", 0, 3, Qt::Key_Left, 0, 0},  {u"ab@1v@cd", 8, 0, Qt::Key_Right, 8, 0},
        {u"@1v@@2h@", 0, 4, Qt::Key_Right, 4, 4}, {u"@1v@@2h@", 4, 4, Qt::Key_Left, 0, 4},
        {u"a@b", 1, 0, Qt::Key_Right, 2, 0},
    };
    run([&](QWidget& w) {
        TextBox* box = editBox(w);
        for (const Case& c : cases) {
            SCOPED_TRACE(toUtf8(c.text) + " " + std::to_string(c.start) + "," +
                         std::to_string(c.length) + (c.key == Qt::Key_Left ? " Left" : " Right"));
            // The text and the selection are set anew for each case, so no case depends on where
            // the previous key left the caret.
            box->setText(c.text);
            select(box, c.start, c.length);
            QTest::keyClick(box, c.key);
            EXPECT_EQ(box->SelStart(), c.wantStart);
            EXPECT_EQ(box->SelLength(), c.wantLength);
        }
        // With a modifier the box moves as it always does.
        box->setText(u"ab@1v@cd");
        select(box, 2, 0);
        // Shift+Right extends by one character, to "@", although a plain Right from the same place
        // would select all four characters.
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(box->SelStart(), 2);
        EXPECT_EQ(box->SelLength(), 1);
        select(box, 6, 0);
        QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);
        // Only the empty selection is checked: Ctrl+Left from behind the placeholder must not
        // select it. Where the caret lands is left open.
        EXPECT_EQ(box->SelLength(), 0);
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// Right first selects the placeholder as a unit, so either key then removes its four characters at
// once. Without that selection, Delete at 2 would take only the "@" and leave a broken
// placeholder. The preview must follow the deletion too.
TEST_F(IndexEditorTest, DeleteAndBackspaceRemoveASelectedPlaceholder) {
    run([](QWidget& w) {
        TextBox* box = editBox(w);
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            box->setText(u"ab@1v@cd");
            select(box, 2, 0);
            QTest::keyClick(box, Qt::Key_Right);
            QTest::keyClick(box, key);
            EXPECT_EQ(toUtf8(box->Text()), "abcd");
            EXPECT_EQ(toUtf8(previewOf(w)), "abcd");
        }
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// Each parameter list is combined with each way of closing. Only OK may write to the caller's
// variables, and it then always hands back a string, even where null, an empty variant or a number
// came in.
TEST_F(IndexEditorTest, OkHandsBackTextAndNamesEveryOtherCloseLeavesThem) {
    enum class Close { Ok, Cancel, Escape, CloseBox };
    // Empty names count as rows: "A;;B" gives three and "A;" gives two, and the separators survive
    // the way back. The number 42 becomes one row named "42".
    const struct {
        Variant in;
        size_t rows;
        const char* out;
    } lists[] = {{Variant::null(), 0, ""},
                 {Variant(u"A;;B"), 3, "A;;B"},
                 {Variant(u"A;"), 2, "A;"},
                 {Variant(int32_t{42}), 1, "42"},
                 {Variant(), 0, ""}};
    for (const auto& list : lists) {
        for (Close how : {Close::Ok, Close::Cancel, Close::Escape, Close::CloseBox}) {
            SCOPED_TRACE(std::string(list.out) + " close " + std::to_string(int(how)));
            std::u16string text = u"T @1d@";
            Variant params = list.in;
            const bool ok = run(text, params, [&](QWidget& w) {
                EXPECT_EQ(child<ListView>(w, "lvwItems")->ItemCount(), int(list.rows));
                QTest::keyClick(editBox(w), Qt::Key_End);
                // The extra character makes the box differ from the caller's text, so a cancel
                // that wrote back by mistake would be noticed.
                QTest::keyClicks(editBox(w), "!");
                switch (how) {
                case Close::Ok:
                    click(child<CommandButton>(w, "cmdOk"));
                    break;
                case Close::Cancel:
                    click(child<CommandButton>(w, "cmdCancel"));
                    break;
                case Close::Escape:
                    QTest::keyClick(editBox(w), Qt::Key_Escape);
                    break;
                case Close::CloseBox:
                    w.close();
                    break;
                }
            });
            EXPECT_EQ(ok, how == Close::Ok);
            if (ok) {
                EXPECT_EQ(toUtf8(text), "T @1d@!");
                // asString is only meaningful for a string, so the type is asserted first; a
                // failure here ends the whole test, including the remaining combinations.
                ASSERT_TRUE(params.isString());
                EXPECT_EQ(toUtf8(params.asString()), list.out);
            } else {
                EXPECT_EQ(toUtf8(text), "T @1d@");
                EXPECT_EQ(params, list.in);
            }
        }
    }
}

// The cut to 255 characters happens in the box, not in the caller's variable. OK returns the
// shortened text, whereas Cancel must leave all 300 characters in place.
TEST_F(IndexEditorTest, TextsLongerThan255AreCutOnlyInTheDialog) {
    const std::u16string whole(300, u'a');
    for (bool ok : {true, false}) {
        std::u16string text = whole;
        Variant params = Variant::null();
        run(text, params, [ok](QWidget& w) {
            EXPECT_EQ(editBox(w)->Text().size(), 255u);
            // End drops the initial selection. If it stayed, the "b" would replace the selected
            // text and be accepted, and the limit would not be tested.
            QTest::keyClick(editBox(w), Qt::Key_End);
            QTest::keyClicks(editBox(w), "b"); // typing stops at the limit
            EXPECT_EQ(editBox(w)->Text().size(), 255u);
            click(child<CommandButton>(w, ok ? "cmdOk" : "cmdCancel"));
        });
        EXPECT_EQ(text, ok ? whole.substr(0, 255) : whole);
    }
}

// The names are rejected while the dialog is still being prepared: an array is a type mismatch,
// and 32767 separators, which stand for 32768 names, overflow. The caller's text and names must
// stay untouched.
TEST_F(IndexEditorTest, ParamNamesThatCannotBeReadFailBeforeTheDialogShows) {
    const struct {
        Variant names;
        HRESULT hresult;
    } cases[] = {
        {Variant(Variant::Array{Variant(u"A")}), hr::CTL_E_TYPEMISMATCH},
        {Variant(std::u16string(32767, u';')), hr::CTL_E_OVERFLOW},
    };
    for (const auto& c : cases) {
        std::u16string text = u"keep";
        Variant params = c.names;
        int32_t lcid = 0;
        int32_t authorization = 0;
        FontPtr font;
        // ShowDialog is called directly instead of through run, because no window is expected for
        // a callback to work on.
        const auto error =
            krstest::failureOf([&] { m_form.ShowDialog(text, params, lcid, font, authorization); });
        EXPECT_HRESULT(error.hresult(), c.hresult);
        EXPECT_EQ(toUtf8(text), "keep");
        EXPECT_EQ(params, c.names);
        // A failed call must not leave a loaded form behind.
        EXPECT_FALSE(m_form.isLoaded());
    }
}

TEST_F(IndexEditorTest, LargeCallerFontReLaysTheDialogWithNothingCut) {
    std::u16string text = u"Level @1v5.2@ m";
    Variant params = Variant(u"Tank1.Level;Tank1.Temp");
    const FontPtr font = StdFont::create(u"DejaVu Sans", 20);
    const FontPtr same = font;
    FontPtr passed = font;
    run(
        text, params,
        [](QWidget& w) {
            auto* box = editBox(w);
            auto* previewLabel = child<Label>(w, "lblPreviewLabel");
            auto* preview = child<Label>(w, "lblPreview");
            auto* format = child<forms::Frame>(w, "fraFormat");
            auto* parameter = child<forms::Frame>(w, "fraParameter");
            auto* outer = child<forms::Frame>(w, "fraEditIndextext");
            auto* ok = child<CommandButton>(w, "cmdOk");
            EXPECT_EQ(box->font().pointSizeF(), 20);
            EXPECT_EQ(preview->font().pointSizeF(), 20);
            const float h = forms::twipsY(box->minimumHeightPixels());
            // One pixel expressed in twips, 15 at 96 dpi, is the tolerance below: positions are
            // calculated in twips, but widgets sit on whole pixels.
            const float px = forms::twipsPerPixelY();
            // From here down each control is compared with the measured place of the one above it,
            // so rounding does not add up along the column and one pixel of tolerance is enough
            // for each step.
            EXPECT_NEAR(box->Height(), 2 * h - 60, px);
            EXPECT_NEAR(preview->Height(), box->Height(), px);
            EXPECT_NEAR(previewLabel->Top(), box->Top() + box->Height() + 60, px);
            EXPECT_NEAR(preview->Top(), previewLabel->Top() + previewLabel->Height() + 45, px);
            EXPECT_NEAR(format->Top(), preview->Top() + preview->Height() + 90, px);
            EXPECT_EQ(parameter->Top(), format->Top());
            EXPECT_NEAR(outer->Height(), format->Top() + format->Height() + 120, px);
            EXPECT_NEAR(ok->Top(), outer->Height() + 120, px);
            // The widget's own height is in pixels and has to be converted before it can be
            // compared with the controls' twips.
            EXPECT_NEAR(forms::twipsY(w.height()), ok->Top() + ok->Height() + 120, px);
            for (const char* name : {"cmdCancel", "cmdHelp"})
                EXPECT_EQ(child<CommandButton>(w, name)->Top(), ok->Top());
            // No control reaches out of its container.
            for (QWidget* c : w.findChildren<QWidget*>()) {
                // findChildren goes through all levels and also returns unnamed helper widgets.
                // Those and hidden controls are left out.
                if (c->objectName().isEmpty() || !c->isVisibleTo(&w) || !c->parentWidget())
                    continue;
                // A widget's geometry is given in its parent's coordinates, so it is compared with
                // the parent's rect, which starts at 0,0.
                EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
                    << c->objectName().toStdString();
            }
            click(child<CommandButton>(w, "cmdCancel"));
        },
        passed);
    // The caller's font variable must still hold the font that was passed in.
    EXPECT_EQ(passed, same);
}

TEST_F(IndexEditorTest, HelpTopics) {
    std::vector<int32_t> ids;
    // The handler replaces the real help display and writes into the local ids, so the previous
    // one has to be put back before this test returns.
    const auto previous = forms::setHelpHandler([&](const std::u16string& file, int32_t id) {
        EXPECT_EQ(toUtf8(file), "Indextextsystem.chm");
        ids.push_back(id);
    });
    run([&](QWidget& w) {
        auto* add = child<CommandButton>(w, "cmdAddItem");
        add->setFocus();
        QTest::keyClick(add, Qt::Key_F1);
        for (const char* name : {"cmdAddItem", "cmdDeleteItem", "cmdBrowseIndex"})
            EXPECT_EQ(forms::helpContextIdFor(child<CommandButton>(w, name)), 20055) << name;
        for (int index : {0, 2})
            EXPECT_EQ(forms::helpContextIdFor(child<CommandButton>(w, "cmdMove", index)), 20055);
        for (const char* name : {"lvwItems", "txtIndex", "lblPreview"})
            EXPECT_EQ(forms::helpContextIdFor(w.findChild<QWidget*>(name)), 10014) << name;
        click(child<CommandButton>(w, "cmdHelp"));
        // The zero timer runs Cancel only once control is back in the event loop, after this
        // callback has returned. With the dialog as its context, it is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, &w, [&w] { click(child<CommandButton>(w, "cmdCancel")); });
    });
    forms::setHelpHandler(previous);
    // Two entries only: F1 on the add button and the click on Help. The helpContextIdFor checks in
    // between look up ids without opening help.
    EXPECT_EQ(ids, (std::vector<int32_t>{20055, 10014}));
}

TEST_F(IndexEditorTest, TabOrderAndAccessKeysFollowTheDesign) {
    run([](QWidget& w) {
        std::vector<std::string> order;
        // The name is recorded before Tab is pressed, so the first entry is the initial focus.
        // There are eleven stops, and the twelfth entry shows the round closing at the text box.
        for (int i = 0; i < 12; ++i) {
            QWidget* focused = QApplication::focusWidget();
            // Members of a control array share one object name; their Index property tells them
            // apart, as in "optFormatString(0)".
            const QVariant index = focused->property("Index");
            order.push_back(focused->objectName().toStdString() +
                            (index.isValid() ? "(" + std::to_string(index.toInt()) + ")" : ""));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // Switched-off controls are skipped; the option buttons take one stop.
        EXPECT_EQ(order, (std::vector<std::string>{
                             "txtEditIndextext", "txtVorkomma", "txtNachkomma", "chkLeading0",
                             "cmdAddItem", "lvwItems", "optFormatString(0)", "cmdInsert", "cmdOk",
                             "cmdCancel", "cmdHelp", "txtEditIndextext"}));
        // The list's caption is last in the tab order and still names the list.
        EXPECT_EQ(child<Label>(w, "lblParamList")->buddy(), w.findChild<QWidget*>("lvwItems"));
        QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier); // "&Vorkommastellen"
        EXPECT_EQ(QApplication::focusWidget(), w.findChild<QWidget*>("txtVorkomma"));
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// Alt+M is the access key of "Ite&ms" and of "Datu&ms-/Zeitformat (variabel)", as the string
// table gives them: each press moves on to the other one, round again, choosing no option.
TEST_F(IndexEditorTest, ASharedAccessKeyMovesOnToTheNextControlWithIt) {
    std::vector<std::string> focused;
    bool optionChosen = false;
    run([&](QWidget& w) {
        // Four presses make two full rounds: the first two must reach both controls, the last two
        // must repeat them in the same order.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
            const QWidget* focus = QApplication::focusWidget();
            focused.push_back(focus ? krstest::detail::controlName(focus) : "(none)");
        }
        optionChosen = option(w, 9)->isChecked();
        click(child<CommandButton>(w, "cmdCancel"));
    });
    ASSERT_EQ(focused.size(), 4u);
    // Compared as a set, because either control may come first; only the alternation is fixed.
    EXPECT_EQ(std::set<std::string>(focused.begin(), focused.begin() + 2),
              (std::set<std::string>{"lvwItems", "optFormatString(9)"}))
        << focused[0] << " " << focused[1];
    EXPECT_EQ(focused[2], focused[0]) << "round again";
    EXPECT_EQ(focused[3], focused[1]);
    EXPECT_FALSE(optionChosen);
}

TEST_F(IndexEditorTest, EveryFocusableControlIsAnnouncedByName) {
    run([](QWidget& w) {
        // Comparing with an empty list, rather than checking a flag, makes a failure print the
        // controls that lack a name.
        EXPECT_EQ(krstest::unnamedFocusableControls(w), std::vector<std::string>{});
        click(child<CommandButton>(w, "cmdCancel"));
    });
}
