// Writes pictures of the three pickers over the sample project, rendered offscreen, into the
// folder named on the command line (krs_select_screenshots DIR): select-item.png,
// select-indextext-groups.png and multi-select.png. Exit code 2 with a message on failure.
// "krs_select_screenshots --show item|text|group|prefix|multi" shows one picker on the display
// instead, for trying it by hand, and prints its result.
#include "core/resources/MResources.h"
#include "dialogs/select/FIndextextSelect.h"
#include "dialogs/select/FItemSelect.h"
#include "dialogs/select/FMultiSelectItems.h"
#include "forms/Application.h"
#include "forms/Screenshot.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: krs_select_screenshots DIR\n");
        return 2;
    }
    using namespace KRSCommonDialog;
    const std::string dir = argv[1];
    if (dir == "--show") {
        try {
            forms::ensureApplication();
            resources::InitResources();
            const std::string which = argc > 2 ? argv[2] : "item";
            std::u16string result;
            if (which == "multi") {
                Variant items(u"Tank1.Level;Pump1.Speed");
                Variant chosen;
                if (select::FMultiSelectItems().ShowDialog(items, chosen))
                    for (const Variant& name : chosen.asArray())
                        result += name.toString() + u"\n";
            } else if (which == "item") {
                result = select::FItemSelect().ShowDialog(u"", 256);
            } else {
                const int32_t type = which == "group" ? 16 : which == "prefix" ? 64 : 256;
                result = select::FIndextextSelect().ShowDialog(u"", type);
            }
            std::printf("%s\n", toUtf8(result).c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "krs_select_screenshots: %s\n", e.what());
            return 2;
        }
        return 0;
    }
    try {
        forms::useOffscreenPlatform();
        forms::ensureApplication();
        resources::InitResources();
        {
            forms::ScreenshotOnShow shot(dir + "/select-item.png");
            select::FItemSelect().ShowDialog(u"Tank1.Level", 256);
            shot.check();
        }
        {
            forms::ScreenshotOnShow shot(dir + "/select-indextext-groups.png");
            select::FIndextextSelect().ShowDialog(u"Pumps", 16);
            shot.check();
        }
        {
            forms::ScreenshotOnShow shot(dir + "/multi-select.png");
            Variant items(u"Tank1.Level;Pump1.Speed");
            Variant chosen;
            select::FMultiSelectItems().ShowDialog(items, chosen);
            shot.check();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krs_select_screenshots: %s\n", e.what());
        return 2;
    }
    return 0;
}
