// For component libraries that CreateObject loads by program id: marks their C entry points
// (DllGetClassObject, DllClassIdFromProgId, DllCanUnloadNow, ...) as exported from a library
// built with hidden visibility.
#pragma once

#define KRSCOMMONDIALOG_COMPONENT_EXPORT __attribute__((visibility("default")))
