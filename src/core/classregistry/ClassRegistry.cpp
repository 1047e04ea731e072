#include "core/classregistry/ClassRegistry.h"

#include "core/registry/RegistryStore.h"

#include <dlfcn.h>

#include <cstdlib>

#include <memory>

namespace KRSCommonDialog::automation {

namespace {

std::string quotedId(std::u16string_view progId) {
    return "'" + toUtf8(progId) + "'";
}

// Serves error texts only, and gives a readable phrase when there is no store to name.
std::string storeName() {
    const auto location = registry::readLocation();
    return location ? location->string() : std::string("no registry store");
}

// dlerror() hands out its message once and clears it, so call this a single time per failure; a
// second call would yield the fallback text.
std::string dlMessage() {
    const char* message = dlerror();
    return message ? message : "unknown loader error";
}

// Loaded libraries stay loaded: the objects they made may outlive any handle we could close.
void* loadLibrary(const std::filesystem::path& file, std::u16string_view progId) {
    // Discards a message left by an earlier loader call, so that the one reported below belongs to
    // this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not in the
    // middle of a later call. RTLD_LOCAL keeps servers that export the same entry point names from
    // resolving to one another's.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw AutomationError(hr::CO_E_DLLNOTFOUND, "Cannot load the server of program id " +
                                                        quotedId(progId) + " from " +
                                                        file.string() + ": " + dlMessage());
    return handle;
}

void* entryPoint(void* handle, const char* name, const std::filesystem::path& file) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throw AutomationError(hr::CO_E_ERRORINDLL, "The server " + file.string() +
                                                       " does not export " + name + ": " +
                                                       dlMessage());
    return symbol;
}

// The description a failing entry point left (taken, so that none is left behind for a later
// call to report), as ": <description>"; empty when it left none.
std::string serverReason() {
    const auto error = takeErrorInfo();
    return error ? ": " + error->description() : std::string();
}

// The empty value name selects the key's default value. A missing value is nullopt and left to the
// caller, an empty string is returned as it is, and a value of another kind throws.
std::optional<std::u16string> defaultString(const registry::RegistryStore& store,
                                            const std::u16string& key) {
    const auto value = store.value(key, u"");
    if (!value)
        return std::nullopt;
    if (value->kind != registry::RegValue::Kind::String &&
        value->kind != registry::RegValue::Kind::ExpandString)
        throw AutomationError(hr::CO_E_CLASSSTRING, "Invalid class string: the default value of " +
                                                        toUtf8(key) + " in " + storeName() +
                                                        " is not a string");
    return value->text;
}

} // namespace

std::filesystem::path modulePathOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded module; a null or empty file name is
    // treated the same way.
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        throw AutomationError(hr::E_UNEXPECTED, "Cannot tell which file holds this code");
    // As loaded (the soname link, not the versioned file behind it), so that a registration
    // outlives an update of the library.
    return std::filesystem::absolute(info.dli_fname).lexically_normal();
}

// A non-empty environment variable wins. Otherwise the function's own address tells which module
// holds this code, and the directory is taken relative to that module, wherever it is installed.
std::filesystem::path componentDirectory() {
    if (const char* dir = std::getenv("KORVANA_COMPONENT_DIR"); dir && *dir)
        return dir;
    return modulePathOf(reinterpret_cast<const void*>(&componentDirectory)).parent_path() /
           KRS_COMPONENT_SUBDIR;
}

// locateClass builds registry keys and a file name from the id, so this check also keeps '\\' and
// '/' out of both. "A.B1" passes; "1A" and "A/B" don't.
bool isValidProgId(std::u16string_view progId) {
    if (progId.empty() || progId.size() > 39)
        return false;
    const auto isLetter = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    if (!isLetter(progId.front()))
        return false;
    for (char16_t c : progId)
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'.')
            return false;
    return true;
}

// A registration takes precedence over an installed component. Once the program id has a CLSID
// value, a bad class id or a missing server throws; the installed component is not tried instead.
ClassLocation locateClass(std::u16string_view progId) {
    if (!isValidProgId(progId))
        throw AutomationError(hr::CO_E_CLASSSTRING,
                              "Invalid class string: " + quotedId(progId) +
                                  " is not a program id (letters, digits, '_' and '.', starting "
                                  "with a letter, at most 39 characters)");

    const auto store = registry::loadCurrent();
    const std::u16string progIdKey = u"HKEY_CLASSES_ROOT\\" + std::u16string(progId) + u"\\CLSID";
    if (const auto clsidText = defaultString(store, progIdKey)) {
        const auto clsid = Guid::tryParse(*clsidText);
        if (!clsid)
            throw AutomationError(hr::CO_E_CLASSSTRING,
                                  "Invalid class string: program id " + quotedId(progId) +
                                      " names the class id '" + toUtf8(*clsidText) + "' in " +
                                      storeName());
        // The key is built from the parsed id, not from the text as stored, so it has the form
        // Guid itself writes.
        const std::u16string serverKey =
            u"HKEY_CLASSES_ROOT\\CLSID\\" + clsid->toU16String() + u"\\InprocServer32";
        const auto server = defaultString(store, serverKey);
        if (!server || server->empty())
            throw AutomationError(hr::REGDB_E_CLASSNOTREG,
                                  "Class not registered: program id " + quotedId(progId) +
                                      " names the class " + clsid->toString() +
                                      ", which has no InprocServer32 in " + storeName());
        // The file's existence isn't checked here; a missing one shows up when createInstance
        // loads it. The last field is true for a registered class and false for one found by the
        // fallback below.
        return {*clsid, std::filesystem::path(toUtf8(*server)), true};
    }

    // The part before the first dot names the library: "Abc.Def.1" leads to "libAbc.so". Without a
    // dot, find gives npos and substr takes the whole id.
    const std::u16string prefix(progId.substr(0, progId.find(u'.')));
    const auto installed = componentDirectory() / ("lib" + toUtf8(prefix) + ".so");
    // With an error code, exists() doesn't throw for a path it can't examine but returns false,
    // which ends in the "not registered" error.
    std::error_code ec;
    if (!std::filesystem::exists(installed, ec))
        throw AutomationError(hr::REGDB_E_CLASSNOTREG,
                              "Class not registered: program id " + quotedId(progId) +
                                  " is not registered in " + storeName() + ", and no component " +
                                  installed.string() + " is installed");
    // Only the library knows its class ids, so it has to be loaded just to be asked.
    void* handle = loadLibrary(installed, progId);
    const auto classIdOf = reinterpret_cast<DllClassIdFromProgIdFn>(
        entryPoint(handle, "DllClassIdFromProgId", installed));
    Guid clsid;
    // Anything but S_OK counts as "not served", other success codes included.
    if (classIdOf(toUtf8(progId).c_str(), &clsid) != hr::S_OK) {
        takeErrorInfo(); // the message below says it all
        throw AutomationError(hr::REGDB_E_CLASSNOTREG,
                              "Class not registered: program id " + quotedId(progId) +
                                  " is not registered in " + storeName() +
                                  ", and the installed component " + installed.string() +
                                  " does not serve it");
    }
    return {clsid, installed, false};
}

DispatchPtr createInstance(const ClassLocation& location, const Guid& iid,
                           std::u16string_view progId) {
    // For a class found by the fallback the file is already loaded; dlopen then returns the same
    // handle and raises its count.
    void* handle = loadLibrary(location.server, progId);
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(
        entryPoint(handle, "DllGetClassObject", location.server));
    void* raw = nullptr;
    const HRESULT result = getClassObject(&location.clsid, &iid::kIClassFactory, &raw);
    // A success code with a null pointer is a failure too. It is thrown as CO_E_ERRORINDLL, since
    // a success code can't stand for an error, while the text still shows the code the server
    // returned.
    if (result < 0 || !raw)
        throw AutomationError(result < 0 ? result : hr::CO_E_ERRORINDLL,
                              "The server " + location.server.string() +
                                  " gives no class factory for " + location.clsid.toString() +
                                  " (program id " + quotedId(progId) + "), " +
                                  AutomationError::hex(result) + serverReason());
    // The server passes ownership of a heap-allocated ClassFactoryPtr through the void pointer.
    // The unique_ptr deletes it on every way out, also when createInstance throws.
    const std::unique_ptr<ClassFactoryPtr> factory(static_cast<ClassFactoryPtr*>(raw));
    auto object = (*factory)->createInstance(iid);
    if (!object)
        throw AutomationError(hr::E_UNEXPECTED, "The class factory of " + quotedId(progId) +
                                                    " in " + location.server.string() +
                                                    " returned no object");
    return object;
}

} // namespace KRSCommonDialog::automation

namespace KRSCommonDialog {

DispatchPtr CreateObject(std::u16string_view progId) {
    const auto location = automation::locateClass(progId);
    return automation::createInstance(location, iid::kIDispatch, progId);
}

} // namespace KRSCommonDialog
