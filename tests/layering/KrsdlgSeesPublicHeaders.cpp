// krsdlg sees its own headers and the public ones.
#include "CommandLine.h"
#include <KRSCommonDialog/Global.h>
