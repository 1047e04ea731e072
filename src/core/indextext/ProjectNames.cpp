/*
 * Fills two name sets with one automation call each, then lends them to a check context as
 * callbacks, so that a look-up during a check searches memory only.
 */
#include "core/indextext/ProjectNames.h"

#include "core/contracts/PropertyPages.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/SelectionTypes.h>

#include <array>

namespace KRSCommonDialog::indextext {

ProjectNames ProjectNames::read(std::u16string_view database) {
    const DispatchPtr control = CreateObject(propertypages::kProgIdKRIndextexts);
    const auto names = [&](int32_t type, Names& into) {
        std::array<Variant, 2> args{Variant(type), Variant(std::u16string(database))};
        Variant list = control->invoke(propertypages::krit::ProjectNames, dispatch::kMethod, args);
        // A name listed twice is kept once.
        for (Variant& name : list.asArray())
            into.insert(name.toString());
    };
    // Local until both calls succeed: if the second throws, the caller gets no half-filled object.
    ProjectNames result;
    names(static_cast<int32_t>(EIndexTextType::ittText), result.m_texts);
    names(static_cast<int32_t>(EIndexTextType::ittGroup), result.m_groups);
    return result;
}

void ProjectNames::lookUpIn(IndexTextCheckContext& context) const {
    // Captures this object's address, so a context set up before the object is moved or copied
    // still points at the old one.
    context.indexTextExists = [this](std::u16string_view name) { return hasIndexText(name); };
    context.indexGroupExists = [this](std::u16string_view name) { return hasIndexGroup(name); };
}

} // namespace KRSCommonDialog::indextext
