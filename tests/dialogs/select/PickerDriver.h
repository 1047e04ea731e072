// Finds and works the lists of the hosted selection controls in a picker that a test drives.
#pragma once

#include "DialogDriver.h"
#include "ItemViews.h"

#include <QLineEdit>
#include <QTableView>
