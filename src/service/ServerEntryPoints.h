// The entry points of the in-process server, declared publicly.
#pragma once

#include <KRSCommonDialog/Server.h>
