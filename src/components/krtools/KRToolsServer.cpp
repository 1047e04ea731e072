// The entry points of libKRTools.so: the classes it serves, found by CreateObject.
#include "components/krtools/KRTextBox.h"
#include "core/automation/ComponentServer.h"

using namespace KRSCommonDialog;

namespace {
// Each row ties a program id and a class id to a factory that makes a new box on every call. Both
// entry points read this table, so a class added here is served by either.
const automation::ComponentClass kClasses[] = {
    {krtools::kProgIdKRTextBox, krtools::kClsidKRTextBox,
     [] { return std::make_shared<krtools::KRTextBox>(); }},
};
} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by name.
extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllGetClassObject(const Guid* clsid,
                                                                      const Guid* iid,
                                                                      void** object) {
    return automation::serveClassObject(kClasses, clsid, iid, object);
}

extern "C" KRSCOMMONDIALOG_COMPONENT_EXPORT HRESULT DllClassIdFromProgId(const char* progIdUtf8,
                                                                         Guid* clsid) {
    return automation::serveClassIdFromProgId(kClasses, progIdUtf8, clsid);
}
