// The editor's marks: the checker's findings underlined in the index text box and told by
// tooltip and accessible description, rechecked as the text and the parameter list change, and
// nothing of them in the text, its undo history, the caret or the selection.
#include "IndexEditorFixture.h"
#include "Pixels.h"

#include <KRSCommonDialog/IndexTextCheck.h>

#include <QHelpEvent>
#include <QImage>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <set>

namespace {

// The underlined, the wavy-underlined and the tinted ranges of the box's first line, as
// "start+length" (0-based).
struct LineMarks {
    std::vector<std::string> underlined;
    std::vector<std::string> tinted;
    std::vector<std::string> wavy;
};

LineMarks marksOf(TextBox& box) {
    const QTextBlock block = box.document()->firstBlock();
    std::vector<bool> underlined(static_cast<std::size_t>(block.length()));
    std::vector<bool> tinted(underlined.size());
    std::vector<bool> wavy(underlined.size());
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        for (int i = r.start; i < r.start + r.length; ++i) {
            underlined[static_cast<std::size_t>(i)] =
                r.format.underlineStyle() != QTextCharFormat::NoUnderline;
            wavy[static_cast<std::size_t>(i)] =
                r.format.underlineStyle() == QTextCharFormat::WaveUnderline;
            tinted[static_cast<std::size_t>(i)] = r.format.background().style() != Qt::NoBrush;
        }
    const auto runs = [](const std::vector<bool>& marked) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < marked.size();) {
            std::size_t j = i;
            while (j < marked.size() && marked[j] == marked[i])
                ++j;
            if (marked[i])
                out.push_back(std::to_string(i) + "+" + std::to_string(j - i));
            i = j;
        }
        return out;
    };
    return {runs(underlined), runs(tinted), runs(wavy)};
}

using Ranges = std::vector<std::string>;

// Rests the mouse on the character at the 0-based document position `at` and returns the
// tooltip shown.
std::u16string hover(TextBox& box, int at) {
    QTextCursor cursor(box.document());
    cursor.setPosition(at);
    const QRect caret = box.cursorRect(cursor);
    const QPoint point(caret.left() + 2, caret.center().y());
    QHelpEvent event(QEvent::ToolTip, point, box.viewport()->mapToGlobal(point));
    QToolTip::hideText();
    QApplication::sendEvent(box.viewport(), &event);
    return QToolTip::isVisible() ? forms::fromQString(QToolTip::text()) : std::u16string();
}

// What was painted of a mark under the characters [from, to) of the box's first line: the
// mark's pixels are those of a strong red or orange, which neither the text, the placeholders'
// tint nor the selection has.
struct PaintedMark {
    int height = 0;       // the most mark pixels in one column
    std::set<int> tops;   // the topmost mark pixel of each column that has one
    int emptyColumns = 0; // columns between the mark's first and last without a mark pixel
};

PaintedMark paintedMark(TextBox& box, int from, int to) {
    const QImage image = box.viewport()->grab().toImage();
    QTextCursor cursor(box.document());
    cursor.setPosition(from);
    const QRect start = box.cursorRect(cursor);
    cursor.setPosition(to);
    const QRect end = box.cursorRect(cursor);
    const auto isMark = [](QColor c) {
        const int hue = c.hsvHue();
        return c.hsvSaturation() > 100 && (hue <= 60 || hue >= 330);
    };
    PaintedMark mark;
    std::vector<bool> marked;
    for (int x = start.left(); x < end.left(); ++x) {
        int count = 0;
        for (int y = start.top(); y < std::min(image.height(), start.bottom() + start.height());
             ++y)
            if (isMark(image.pixelColor(x, y)) && count++ == 0)
                mark.tops.insert(y);
        mark.height = std::max(mark.height, count);
        marked.push_back(count > 0);
    }
    const auto first = std::find(marked.begin(), marked.end(), true);
    const auto last = std::find(marked.rbegin(), marked.rend(), true).base();
    if (first < last)
        mark.emptyColumns = static_cast<int>(std::count(first, last, false));
    return mark;
}

std::u16string description(TextBox& box) {
    return forms::fromQString(box.accessibleDescription());
}

} // namespace

TEST_F(IndexEditorTest, HoverOverAnOddAtShowsItsMessage) {
    std::u16string text = u"a@b";
    Variant params = Variant(u"x");
    std::u16string onAt, onLetter;
    run(text, params, [&](QWidget& w) {
        TextBox& box = *editBox(w);
        select(&box, 0, 0);
        onLetter = hover(box, 0);
        onAt = hover(box, 1);
        click(child<CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(onAt, u"Dieses \u201E@\u201C hat kein Gegenst\u00FCck und wird als Text angezeigt.");
    EXPECT_EQ(onLetter, u"");
}

TEST_F(IndexEditorTest, MarksAppearAndDisappearAsTheTextChanges) {
    run([&](QWidget& w) {
        TextBox& box = *editBox(w);
        // GIVEN an empty text: nothing marked
        EXPECT_EQ(marksOf(box).underlined, Ranges{});
        EXPECT_EQ(description(box), u"keine Hinweise");
        // WHEN a placeholder with an unknown letter is typed, its letter is underlined
        QTest::keyClicks(&box, "T @1k@");
        EXPECT_EQ(marksOf(box).underlined, Ranges{"4+1"});
        EXPECT_EQ(marksOf(box).tinted, Ranges{"2+4"});
        EXPECT_EQ(description(box), u"Vorschau: T . 1 Hinweis");
        // WHEN the closing "@" is deleted, the opening one is odd and nothing is tinted
        QTest::keyClick(&box, Qt::Key_Backspace);
        EXPECT_EQ(marksOf(box).underlined, Ranges{"2+1"});
        EXPECT_EQ(marksOf(box).tinted, Ranges{});
        // WHEN the letter is mended, the underline goes and the placeholder is tinted again
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, "v@");
        EXPECT_EQ(toUtf8(box.Text()), "T @1v@");
        EXPECT_EQ(marksOf(box).underlined, Ranges{});
        EXPECT_EQ(marksOf(box).tinted, Ranges{"2+4"});
        EXPECT_EQ(description(box), u"Vorschau: T 00000. keine Hinweise");
        // WHEN an odd "@" follows, only it is underlined; closing it makes an empty pair
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClicks(&box, " @");
        EXPECT_EQ(marksOf(box).underlined, Ranges{"7+1"});
        QTest::keyClicks(&box, "@");
        EXPECT_EQ(marksOf(box).underlined, Ranges{"7+2"});
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, AWidthOfZeroIsMarkedWithWhatItShows) {
    std::u16string text = u"@1v0@ @1v0.2@";
    Variant params = Variant(u"x");
    Ranges underlined;
    std::u16string onWidth, onFractionWidth;
    run(text, params, [&](QWidget& w) {
        TextBox& box = *editBox(w);
        underlined = marksOf(box).underlined;
        onWidth = hover(box, 3);
        onFractionWidth = hover(box, 9);
        click(child<CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(underlined, (Ranges{"3+1", "9+1"}));
    EXPECT_EQ(onWidth,
              u"Die Breite \u201E0\u201C zeigt keine Ziffern; der Platzhalter zeigt nichts an.");
    EXPECT_EQ(onFractionWidth, u"Die Breite \u201E0\u201C zeigt keine Ziffern vor dem Punkt; der "
                               u"Platzhalter zeigt nur \u201E.00\u201C.");
}

// Errors and warnings differ in shape, not only in colour: errors wavy, warnings dotted.
TEST_F(IndexEditorTest, ErrorsAreWavyAndWarningsDotted) {
    std::u16string text = u"a @1k@ b @";
    Variant params = Variant(u"x");
    LineMarks marks;
    run(text, params, [&](QWidget& w) {
        marks = marksOf(*editBox(w));
        click(child<CommandButton>(w, "cmdCancel"));
    });
    EXPECT_EQ(marks.underlined, (Ranges{"4+1", "9+1"}));
    EXPECT_EQ(marks.wavy, Ranges{"4+1"}) << "the unknown letter is an error, the odd @ a warning";
}

// F8 and Shift+F8 take the caret to the next and the previous finding, round at the ends, and
// show its message at the caret; the text and its undo history stay as they are.
TEST_F(IndexEditorTest, F8MovesToTheNextFindingAndShowsItsMessage) {
    std::u16string text = u"a @1k@ b @";
    Variant params = Variant(u"x");
    std::vector<std::string> steps;
    run(text, params, [&](QWidget& w) {
        TextBox& box = *editBox(w);
        select(&box, 0, 0);
        const auto step = [&](Qt::KeyboardModifiers modifiers) {
            QToolTip::hideText();
            QTest::keyClick(&box, Qt::Key_F8, modifiers);
            steps.push_back(std::to_string(box.SelStart()) + "," + std::to_string(box.SelLength()) +
                            " " +
                            (QToolTip::isVisible() ? toUtf8(forms::fromQString(QToolTip::text()))
                                                   : "(no tooltip)"));
        };
        step(Qt::NoModifier);
        step(Qt::NoModifier);
        step(Qt::NoModifier);
        step(Qt::ShiftModifier);
        EXPECT_EQ(toUtf8(box.Text()), "a @1k@ b @");
        EXPECT_FALSE(box.document()->isUndoAvailable());
        click(child<CommandButton>(w, "cmdCancel"));
    });
    const std::string odd =
        "Dieses \u201E@\u201C hat kein Gegenst\u00FCck und wird als Text angezeigt.";
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].substr(0, 4), "4,0 ") << steps[0];
    EXPECT_NE(steps[0].find("\u201Ek\u201C"), std::string::npos) << "the letter's message";
    EXPECT_EQ(steps[1], "9,0 " + odd);
    EXPECT_EQ(steps[2], steps[0]) << "round from the last finding to the first";
    EXPECT_EQ(steps[3], steps[1]) << "Shift+F8 goes back, round at the start";
}

TEST_F(IndexEditorTest, ItemNumbersAreCheckedAgainstTheParameterList) {
    std::u16string text = u"@2v@ @3d@";
    Variant params = Variant(u"x;y");
    run(text, params, [&](QWidget& w) {
        TextBox& box = *editBox(w);
        EXPECT_EQ(marksOf(box).underlined, Ranges{"6+1"});
        // Removing the second parameter makes "2" refer to nothing as well.
        auto& list = *child<ListView>(w, "lvwItems");
        krstest::clickItem(list, 2);
        click(child<CommandButton>(w, "cmdDeleteItem"));
        EXPECT_EQ(marksOf(box).underlined, (Ranges{"1+1", "6+1"}));
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

TEST_F(IndexEditorTest, NamesAreCheckedAgainstTheProject) {
    // The sample project has the index text "ValveState" and the group "Valves".
    std::u16string text = u"@iValveState@ @1gValves@ @iNoSuchText@";
    Variant params = Variant(u"x");
    run(text, params, [&](QWidget& w) {
        EXPECT_EQ(marksOf(*editBox(w)).underlined, Ranges{"27+10"});
        click(child<CommandButton>(w, "cmdCancel"));
    });
}

// When the project's names can't be read, the marks check all but the names, and the box's
// description says that the names are not checked and why, in the dialog language.
TEST_F(IndexEditorTest, ProjectNamesThatCantBeReadAreSaidNotToBeChecked) {
    struct Case {
        int lcid;
        std::u16string description;
        std::u16string afterTyping;
    };
    const Case cases[] = {
        {1031, u"Vorschau: NoSuchText. keine Hinweise. Namen nicht gepr\u00FCft: ",
         u". 1 Hinweis. Namen nicht gepr\u00FCft: "},
        {1033, u"Preview: NoSuchText. no findings. names not checked: ",
         u". 1 finding. names not checked: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        // The configured project database does not exist.
        krstest::ScopedRegistry registry(krstest::ScopedRegistry::lcidFile(c.lcid) +
                                         "\"ProjectDatabase\"=\"/nonexistent/project.db\"\r\n");
        resources::InitResources();
        std::u16string text = u"@iNoSuchText@";
        Variant params = Variant(u"x");
        run(text, params, [&](QWidget& w) {
            TextBox& box = *editBox(w);
            EXPECT_EQ(marksOf(box).underlined, Ranges{});
            const std::u16string said = description(box);
            EXPECT_TRUE(said.starts_with(c.description)) << toUtf8(said);
            EXPECT_NE(said.find(u"project.db"), std::u16string::npos) << toUtf8(said);
            // Every later check says so too.
            QTest::keyClick(&box, Qt::Key_End);
            QTest::keyClicks(&box, " @1k@");
            EXPECT_EQ(marksOf(box).underlined, Ranges{"16+1"});
            EXPECT_NE(description(box).find(c.afterTyping), std::u16string::npos)
                << toUtf8(description(box));
            click(child<CommandButton>(w, "cmdCancel"));
        });
    }
}

TEST_F(IndexEditorTest, MarksChangeNeitherTheTextNorItsEditing) {
    // GIVEN a plain text box beside the editor's, both with the same text
    std::u16string text = u"A @1k@ B @@ C";
    Variant params = Variant(u"x");
    std::vector<std::string> editor, plain;
    std::u16string shown;
    const auto trace = [](TextBox& box, std::vector<std::string>& into) {
        into.push_back(toUtf8(box.Text()) + " | " + std::to_string(box.SelStart()) + "," +
                       std::to_string(box.SelLength()) + " | undo " +
                       (box.document()->isUndoAvailable() ? "yes" : "no") + " modified " +
                       (box.document()->isModified() ? "yes" : "no"));
    };
    const bool ok = run(text, params, [&](QWidget& w) {
        TextBox& box = *editBox(w);
        TextBox reference(&w);
        reference.setMultiLine(true);
        reference.setMaxLength(255);
        reference.setFont(box.font());
        reference.setGeometry(box.geometry());
        reference.show();
        reference.setText(box.Text());
        // WHEN the same keys reach both: typing, deleting, moving with Home/End and selecting,
        // undo and redo
        const auto keys = [&](TextBox& b, std::vector<std::string>& into) {
            select(&b, 0, 0);
            QTest::keyClick(&b, Qt::Key_End);
            QTest::keyClicks(&b, " @2x@");
            trace(b, into);
            QTest::keyClick(&b, Qt::Key_Backspace);
            QTest::keyClick(&b, Qt::Key_Home);
            QTest::keyClick(&b, Qt::Key_Delete);
            trace(b, into);
            QTest::keyClick(&b, Qt::Key_End, Qt::ShiftModifier);
            trace(b, into);
            QTest::keyClick(&b, Qt::Key_Z, Qt::ControlModifier);
            trace(b, into);
            QTest::keyClick(&b, Qt::Key_Z, Qt::ControlModifier);
            trace(b, into);
            QTest::keyClick(&b, Qt::Key_Y, Qt::ControlModifier);
            trace(b, into);
        };
        keys(box, editor);
        keys(reference, plain);
        shown = box.Text();
        click(child<CommandButton>(w, "cmdOk"));
    });
    // THEN both went through the same states, and OK hands back the text as typed
    EXPECT_EQ(editor, plain);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, shown);
    EXPECT_EQ(editor.size(), 6u);
}

// The marks show at normal sizes: at least two pixels high, the error's going up and down, the
// warning's in dots on one line; under a light palette and a dark one.
TEST_F(IndexEditorTest, MarksArePaintedThickAndInTheirShapes) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    for (const auto& [name, palette] : {std::pair{"light", QPalette()}, std::pair{"dark", dark}}) {
        SCOPED_TRACE(name);
        const bool isDark = std::string_view(name) == "dark";
        const QPalette& used = palette;
        std::u16string text = u"a @1k@ b @";
        Variant params = Variant(u"x");
        PaintedMark error, warning;
        run(text, params, [&](QWidget& w) {
            TextBox& box = *editBox(w);
            if (isDark)
                box.setPalette(used);
            error = paintedMark(box, 4, 5);
            warning = paintedMark(box, 9, 10);
            click(child<CommandButton>(w, "cmdCancel"));
        });
        EXPECT_GE(error.height, 2);
        EXPECT_GE(warning.height, 2);
        EXPECT_GE(error.tops.size(), 2u) << "a wave";
        EXPECT_EQ(error.emptyColumns, 0);
        EXPECT_EQ(warning.tops.size(), 1u) << "dots on one line";
        EXPECT_GE(warning.emptyColumns, 1) << "dots, not a line";
    }
}
