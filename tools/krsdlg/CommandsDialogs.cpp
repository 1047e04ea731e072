// Dialog commands whose dialogs are not part of this build yet.
#include "Commands.h"

namespace krsdlg {
int cmdEditIndextext(const Args&) {
    return fail("edit-indextext: the index text editor is not available in this build");
}
int cmdEditDateTime(const Args&) {
    return fail("edit-datetime: the date/time format editor is not available in this build");
}
int cmdSelectItem(const Args&) {
    return fail("select-item: the item picker is not available in this build");
}
int cmdSelectIndextext(const Args&) {
    return fail("select-indextext: the index text picker is not available in this build");
}
int cmdMultiSelect(const Args&) {
    return fail("multi-select: the multiple item picker is not available in this build");
}
int cmdItemDataType(const Args&) {
    return fail("item-datatype: the item data type query is not available in this build");
}
} // namespace krsdlg
