// edit-indextext-demo: opens the index text editor through Global on a text and parameter names
// given on the command line, as a configuration tool would. On OK prints the text and the
// ";"-joined names, each on its own line (exit 0); Cancel prints nothing (exit 1); a failure
// prints one line on standard error (exit 2).
//
//     edit-indextext-demo TEXT [NAMES] [--screenshot FILE.png] [--font FACE,POINTS]
//
// --screenshot shows the editor on Qt's offscreen platform, writes its picture once painted and
// closes it as Cancel, then prints the preview of TEXT.
#include <KRSCommonDialog/Global.h>
#include <KRSCommonDialog/IndexText.h>

#include "platform/forms/Application.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace KRSCommonDialog;

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::optional<std::string> screenshot;
    std::optional<std::string> font;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--screenshot" || arg == "--font") && i + 1 < argc)
            (arg == "--screenshot" ? screenshot : font) = argv[++i];
        else
            positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 2) {
        std::cerr << "usage: edit-indextext-demo TEXT [NAMES] [--screenshot FILE.png] "
                     "[--font FACE,POINTS]\n";
        return 2;
    }
    try {
        std::u16string text = fromUtf8(positional[0]);
        Variant names = positional.size() > 1 ? Variant(fromUtf8(positional[1])) : Variant::null();
        FontPtr fontObject;
        if (font) {
            const size_t comma = font->find(',');
            const std::string face = font->substr(0, comma);
            const double points =
                comma == std::string::npos ? 8 : std::stod(font->substr(comma + 1));
            fontObject = StdFont::create(fromUtf8(face), points);
        }
        std::optional<forms::ScreenshotOnShow> shot;
        if (screenshot) {
            forms::useOffscreenPlatform();
            shot.emplace(*screenshot);
        }
        Global global;
        const bool ok = global.EditIndextext(text, names, 0, fontObject, 0);
        if (shot) {
            shot->check();
            std::cout << "screenshot: " << *screenshot << '\n'
                      << "preview: " << toUtf8(Preview(fromUtf8(positional[0]))) << '\n';
            return 0;
        }
        if (!ok)
            return 1;
        std::cout << toUtf8(text) << '\n' << toUtf8(names.toString()) << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "edit-indextext-demo: " << e.what() << '\n';
        return 2;
    }
}
