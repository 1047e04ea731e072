// The entry points of the in-process server (see Automation.h), for code linked against the
// library that calls them directly.
#pragma once

#include <KRSCommonDialog/Automation.h>

extern "C" {
KRSCommonDialog::HRESULT DllRegisterServer();
KRSCommonDialog::HRESULT DllUnregisterServer();
KRSCommonDialog::HRESULT DllGetClassObject(const KRSCommonDialog::Guid* clsid,
                                           const KRSCommonDialog::Guid* iid, void** object);
KRSCommonDialog::HRESULT DllClassIdFromProgId(const char* progIdUtf8, KRSCommonDialog::Guid* clsid);
KRSCommonDialog::HRESULT DllCanUnloadNow();
}
