// Writes a picture of the East Asian index text editor, rendered on Qt's offscreen platform with
// a CJK font, to the file named on the command line (krs_fareast_screenshot OUT.png). Exit code
// 2 with a message on failure.
#include "dialogs/indextext/FEditFarEast.h"
#include "forms/Application.h"
#include "forms/Screenshot.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: krs_fareast_screenshot OUT.png\n");
        return 2;
    }
    using namespace KRSCommonDialog;
    try {
        forms::useOffscreenPlatform();
        forms::ensureApplication();
        forms::ScreenshotOnShow shot(argv[1]);
        indextext::FEditFarEast form;
        std::u16string text = u"温度 @1v3@ ℃";
        Variant names = Variant::null();
        FontPtr font = StdFont::create(u"WenQuanYi Micro Hei", 12);
        form.ShowDialog(text, names, 1041, font, 0);
        shot.check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krs_fareast_screenshot: %s\n", e.what());
        return 2;
    }
    return 0;
}
