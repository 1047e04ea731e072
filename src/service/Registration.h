// The registration of the server in the registry store: what DllRegisterServer writes and
// DllUnregisterServer removes.
#pragma once

#include "core/registry/RegistryStore.h"

#include <filesystem>

namespace KRSCommonDialog::service {

// Writes under HKEY_CLASSES_ROOT: CLSID\{Global} (name, InprocServer32 = `library` with
// ThreadingModel Apartment, ProgID, TypeLib, Version), the program id KRSCommonDialog.Global with
// its CLSID, Interface\{...} for _Global and its two earlier ids, and TypeLib\{...}\2.2.
void registerServer(registry::RegistryStore& store, const std::filesystem::path& library);

// Removes exactly the keys registerServer writes, and the containers above them (TypeLib\{...},
// CLSID, Interface, TypeLib, the hive) when nothing else is left in them.
void unregisterServer(registry::RegistryStore& store);

} // namespace KRSCommonDialog::service
