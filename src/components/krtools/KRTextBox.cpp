#include "components/krtools/KRTextBox.h"

#include "components/krtools/LocaleIds.h"
#include "components/krtools/UnicodeEditing.h"
#include "core/automation/DispatchHelpers.h"
#include "forms/ControlProps.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace KRSCommonDialog::krtools {

namespace {

// The box names itself by its program id in messages.
const std::string kObjectName = toUtf8(kProgIdKRTextBox);

constexpr automation::MemberName kMembers[] = {
    {dispid::kText, u"Text"},           {dispid::kLcid, u"LCID"},
    {dispid::kMaxLength, u"MaxLength"}, {dispid::kFont, u"Font"},
    {dispid::kSelStart, u"SelStart"},   {dispid::kSelLength, u"SelLength"},
    {dispid::kSelText, u"SelText"},
};

using forms::fromQString;
using forms::toQString;

[[noreturn]] void invalidValue(const std::string& what) {
    throw AutomationError(hr::CTL_E_INVALIDPROPERTYVALUE,
                          std::string("Invalid property value: ") + kObjectName + "." + what);
}

// Every edit by the user (typing, pasting, dropping, an input method's commit) passes here
// before it shows: an edit that would pass MaxLength is cut at a character boundary.
class LengthLimit final : public QValidator {
public:
    explicit LengthLimit(UnicodeLineEdit& edit) : QValidator(&edit), m_edit(edit) {}

    State validate(QString& input, int& pos) const override {
        input = limitEdit(m_edit.textBeforeEdit(), input, m_edit.boxMaxLength(), pos);
        return Acceptable;
    }

private:
    UnicodeLineEdit& m_edit;
};

// The caller's font as the box draws it. Weight 0 is "don't care" (normal); the charset is a
// Windows code page choice that Unicode text does not need.
QFont qFontOf(const IFontDisp& font, QFont base) {
    base.setFamily(toQString(font.name()));
    base.setPointSizeF(font.size());
    const int weight = font.weight();
    base.setWeight(static_cast<QFont::Weight>(weight <= 0 ? 400 : std::min(weight, 1000)));
    base.setItalic(font.italic());
    base.setUnderline(font.underline());
    base.setStrikeOut(font.strikethrough());
    return base;
}

int32_t intArgument(std::span<Variant> args, const char* member) {
    automation::checkArgCount(args, 1, member);
    return automation::convertArgument(member, "value", [&] { return args[0].toInt32(); });
}

} // namespace

UnicodeLineEdit::UnicodeLineEdit(QWidget* parent) : QLineEdit(parent) {
    // The limit is ours (it cuts at character boundaries); Qt's own would split pairs.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    setValidator(new LengthLimit(*this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
}

void UnicodeLineEdit::setBoxText(const QString& text) {
    const qsizetype length = m_maxLength > 0 ? fittingPrefix(text, m_maxLength) : text.size();
    // The validator compares with the text before the edit: a text put in by code is no edit.
    m_before = text.left(length);
    setText(m_before);
    setCursorPosition(0);
}

void UnicodeLineEdit::setBoxMaxLength(int length) {
    if (length < 0)
        invalidValue("MaxLength");
    m_maxLength = length;
}

int UnicodeLineEdit::selStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void UnicodeLineEdit::setSelStart(int start) {
    if (start < 0)
        invalidValue("SelStart");
    setCursorPosition(static_cast<int>(characterStart(text(), start)));
}

int UnicodeLineEdit::selLength() const {
    return hasSelectedText() ? selectionLength() : 0;
}

void UnicodeLineEdit::setSelLength(int length) {
    if (length < 0)
        invalidValue("SelLength");
    const int start = selStart();
    const qsizetype end = characterEnd(text(), static_cast<qsizetype>(start) + length);
    if (end == start)
        setCursorPosition(start);
    else
        setSelection(start, static_cast<int>(end - start));
}

void UnicodeLineEdit::setLcid(int32_t lcid) {
    setLocale(localeFromLcid(lcid));
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImPreferredLanguage);
}

QVariant UnicodeLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Tells the input method which language the user writes in.
    if (query == Qt::ImPreferredLanguage)
        return locale().name();
    return QLineEdit::inputMethodQuery(query);
}

KRTextBox::KRTextBox() = default;

KRTextBox::~KRTextBox() {
    // The widget belongs to the host's widget tree; only a widget that never got a parent is ours.
    if (m_edit && !m_edit->parent())
        delete m_edit.data();
}

DispId KRTextBox::idOfName(std::u16string_view name) const {
    return automation::findMember(kMembers, name, kObjectName);
}

bool KRTextBox::supportsInterface(const Guid& iid) const {
    return iid == forms::kIidHostedWidget || IDispatch::supportsInterface(iid);
}

QWidget* KRTextBox::widget(QWidget* parent) {
    if (!m_edit) {
        m_edit = new UnicodeLineEdit(parent);
        m_edit->setObjectName(QStringLiteral("KRTextBox"));
        QObject::connect(m_edit, &QLineEdit::textChanged, m_edit, [this] {
            if (m_sink)
                m_sink(u"Change", {});
        });
    }
    return m_edit;
}

UnicodeLineEdit& KRTextBox::edit(DispId id) const {
    if (!m_edit)
        throw AutomationError(hr::E_UNEXPECTED,
                              std::string(kObjectName) + ": member " + AutomationError::hex(id) +
                                  " needs the control's window, which does not exist (the "
                                  "control is not placed on a form, or its form was unloaded)");
    return *m_edit;
}

void KRTextBox::putFont(const Variant& value) {
    const FontPtr font = automation::fontArgument("Font", "value", value);
    if (!font)
        invalidValue("Font (Empty and Nothing are no font)");
    UnicodeLineEdit& box = edit(dispid::kFont);
    box.setFont(qFontOf(*font, box.font()));
    m_font = font;
}

Variant KRTextBox::invoke(DispId id, uint16_t kind, std::span<Variant> args) {
    const bool put = (kind & dispatch::kPropertyPut) != 0;
    if (!put && !(kind & dispatch::kPropertyGet))
        automation::memberNotFound(id, kObjectName);
    if (!put)
        automation::checkArgCount(args, 0, "property get");
    switch (id) {
    case dispid::kText: {
        UnicodeLineEdit& box = edit(id);
        if (!put)
            return Variant(fromQString(box.text()));
        automation::checkArgCount(args, 1, "Text");
        box.setBoxText(toQString(
            automation::convertArgument("Text", "value", [&] { return args[0].toString(); })));
        return {};
    }
    case dispid::kLcid:
        if (!put)
            return Variant(m_lcid);
        m_lcid = intArgument(args, "LCID");
        edit(id).setLcid(m_lcid);
        return {};
    case dispid::kMaxLength:
        if (!put)
            return Variant(static_cast<int32_t>(edit(id).boxMaxLength()));
        edit(id).setBoxMaxLength(intArgument(args, "MaxLength"));
        return {};
    case dispid::kFont:
        if (!put) {
            if (!m_font) {
                // The font the box shows until one is put in, as a font object of its own.
                const QFont current = edit(id).font();
                m_font = StdFont::create(fromQString(current.family()), current.pointSizeF());
            }
            return Variant(DispatchPtr(m_font));
        }
        automation::checkArgCount(args, 1, "Font");
        putFont(args[0]);
        return {};
    case dispid::kSelStart:
        if (!put)
            return Variant(static_cast<int32_t>(edit(id).selStart()));
        edit(id).setSelStart(intArgument(args, "SelStart"));
        return {};
    case dispid::kSelLength:
        if (!put)
            return Variant(static_cast<int32_t>(edit(id).selLength()));
        edit(id).setSelLength(intArgument(args, "SelLength"));
        return {};
    case dispid::kSelText:
        if (put)
            automation::memberNotFound(id, kObjectName);
        return Variant(fromQString(edit(id).selectedText()));
    default:
        automation::memberNotFound(id, kObjectName);
    }
}

} // namespace KRSCommonDialog::krtools
