#include "dialogs/indextext/FEditIndextext.h"

#include "core/automation/DispatchHelpers.h"
#include "core/indextext/EditorRules.h"
#include "core/resources/MResources.h"
#include "dialogs/datetime/FEditDateTimeText.h"
#include "dialogs/indextext/PlaceholderMarks.h"
#include "dialogs/select/FIndextextSelect.h"
#include "dialogs/select/FItemSelect.h"
#include "forms/Services.h"
#include "forms/Twips.h"

#include <KRSCommonDialog/IndexText.h>
#include <KRSCommonDialog/SelectionTypes.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>

// Outside any namespace, as Qt's resource initialisation requires; the pictures live in a
// static library, so nothing would otherwise keep them linked in.
static void initPictures() {
    Q_INIT_RESOURCE(indextext_pictures);
}

namespace KRSCommonDialog::indextext {

using resources::GetResString;

namespace {

constexpr int kHelpContext = 10014;
constexpr int kSmallButtonHelpContext = 20055;
constexpr int kMaxTextLength = 255;
// The key codes of the left and right arrow keys, as txtEditIndextext_KeyDown() receives them.
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;

// Widths in twips, indexed by option number like the tab indexes below; both tables need one entry
// per option.
constexpr float kOptionWidths[kFormatOptionCount] = {1275, 1275, 1275, 1275, 1275,
                                                     1275, 1905, 1905, 2445, 2445};
// The last two jump to 33 and 34 because 28 to 32 are taken by Insert, OK, Cancel, Help and the
// list's caption.
constexpr int kOptionTabIndexes[kFormatOptionCount] = {20, 21, 22, 23, 24, 25, 26, 27, 33, 34};

// A fresh picker form for each call, as the editor's buttons open them.
std::u16string showItemPicker(std::u16string InitItem, int32_t ItemType) {
    select::FItemSelect picker;
    return picker.ShowDialog(std::u16string_view(InitItem), ItemType);
}
std::u16string showIndextextPicker(std::u16string InitText, int32_t IndextextType) {
    select::FIndextextSelect picker;
    return picker.ShowDialog(std::u16string_view(InitText), IndextextType);
}

// The colour the pictures are drawn in: black, as designed, on a light button face; the
// button text colour on a dark one, where black would not show.
QColor pictureInk() {
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Button).lightnessF() < 0.5 ? palette.color(QPalette::ButtonText)
                                                              : QColor(Qt::black);
}

// A picture of pictures/ at its own size. Drawn for black ink it is as designed; for another
// ink its body takes that colour, and an element "lenses" keeps its own colours.
QPixmap drawPicture(const QString& name, const QColor& ink) {
    initPictures();
    QSvgRenderer svg(QStringLiteral(":/KRSCommonDialog/indextext/") + name +
                     QStringLiteral(".svg"));
    // Compiled in, so only a fault of the build makes it invalid (the editor's tests look at
    // every picture); the button then shows none.
    QPixmap pm(svg.defaultSize());
    if (!svg.isValid() || pm.isNull())
        return pm;
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    svg.render(&p);
    if (ink == QColor(Qt::black))
        return pm;
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), ink);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QString lenses = QStringLiteral("lenses");
    if (svg.elementExists(lenses)) {
        const QRectF box = svg.viewBoxF();
        const QTransform toPixels =
            QTransform::fromScale(pm.width() / box.width(), pm.height() / box.height())
                .translate(-box.x(), -box.y());
        svg.render(&p, lenses, toPixels.mapRect(svg.boundsOnElement(lenses)));
    }
    return pm;
}

// A picture drawn once per application and ink: the editor shows them on every open, and Qt's
// pixmap cache goes with the application.
QPixmap cachedPicture(const QString& name) {
    const QColor ink = pictureInk();
    const QString key = QStringLiteral("krs-") + name + QLatin1Char('-') + ink.name();
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = drawPicture(name, ink);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

// Binoculars, 15 x 13 pixels: two barrels joined by a bridge, lenses lit.
QPixmap binocularsPicture() {
    return cachedPicture(QStringLiteral("binoculars"));
}

// A cross, 16 x 16 pixels.
QPixmap crossPicture() {
    return cachedPicture(QStringLiteral("cross"));
}

QFont arrowFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(11.25);
    return font;
}

// An empty name or a size of 0 or less keeps the family or size of `base`; the four style flags
// always replace those of `base`. A font with no name, size 12 and bold set thus gives the base
// family in 12 point bold.
QFont toQFont(const IFontDisp& font, const QFont& base) {
    QFont f = base;
    if (!font.name().empty())
        f.setFamily(forms::toQString(font.name()));
    if (font.size() > 0)
        f.setPointSizeF(font.size());
    f.setBold(font.bold());
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikethrough());
    return f;
}

} // namespace

// The click handlers open the pickers through these two members, not by calling the functions
// directly.
FEditIndextext::FEditIndextext()
    : Form("FEditIndextext"), m_selectItem(showItemPicker), m_selectIndextext(showIndextextPicker) {
}

// Builds the controls at their design positions in twips, each frame before its children.
// Form_Load() supplies the captions from the resources, and layOutVertically() later replaces the
// vertical positions that depend on the font.
void FEditIndextext::createControls() {
    using forms::CommandButton;

    setCaption(u"FEditIndextext");
    setClientSize(9360, 6285);
    setStartUpPosition(forms::StartUpPosition::CenterOwner);
    setHelpContextID(kHelpContext);

    add(fraEditIndextext, "fraEditIndextext", nullptr, {60, 0, 9135, 5685}, 0);
    add(lblEditIndextext, "lblEditIndextext", fraEditIndextext, {180, 180, 3615, 195}, 1);
    add(txtEditIndextext, "txtEditIndextext", fraEditIndextext, {120, 420, 8865, 510}, 2);
    txtEditIndextext->setMultiLine(true);
    txtEditIndextext->setMaxLength(kMaxTextLength);
    // Must exist before the first change of the text, since checkIndextext() uses it without
    // testing for null.
    m_marks = new PlaceholderMarks(*txtEditIndextext);
    add(lblPreviewLabel, "lblPreviewLabel", fraEditIndextext, {180, 960, 3435, 195}, 3);
    add(lblPreview, "lblPreview", fraEditIndextext, {120, 1200, 8865, 510}, 4);
    // The preview shows the rendered text as it is: an "&" in it is no mnemonic. It wraps
    // inside its designed rectangle and never grows the dialog; cut, it ends with "…".
    lblPreview->setUseMnemonic(false);
    lblPreview->setEllipsisWhenCut(true);
    // Where Insert puts a placeholder shows while the builder has the focus.
    txtEditIndextext->setMarksCaretUnfocused(true);

    add(fraParameter, "fraParameter", fraEditIndextext, {120, 1800, 6195, 3765}, 5);
    add(lblVorkomma, "lblVorkomma", fraParameter, {60, 285, 1455, 195}, 6);
    add(txtVorkomma, "txtVorkomma", fraParameter, {1560, 240, 375, 285}, 7);
    add(lblNachkomma, "lblNachkomma", fraParameter, {2220, 285, 1455, 195}, 8);
    add(txtNachkomma, "txtNachkomma", fraParameter, {3720, 240, 375, 285}, 9);
    add(chkLeading0, "chkLeading0", fraParameter, {4560, 240, 1575, 315}, 10);
    add(cmdAddItem, "cmdAddItem", fraParameter, {120, 840, 330, 315}, 11);
    cmdAddItem->setPicture(binocularsPicture());
    add(cmdDeleteItem, "cmdDeleteItem", fraParameter, {120, 1200, 330, 315}, 12);
    cmdDeleteItem->setPicture(crossPicture());
    // Delete and both move buttons need a selected row; they stay disabled until
    // lvwItems_ItemClick() enables them.
    cmdDeleteItem->setEnabled(false);
    // The indexes 0 and 2 carry the direction: cmdMove_Click() subtracts 1 and gets -1 for up and
    // +1 for down. Renumbering them would break the move.
    add(cmdMove, 0, "cmdMove", fraParameter, {120, 2220, 330, 315}, 13);
    add(cmdMove, 2, "cmdMove", fraParameter, {120, 2580, 330, 315}, 14);
    cmdMove[0]->setGlyph(u"\u2191", arrowFont());
    cmdMove[2]->setGlyph(u"\u2193", arrowFont());
    cmdMove[0]->setEnabled(false);
    cmdMove[2]->setEnabled(false);
    add(lvwItems, "lvwItems", fraParameter, {540, 840, 5535, 2055}, 15);
    // The first column is only the row's position, rewritten after a deletion; the parameter name
    // is sub-item 1, which is what GetParamNames() reads.
    lvwItems->addColumnHeader(u"No", 200);
    lvwItems->addColumnHeader(u"Item", 5000);
    add(cmdBrowseIndex, "cmdBrowseIndex", fraParameter, {120, 3330, 330, 315}, 16);
    cmdBrowseIndex->setPicture(binocularsPicture());
    add(lblIndex, "lblIndex", fraParameter, {600, 3090, 2355, 195}, 17);
    add(txtIndex, "txtIndex", fraParameter, {540, 3330, 5535, 315}, 18);
    add(lblParamList, "lblParamList", fraParameter, {600, 600, 1815, 195}, 32);

    add(fraFormat, "fraFormat", fraEditIndextext, {6420, 1800, 2595, 3765}, 19);
    for (int i = 0; i < kFormatOptionCount; ++i) {
        // The options stand 300 twips apart: option 0 at 300, option 9 at 3000, just above Insert
        // at 3300.
        add(optFormatString, i, "optFormatString", fraFormat,
            {120, 300.f * static_cast<float>(i + 1), kOptionWidths[i], 195}, kOptionTabIndexes[i]);
        optFormatString[i]->setHelpContextID(kHelpContext);
        // `i` is captured by value, so each button reports its own number. The handler changes
        // controls of the parameter frame, which therefore has to be built before this loop.
        optFormatString[i]->onClick([this, i] { optFormatString_Click(i); });
    }
    add(cmdInsert, "cmdInsert", fraFormat, {150, 3300, 1335, 375}, 28);

    add(cmdOk, "cmdOk", nullptr, {4380, 5820, 1335, 375}, 29);
    add(cmdCancel, "cmdCancel", nullptr, {5760, 5820, 1335, 375}, 30);
    add(cmdHelp, "cmdHelp", nullptr, {7200, 5820, 1335, 375}, 31);
    setDefaultButton(cmdOk);
    setCancelButton(cmdCancel);

    for (forms::Frame* frame : {fraEditIndextext, fraParameter, fraFormat})
        frame->setHelpContextID(kHelpContext);
    for (forms::TextBox* box : {txtEditIndextext, txtVorkomma, txtNachkomma, txtIndex})
        box->setHelpContextID(kHelpContext);
    chkLeading0->setHelpContextID(kHelpContext);
    for (CommandButton* button : {cmdInsert, cmdOk, cmdCancel, cmdHelp})
        button->setHelpContextID(kHelpContext);
    for (CommandButton* button :
         {cmdAddItem, cmdDeleteItem, cmdMove[0], cmdMove[2], cmdBrowseIndex})
        button->setHelpContextID(kSmallButtonHelpContext);

    txtEditIndextext->onChange([this] { txtEditIndextext_Change(); });
    txtEditIndextext->onKeyDown(
        [this](int& KeyCode, int Shift) { txtEditIndextext_KeyDown(KeyCode, Shift); });
    // Both digit boxes share one handler, which is told which box changed.
    txtVorkomma->onChange([this] { digitBox_Change(*txtVorkomma); });
    txtNachkomma->onChange([this] { digitBox_Change(*txtNachkomma); });
    cmdAddItem->onClick([this] { cmdAddItem_Click(); });
    cmdDeleteItem->onClick([this] { cmdDeleteItem_Click(); });
    cmdMove.onClick([this](int Index) { cmdMove_Click(Index); });
    lvwItems->onItemClick([this](int Item) { lvwItems_ItemClick(Item); });
    cmdBrowseIndex->onClick([this] { cmdBrowseIndex_Click(); });
    cmdInsert->onClick([this] { cmdInsert_Click(); });
    cmdOk->onClick([this] { cmdOk_Click(); });
    cmdCancel->onClick([this] { cmdCancel_Click(); });
    cmdHelp->onClick([this] { cmdHelp_Click(); });
}

// Returns true after OK and false otherwise. `Font` is only read, and a null one keeps the design
// font; `LCID` and `Authorization` are not used.
bool FEditIndextext::ShowDialog(std::u16string& Indextext, Variant& ParamNames,
                                [[maybe_unused]] int32_t& LCID, FontPtr& Font,
                                [[maybe_unused]] int32_t& Authorization) {
    const Loaded loaded(*this);
    // The names have to be read before the text is set, because the change handler already checks
    // the text against them.
    readProjectNames();
    txtEditIndextext->setText(Indextext);
    SetParamNames(ParamNames);
    // The order matters: the layout takes its heights from the font, and the fit to the screen
    // compares the window height that this layout produced.
    applyFont(Font);
    layOutVertically();
    fitFontToScreen();
    m_ok = false;
    showModal();
    if (m_ok) {
        // Both results are fetched before either argument is assigned, so an exception while
        // reading the controls leaves the caller's text and names unchanged.
        std::u16string text = txtEditIndextext->Text();
        std::u16string names = GetParamNames();
        Indextext = std::move(text);
        ParamNames = Variant(std::move(names));
    }
    return m_ok;
}

void FEditIndextext::Form_Load() {
    cmdOk->setCaption(GetResString(10));
    cmdCancel->setCaption(GetResString(11));
    cmdHelp->setCaption(GetResString(12));
    setCaption(GetResString(501));
    lblEditIndextext->setCaption(GetResString(502));
    lblPreviewLabel->setCaption(GetResString(503));
    fraParameter->setCaption(GetResString(510));
    lblVorkomma->setCaption(GetResString(511));
    lblNachkomma->setCaption(GetResString(512));
    chkLeading0->setCaption(GetResString(513));
    lblParamList->setCaption(GetResString(514));
    lblIndex->setCaption(GetResString(515));
    cmdAddItem->setToolTipText(GetResString(517));
    cmdDeleteItem->setToolTipText(GetResString(518));
    cmdMove[0]->setToolTipText(GetResString(519));
    cmdMove[2]->setToolTipText(GetResString(520));
    cmdBrowseIndex->setToolTipText(GetResString(521));
    fraFormat->setCaption(GetResString(530));
    cmdInsert->setCaption(GetResString(531));
    cmdInsert->setToolTipText(GetResString(532));
    // Option i takes its caption from resource 540 + i, so the ten options use 540 to 549.
    for (int i = 0; i < kFormatOptionCount; ++i)
        optFormatString[i]->setCaption(GetResString(540 + i));
    // The list's caption comes last in the tab order; its access key still goes to the list.
    lblParamList->setBuddy(lvwItems);

    // The builder starts on option 0, the one selectedOption() also falls back to.
    optFormatString[0]->setValue(true);

    // The up-down controls start at the boxes' right edges, squares as high as the boxes.
    const auto px = [](float twips, float perPixel) {
        return forms::twipsToPixels(twips, perPixel);
    };
    const float tx = forms::twipsPerPixelX();
    const float ty = forms::twipsPerPixelY();
    const int y = px(txtVorkomma->Top(), ty);
    const int side = px(txtVorkomma->Height(), ty);
    // At 15 twips per pixel the first control starts at (1560 + 375) / 15 = 129 pixels across and
    // 240 / 15 = 16 down, with sides of 285 / 15 = 19. Box and control share fraParameter as
    // parent, so the box's coordinates can be used directly.
    updVorkomma = forms::CreateUpDownControl("updVorkomma", fraParameter,
                                             px(txtVorkomma->Left() + txtVorkomma->Width(), tx), y,
                                             side, side, txtVorkomma, 20, 0, 0);
    updNachkomma = forms::CreateUpDownControl("updNachkomma", fraParameter,
                                              px(txtNachkomma->Left() + txtNachkomma->Width(), tx),
                                              y, side, side, txtNachkomma, 20, 0, 0);
}

void FEditIndextext::Form_Activate() {
    // The length is that of the whole text and counts from the current start of the selection.
    txtEditIndextext->setSelLength(static_cast<int>(txtEditIndextext->Text().size()));
}

// Text box and preview get the same font, so the preview shows the text as it looks in the box.
// The box's present font fills in whatever the caller's font leaves open.
void FEditIndextext::applyFont(const FontPtr& font) {
    if (!font)
        return;
    const QFont qfont = toQFont(*font, txtEditIndextext->font());
    txtEditIndextext->setFont(qfont);
    lblPreview->setFont(qfont);
}

void FEditIndextext::layOutVertically() {
    // The height read back after asking for 0 is the basis of the layout. It comes from the font
    // and not from an earlier layout, so fitFontToScreen() can run this method again and again
    // with different sizes.
    txtEditIndextext->setHeight(0);
    const EditorLayout l = layOutForTextHeight(txtEditIndextext->Height());
    txtEditIndextext->setHeight(l.txtEditIndextextHeight);
    lblPreview->setHeight(l.lblPreviewHeight);
    lblPreviewLabel->setTop(l.lblPreviewLabelTop);
    lblPreview->setTop(l.lblPreviewTop);
    fraFormat->setTop(l.fraFormatTop);
    // Both frames stand side by side and share one top.
    fraParameter->setTop(l.fraFormatTop);
    fraEditIndextext->setHeight(l.fraEditIndextextHeight);
    for (forms::CommandButton* button : {cmdOk, cmdCancel, cmdHelp})
        button->setTop(l.buttonsTop);
    // Only the height follows the font; the width stays as it is.
    setClientSize(ScaleWidth(), l.clientHeight);
}

void FEditIndextext::fitFontToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The title bar is known once the window was shown; till then a generous guess.
    constexpr int kTitleBarGuess = 40;
    // With 1040 pixels available and a window not shown yet, the room is 1040 - 40 = 1000. A frame
    // taller than the guess reduces it further.
    const int room =
        screen->availableGeometry().height() -
        std::max(kTitleBarGuess, window().frameGeometry().height() - window().height());
    if (window().height() <= room)
        return;
    // A caller's font too large for the screen is used at the largest size that lets the whole
    // dialog fit on it: the layout grows with the font, and OK and Cancel must stay reachable.
    QFont font = txtEditIndextext->font();
    // A trial is not just a question: it sets the font on both controls and lays the dialog out,
    // since only the resulting window height tells whether the size fits.
    const auto fits = [&](qreal points) {
        font.setPointSizeF(points);
        txtEditIndextext->setFont(font);
        lblPreview->setFont(font);
        layOutVertically();
        return window().height() <= room;
    };
    // Never below the size the dialog was designed for: a screen too small for the design
    // itself (a large scale factor) is no reason to make the text unreadable.
    qreal good = std::min(forms::dialogFont().pointSizeF(), font.pointSizeF());
    qreal bad = font.pointSizeF();
    while (bad - good > 0.25) {
        const qreal middle = (good + bad) / 2;
        (fits(middle) ? good : bad) = middle;
    }
    // The last trial may have been a size that did not fit, so the accepted one is applied again.
    fits(good);
}

// What a screen reader hears with the text box: the preview, which takes no focus, whole (also
// where the label shows it cut); checkIndextext() adds the number of findings after it.
std::u16string FEditIndextext::textBoxDescription() const {
    const std::u16string preview = lblPreview->Caption();
    if (preview.empty())
        return {};
    // The "&" in the caption only marks the access key and would disturb the spoken text:
    // "&Preview" with the preview "Figure 3" gives "Preview: Figure 3".
    std::u16string label = lblPreviewLabel->Caption();
    std::erase(label, u'&');
    return label + u": " + preview;
}

void FEditIndextext::txtEditIndextext_Change() {
    // The preview has to be set first, because checkIndextext() builds the accessible description
    // from the label's caption.
    lblPreview->setCaption(Preview(txtEditIndextext->Text()));
    checkIndextext();
}

// Marks the text's findings for the parameter list as it is now and the project's names, and
// names their number after the preview in the box's accessible description.
void FEditIndextext::checkIndextext() {
    IndexTextCheckContext context;
    context.parameterCount = lvwItems->ItemCount();
    if (m_projectNames)
        m_projectNames->lookUpIn(context);
    m_marks->check(context);
    std::u16string description = withFindingCount(textBoxDescription(), m_marks->findings().size());
    if (!m_projectNames)
        description = withNamesNotChecked(std::move(description), m_namesNotChecked);
    txtEditIndextext->setAccessibleDescription(forms::toQString(description));
}

// The names come from the project database through the index text control; the editor opens
// without them when the database can't be read, and its text box's description says why (the
// pickers report it too when they open).
void FEditIndextext::readProjectNames() {
    try {
        m_projectNames = ProjectNames::read();
        m_namesNotChecked.clear();
    } catch (const AutomationError& e) {
        m_projectNames.reset();
        m_namesNotChecked = fromUtf8(e.description());
    }
}

// Moves the caret by the rules of caretLeft() and caretRight() instead of the box's own.
// Combinations with Shift, Ctrl or Alt, and all other keys, return early and keep their normal
// effect.
void FEditIndextext::txtEditIndextext_KeyDown(int& KeyCode, int Shift) {
    if (Shift != 0 || (KeyCode != kKeyLeft && KeyCode != kKeyRight))
        return;
    const std::u16string text = txtEditIndextext->Text();
    const Selection current{txtEditIndextext->SelStart(), txtEditIndextext->SelLength()};
    const Selection next =
        KeyCode == kKeyLeft ? caretLeft(text, current) : caretRight(text, current);
    // The start is set before the length, because the length counts from it.
    txtEditIndextext->setSelStart(next.start);
    txtEditIndextext->setSelLength(next.length);
    // A key code of 0 swallows the key; otherwise the box would move the caret a second time.
    KeyCode = 0;
}

void FEditIndextext::cmdOk_Click() {
    // Hiding ends the modal loop but leaves the controls alive, so ShowDialog() can still read
    // them. Cancel hides without setting m_ok.
    m_ok = true;
    hide();
}

void FEditIndextext::cmdCancel_Click() {
    hide();
}

void FEditIndextext::cmdHelp_Click() {
    // Takes the same way as pressing F1, so the help context IDs set in createControls() apply.
    forms::SendKeys(u"{F1}");
}

void FEditIndextext::SetParamNames(const Variant& ParamNames) {
    // Read and cut before touching the list, so a failure leaves it as it was.
    std::vector<std::u16string> names;
    // A Null variant means no parameters: `names` stays empty and the list is cleared.
    if (!ParamNames.isNull())
        names = splitParamNames(ParamNames.toString());
    lvwItems->clearItems();
    for (size_t i = 0; i < names.size(); ++i) {
        // The vector counts from 0 and the shown numbers from 1, so names[0] becomes the row
        // numbered "1".
        const int row = lvwItems->addItem(forms::fromQString(QString::number(i + 1)));
        lvwItems->setSubItem(row, 1, names[i]);
    }
    // The new count can turn a placeholder's parameter number into a finding or clear one, even
    // though the text has not changed.
    checkIndextext();
}

std::u16string FEditIndextext::GetParamNames() const {
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(lvwItems->ItemCount()));
    // Rows count from 1 to ItemCount(). The shown numbers are left out, as SetParamNames() derives
    // them from the order; an empty list joins no names.
    for (int i = 1; i <= lvwItems->ItemCount(); ++i)
        names.push_back(lvwItems->SubItem(i, 1));
    return joinParamNames(names);
}

// Gives the number of the first option that is set, or 0 if none is, so callers always get a
// usable option.
int FEditIndextext::selectedOption() const {
    for (const auto& [index, option] : optFormatString.members())
        if (option->Value())
            return index;
    return 0;
}

void FEditIndextext::optFormatString_Click(int Index) {
    // optionInputs() decides which fields the option uses; this method only applies the answer. An
    // id of 0 leaves the caption or tooltip of the previous option in place.
    const OptionInputs on = optionInputs(Index);
    if (on.indexCaptionId)
        lblIndex->setCaption(GetResString(on.indexCaptionId));
    if (on.browseToolTipId)
        cmdBrowseIndex->setToolTipText(GetResString(on.browseToolTipId));
    const auto background = [](bool enabled) {
        return enabled ? forms::kWindowBackground : forms::kButtonFace;
    };
    txtVorkomma->setEnabled(on.vorkomma);
    txtVorkomma->setBackColor(background(on.vorkomma));
    txtNachkomma->setEnabled(on.nachkomma);
    txtNachkomma->setBackColor(background(on.nachkomma));
    chkLeading0->setEnabled(on.leadingZeros);
    lvwItems->setEnabled(on.items);
    cmdAddItem->setEnabled(on.items);
    lvwItems->setBackColor(background(on.items));
    // An entry made for one option is not carried over to the next; even clicking the same option
    // again empties the box.
    txtIndex->setText(u"");
    txtIndex->setEnabled(on.index);
    txtIndex->setBackColor(background(on.index));
    cmdBrowseIndex->setEnabled(on.index);
}

void FEditIndextext::digitBox_Change(forms::TextBox& box) {
    // Zero digits are shown as an empty box. The setText() call raises the change event again, but
    // the text is then empty rather than "0", so it ends after one more round.
    if (box.Text() == u"0")
        box.setText(u"");
}

void FEditIndextext::cmdAddItem_Click() {
    const std::u16string name = m_selectItem(u"", static_cast<int32_t>(EItemType::itAll));
    if (name.empty())
        return;
    const int n = lvwItems->ItemCount();
    if (static_cast<size_t>(n) >= kMaxParameters)
        throw AutomationError(hr::CTL_E_OVERFLOW, "Overflow: the parameter list holds at most " +
                                                      std::to_string(kMaxParameters) + " items");
    const int row = lvwItems->addItem(forms::fromQString(QString::number(n + 1)));
    lvwItems->setSubItem(row, 1, name);
    checkIndextext();
}

void FEditIndextext::cmdDeleteItem_Click() {
    const int r = lvwItems->SelectedIndex();
    // Rows count from 1, so 0 means that none is selected.
    if (r == 0)
        return;
    lvwItems->removeItem(r);
    // Closes the gap in the numbering: after deleting row 2 of "1", "2", "3" the rows read "1",
    // "3" and are rewritten to "1", "2".
    for (int i = 1; i <= lvwItems->ItemCount(); ++i)
        lvwItems->setItemText(i, forms::fromQString(QString::number(i)));
    // The selected row is gone, so the three buttons wait for the next click on a row.
    cmdDeleteItem->setEnabled(false);
    cmdMove[0]->setEnabled(false);
    cmdMove[2]->setEnabled(false);
    checkIndextext();
}

void FEditIndextext::cmdMove_Click(int Index) {
    const int r = lvwItems->SelectedIndex();
    const int n = lvwItems->ItemCount();
    // From row 3, Index 0 gives the target 3 + 0 - 1 = 2 and Index 2 gives 3 + 2 - 1 = 4. A target
    // outside 1 .. n is ignored.
    const int t = r + Index - 1;
    if (r == 0 || t < 1 || t > n)
        return;
    // Only the names change places; the numbers stay with their rows. The marks need no new check,
    // since it is given the number of parameters and not their order.
    const std::u16string kept = lvwItems->SubItem(r, 1);
    lvwItems->setSubItem(r, 1, lvwItems->SubItem(t, 1));
    lvwItems->setSubItem(t, 1, kept);
    // The selection follows the moved name, so repeated clicks carry it further.
    lvwItems->setSelectedIndex(t);
    // Both buttons are enabled first and the one at the end of the list is then switched off.
    // Moving row 2 of 3 up gives t = 1: up goes off, down stays on.
    if (n > 1) {
        cmdMove[0]->setEnabled(true);
        cmdMove[2]->setEnabled(true);
    }
    if (t == 1)
        cmdMove[0]->setEnabled(false);
    if (t == n)
        cmdMove[2]->setEnabled(false);
}

void FEditIndextext::lvwItems_ItemClick(int Item) {
    cmdDeleteItem->setEnabled(true);
    // The first row can't go up and the last can't go down; a single row disables both buttons.
    cmdMove[0]->setEnabled(Item > 1);
    cmdMove[2]->setEnabled(Item < lvwItems->ItemCount());
}

void FEditIndextext::cmdBrowseIndex_Click() {
    const int k = selectedOption();
    std::u16string s;
    if (k == 8 || k == 9) {
        datetime::FEditDateTimeText editor;
        std::u16string text = txtIndex->Text();
        if (editor.ShowDialog(text, 0))
            txtIndex->setText(text);
        s = txtIndex->Text();
    } else {
        s = m_selectIndextext(
            txtIndex->Text(),
            static_cast<int32_t>(k == 6 ? EIndexTextType::ittText : EIndexTextType::ittGroup));
    }
    if (!s.empty())
        txtIndex->setText(s);
}

// Collects the builder's inputs and composes a placeholder from them. If a required input fails
// the check, it shows the message, moves the focus to the field concerned and returns an empty
// string.
std::u16string FEditIndextext::BuildFormatString() {
    BuilderInput in;
    in.option = selectedOption();
    in.leadingZeros = chkLeading0->Value();
    in.selectedItem = lvwItems->SelectedIndex();
    in.vorkomma = txtVorkomma->Text();
    in.nachkomma = txtNachkomma->Text();
    in.index = txtIndex->Text();
    const BuilderCheck check = checkBuilderInput(in);
    // Message id 0 means that the input passed.
    if (check.messageId != 0) {
        forms::MsgBox(GetResString(check.messageId));
        if (check.focus == BuilderField::Items)
            lvwItems->setFocus();
        else
            txtIndex->setFocus();
        return {};
    }
    return composePlaceholder(in);
}

void FEditIndextext::cmdInsert_Click() {
    const std::u16string ph = BuildFormatString();
    // The text, the caret and the limit of 255 characters go in together, and the new text and
    // caret come back as one result. After a failed check `ph` is empty.
    const Insertion done =
        insertAtCaret(txtEditIndextext->Text(), txtEditIndextext->SelStart(), ph, kMaxTextLength);
    // Setting the text also runs the change handler, which renews preview and marks. The caret is
    // placed afterwards, because replacing the text moves it.
    txtEditIndextext->setText(done.text);
    txtEditIndextext->setSelStart(done.caret);
}

} // namespace KRSCommonDialog::indextext
