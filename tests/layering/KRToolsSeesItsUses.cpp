// The text box component sees itself, the forms layer and the core modules it uses.
#include "components/krtools/KRTextBox.h"
#include "core/automation/DispatchHelpers.h"
#include "core/contracts/KRTools.h"
#include "forms/HostedControl.h"
