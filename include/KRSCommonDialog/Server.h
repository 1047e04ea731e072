// The entry points of the in-process server libKRSCommonDialog.so (see CreateObject in
// Automation.h), for code that calls them directly, e.g. to register the library.
#pragma once

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/Export.h>

extern "C" {
KRSCOMMONDIALOG_EXPORT KRSCommonDialog::HRESULT DllRegisterServer();
KRSCOMMONDIALOG_EXPORT KRSCommonDialog::HRESULT DllUnregisterServer();
KRSCOMMONDIALOG_EXPORT KRSCommonDialog::HRESULT
DllGetClassObject(const KRSCommonDialog::Guid* clsid, const KRSCommonDialog::Guid* iid,
                  void** object);
KRSCOMMONDIALOG_EXPORT KRSCommonDialog::HRESULT DllClassIdFromProgId(const char* progIdUtf8,
                                                                     KRSCommonDialog::Guid* clsid);
KRSCOMMONDIALOG_EXPORT KRSCommonDialog::HRESULT DllCanUnloadNow();
}
