// The commands of krsdlg. Each takes the arguments after the command name and returns the exit
// code: 0 OK, 1 Cancel, 2 usage error or failure (after one line on standard error).
#pragma once

#include <string>
#include <vector>

namespace krsdlg {

using Args = std::vector<std::string>;

// Prints "krsdlg: <message>" on standard error and returns 2.
int fail(const std::string& message);

// Service and registry.
int cmdString(const Args& args);
int cmdTypelib(const Args& args);
int cmdRegister(const Args& args);
int cmdUnregister(const Args& args);

// Previews without a dialog.
int cmdPreview(const Args& args);
int cmdFormatDateTime(const Args& args);
int cmdFormatPreview(const Args& args);

// Dialogs.
int cmdEditIndextext(const Args& args);
int cmdEditDateTime(const Args& args);
int cmdSelectItem(const Args& args);
int cmdSelectIndextext(const Args& args);
int cmdMultiSelect(const Args& args);
int cmdItemDataType(const Args& args);

} // namespace krsdlg
