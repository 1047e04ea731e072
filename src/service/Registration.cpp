/*
 * Writes the server's registry keys and removes them again. Both directions build their paths from
 * the same helpers and constants, so a key added to registerServer outside the trees that
 * unregisterServer deletes needs its own removal there. The caller supplies the store, and nothing
 * here catches a failure.
 */
#include "service/Registration.h"

#include "service/GlobalIdentity.h"

#include <string>

namespace KRSCommonDialog::service {

namespace {

using registry::RegValue;

const std::u16string kRoot = u"HKEY_CLASSES_ROOT\\";

// Widens char by char, which is right for ASCII only; paths go through fromUtf8 instead.
std::u16string u16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Major 2 and minor 2 give "2.2". The text is also a key name below the type library id, so after
// a version change unregisterServer no longer finds the key written under the old number.
std::u16string versionText() {
    return u16(std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion));
}

std::u16string classKey() {
    return kRoot + u"CLSID\\" + kClsidGlobal.toU16String();
}

std::u16string typeLibKey() {
    return kRoot + u"TypeLib\\" + kLibId.toU16String();
}

// Registering and unregistering both loop over this list, so an id added here is written and
// removed alike.
constexpr Guid kInterfaceIds[] = {kIidGlobal, kIidGlobalV0, kIidGlobalV1};

std::u16string interfaceKey(const Guid& iid) {
    return kRoot + u"Interface\\" + iid.toU16String();
}

// A single subkey or value is enough to keep the key.
void deleteIfEmpty(registry::RegistryStore& store, const std::u16string& key) {
    if (store.hasKey(key) && store.subkeys(key).empty() && store.valueNames(key).empty())
        store.deleteKey(key);
}

} // namespace

void registerServer(registry::RegistryStore& store, const std::filesystem::path& library) {
    const std::u16string progId(kProgId);
    const std::u16string libId = kLibId.toU16String();
    const std::u16string version = versionText();
    const std::u16string libraryPath = fromUtf8(library.string());

    const std::u16string clsid = classKey();
    store.setValue(clsid, u"", RegValue::string(progId));
    store.setValue(clsid + u"\\InprocServer32", u"", RegValue::string(libraryPath));
    store.setValue(clsid + u"\\InprocServer32", u"ThreadingModel", RegValue::string(u"Apartment"));
    store.setValue(clsid + u"\\ProgID", u"", RegValue::string(progId));
    store.setValue(clsid + u"\\TypeLib", u"", RegValue::string(libId));
    store.setValue(clsid + u"\\Version", u"", RegValue::string(version));

    store.setValue(kRoot + progId, u"", RegValue::string(progId));
    store.setValue(kRoot + progId + u"\\CLSID", u"", RegValue::string(kClsidGlobal.toU16String()));

    // The earlier ids get the same name, type library and version as the current one, so clients
    // built against them are still led to this library.
    for (const Guid& iid : kInterfaceIds) {
        const std::u16string key = interfaceKey(iid);
        store.setValue(key, u"", RegValue::string(u"_Global"));
        store.setValue(key + u"\\TypeLib", u"", RegValue::string(libId));
        store.setValue(key + u"\\TypeLib", u"Version", RegValue::string(version));
    }

    // The type library is part of the library itself.
    const std::u16string lib = typeLibKey() + u"\\" + version;
    store.setValue(lib, u"", RegValue::string(u16(kHelpString)));
    store.setValue(lib + u"\\0\\linux", u"", RegValue::string(libraryPath));
    store.setValue(lib + u"\\FLAGS", u"", RegValue::string(u"0"));
    store.setValue(lib + u"\\HELPDIR", u"",
                   RegValue::string(fromUtf8(library.parent_path().string())));
}

void unregisterServer(registry::RegistryStore& store) {
    // Only the top key of each tree is named, so this relies on deleteKey taking the subkeys too.
    store.deleteKey(classKey());
    store.deleteKey(kRoot + std::u16string(kProgId));
    for (const Guid& iid : kInterfaceIds)
        store.deleteKey(interfaceKey(iid));
    // Only this version goes. If a 2.1 key stands beside it, the type library id keeps a subkey,
    // and so the containers above it stay as well.
    store.deleteKey(typeLibKey() + u"\\" + versionText());
    // Registering may have created these containers; empty ones go again. Other versions of
    // the type library, and anything else under them, stay.
    for (const std::u16string& key :
         {typeLibKey(), kRoot + u"TypeLib", kRoot + u"Interface", kRoot + u"CLSID"})
        deleteIfEmpty(store, key);
    // Comes last, since the hive can only be empty once the containers below it are gone.
    deleteIfEmpty(store, u"HKEY_CLASSES_ROOT");
}

} // namespace KRSCommonDialog::service
