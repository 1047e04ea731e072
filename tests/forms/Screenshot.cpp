// Writes a picture of the test form, rendered on Qt's offscreen platform, to the file named
// on the command line (krs_forms_screenshot OUT.png). Exit code 2 with a message on failure.
#include "TestForm.h"

#include "forms/Application.h"
#include "forms/Screenshot.h"
#include "forms/Twips.h"

#include <QImage>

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
        // The picture itself: the size of the form's client area (7200 x 4800 twips), and more
        // than one colour (not blank).
        const QImage image(QString::fromLocal8Bit(argv[1]));
        if (image.isNull() || image.size() != QSize(forms::pixelsX(7200), forms::pixelsY(4800))) {
            std::fprintf(stderr, "krs_forms_screenshot: %s is no picture of the form\n", argv[1]);
            return 2;
        }
        const QColor first = image.pixelColor(0, 0);
        int differing = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                differing += image.pixelColor(x, y) != first ? 1 : 0;
        if (differing < 100) {
            std::fprintf(stderr, "krs_forms_screenshot: %s is blank\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krs_forms_screenshot: %s\n", e.what());
        return 2;
    }
    return 0;
}
