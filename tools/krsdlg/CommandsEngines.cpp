// Placeholder until the preview commands land.
#include "Commands.h"

namespace krsdlg {
int cmdPreview(const Args&) {
    return fail("preview: not built yet");
}
int cmdFormatDateTime(const Args&) {
    return fail("format-datetime: not built yet");
}
int cmdFormatPreview(const Args&) {
    return fail("format-preview: not built yet");
}
} // namespace krsdlg
