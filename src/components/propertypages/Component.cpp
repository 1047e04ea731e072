// The component library KRSPropertyPages: serves the selection controls by program id.
#include "components/propertypages/SelectionControls.h"
#include "core/automation/ComponentServer.h"

using namespace KRSCommonDialog;
using namespace KRSCommonDialog::propertypages;

namespace {

// The factories return different classes, each as a new object per call. The program id and the
// class id of a row must belong to the same control, because one entry point looks up by class id
// and the other translates a program id into one.
const automation::ComponentClass kClasses[] = {
    {kProgIdKRItems, kClsidKRItems, [] { return std::make_shared<KRItems>(); }},
    {kProgIdKRIndextexts, kClsidKRIndextexts, [] { return std::make_shared<KRIndextexts>(); }},
    {kProgIdKRMultiItems, kClsidKRMultiItems, [] { return std::make_shared<KRMultiItems>(); }},
};

} // namespace

extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllGetClassObject(const Guid* clsid,
                                                                      const Guid* iid,
                                                                      void** object) {
    return automation::serveClassObject(kClasses, clsid, iid, object);
}

// Takes the program id as UTF-8 and answers from the same table as DllGetClassObject, so an id
// found here names a class served there.
extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllClassIdFromProgId(const char* progIdUtf8,
                                                                         Guid* clsid) {
    return automation::serveClassIdFromProgId(kClasses, progIdUtf8, clsid);
}
