// The dispatch entry of an index text editor form: both editors (FEditIndextext, FEditFarEast)
// offer ShowDialog with the same five arguments, by reference, so that Global addresses
// whichever it created through this one entry, by name.
#pragma once

#include "core/automation/DispatchHelpers.h"

#include <KRSCommonDialog/Automation.h>

#include <span>
#include <string>

namespace KRSCommonDialog::indextext {

template <class EditorForm> class EditorDispatch final : public IDispatch {
public:
    static constexpr DispId kDispIdShowDialog = 1;

    DispId idOfName(std::u16string_view name) const override {
        static constexpr automation::MemberName members[] = {{kDispIdShowDialog, u"ShowDialog"}};
        return automation::findMember(members, name, m_form.name());
    }

    // ShowDialog(Indextext, ParamNames, LCID, Font, Authorization): each argument converted
    // before the form is shown, and written back after it returns.
    Variant invoke(DispId id, uint16_t kind, std::span<Variant> args) override {
        if (id != kDispIdShowDialog || !(kind & dispatch::kMethod))
            automation::memberNotFound(id, m_form.name());
        constexpr std::string_view m = "ShowDialog";
        automation::checkArgCount(args, 5, m);
        using automation::convertArgument;
        std::u16string Indextext =
            convertArgument(m, "Indextext", [&] { return args[0].toString(); });
        Variant ParamNames = args[1];
        int32_t LCID = convertArgument(m, "LCID", [&] { return args[2].toInt32(); });
        FontPtr Font = automation::fontArgument(m, "Font", args[3]);
        int32_t Authorization =
            convertArgument(m, "Authorization", [&] { return args[4].toInt32(); });
        const bool result = m_form.ShowDialog(Indextext, ParamNames, LCID, Font, Authorization);
        args[0] = Variant(std::move(Indextext));
        args[1] = std::move(ParamNames);
        if (Font)
            args[3] = Variant(DispatchPtr(Font));
        args[2] = Variant(LCID);
        args[4] = Variant(Authorization);
        return Variant(result);
    }

    EditorForm& form() { return m_form; }

private:
    EditorForm m_form;
};

} // namespace KRSCommonDialog::indextext
