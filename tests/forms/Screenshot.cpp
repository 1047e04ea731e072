// Writes a picture of the test form, rendered on Qt's offscreen platform, to the file named
// on the command line (krs_forms_screenshot OUT.png). Exit code 2 with a message on failure.
#include "TestForm.h"

#include "platform/forms/Application.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: krs_forms_screenshot OUT.png\n");
        return 2;
    }
    namespace forms = KRSCommonDialog::forms;
    try {
        forms::useOffscreenPlatform();
        forms::ensureApplication();
        forms::ScreenshotOnShow shot(argv[1]);
        krstest::FTestForm form;
        std::u16string text = u"Motor @1v@";
        form.ShowDialog(text);
        shot.check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krs_forms_screenshot: %s\n", e.what());
        return 2;
    }
    return 0;
}
