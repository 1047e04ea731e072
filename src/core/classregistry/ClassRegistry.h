// Resolving program ids to in-process servers, and loading them (CreateObject's two halves).
#pragma once

#include <KRSCommonDialog/Automation.h>

#include <filesystem>
#include <string_view>

// Exported by libKRSCommonDialogCore.so to the project's own code above the core (no stable ABI,
// not installed).
#pragma GCC visibility push(default)

namespace KRSCommonDialog::automation {

// The absolute path of the loaded file (shared library or executable) that holds `address`.
std::filesystem::path modulePathOf(const void* address);

// Where the components installed with the library are looked for: the folder named by
// KORVANA_COMPONENT_DIR if set, else the folder "KRSCommonDialog" in the folder of the file that
// holds this code (in the libraries, the folder of libKRSCommonDialogCore.so and
// libKRSCommonDialog.so). It holds the components and a link to libKRSCommonDialog.so itself.
std::filesystem::path componentDirectory();

// Letters, digits, "_" and ".", starting with a letter, at most 39 characters.
bool isValidProgId(std::u16string_view progId);

struct ClassLocation {
    Guid clsid;
    std::filesystem::path server; // the library to load
    bool registered;              // true: from the registry store; false: installed beside us
};

// Where CreateObject finds `progId` (the rules and errors are CreateObject's); the installed
// component is loaded to ask it for the class id.
ClassLocation locateClass(std::u16string_view progId);

// Loads `location.server`, asks its DllGetClassObject for the class factory of `location.clsid`
// and the factory for an instance offering `iid`. Errors name `progId` and the file.
DispatchPtr createInstance(const ClassLocation& location, const Guid& iid,
                           std::u16string_view progId);

} // namespace KRSCommonDialog::automation

#pragma GCC visibility pop
