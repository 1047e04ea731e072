// krsdlg config (the settings, shown and written through the library) and complete-names (the
// project's names for the bash completion).
#include "Commands.h"
#include "Json.h"
#include "Messages.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/SelectionTypes.h>
#include <KRSCommonDialog/Tooling.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace krsdlg {

namespace {

using namespace KRSCommonDialog;

// Two answers only: 1033 gives "en", and every other value, 0 included, gives "de".
const char* languageName(int32_t lcid) {
    return lcid == 1033 ? "en" : "de";
}

// An empty path becomes JSON null, so a script can tell "no such file" from a path without testing
// for an empty string.
Json jsonPath(const std::string& path) {
    return path.empty() ? Json(nullptr) : jsonText(fromUtf8(path));
}

// The JSON form goes out through printResult and so follows its choice of terminator; the text
// form below writes its own line breaks.
void printOverview(const Invocation& run, const tooling::SettingsOverview& s) {
    using From = tooling::SettingsOverview::ProjectFrom;
    if (run.json) {
        // The language's origin is the settings file only if the language is set there; otherwise
        // it is the fixed word "default".
        const Json from = s.languageSet ? jsonPath(s.readFile) : Json("default");
        Json project = {{"value", jsonPath(s.projectDatabase)}};
        project["from"] = s.projectFrom == From::Sample    ? Json("sample project")
                          : s.projectFrom == From::Process ? Json("--project")
                                                           : jsonPath(s.readFile);
        printResult(run, jsonLine({{"lang",
                                    {{"value", languageName(s.dialogLanguage)},
                                     {"LCID", s.languageId},
                                     {"from", from}}},
                                   {"project", project},
                                   {"settingsFile", jsonPath(s.readFile)},
                                   {"KORVANA_REGISTRY", s.fromEnvironment},
                                   {"writesTo", jsonPath(s.userFile)}}));
        return;
    }
    std::string lang = std::string("lang: ") + languageName(s.dialogLanguage) + " (";
    // The LCID is printed beside the name because languageName folds all values but one into "de".
    if (!s.languageSet)
        lang += message(Text::ConfigDefault);
    else
        lang += "LCID " + std::to_string(s.languageId) + " " + message(Text::ConfigIn) + " " +
                s.readFile;
    std::cout << lang << ")\n";
    std::cout << "project: ";
    if (s.projectFrom == From::Sample)
        std::cout << message(Text::ConfigSampleProject) << " (" << message(Text::ConfigDefault)
                  << ")\n";
    else
        std::cout << s.projectDatabase << " (ProjectDatabase " << message(Text::ConfigIn) << " "
                  << s.readFile << ")\n";
    std::cout << message(Text::ConfigSettingsFile) << ": "
              << (s.readFile.empty() ? message(Text::ConfigNone) : s.readFile)
              << (s.fromEnvironment ? " (KORVANA_REGISTRY)" : "") << '\n';
    // Shown only when a write would land in another file than the one just named as read.
    if (!s.userFile.empty() && s.userFile != s.readFile)
        std::cout << message(Text::ConfigWritesTo) << ": " << s.userFile << '\n';
}

} // namespace

// One of four paths runs: remove, store a language, store a project, or print one value. Removal
// is tested first, so it wins over a value given with it.
int cmdConfig(const Invocation& run) {
    // No name at all also selects Language, so the removing and storing branches rely on a name
    // having been given.
    const tooling::Setting setting = run.setting && *run.setting == "project"
                                         ? tooling::Setting::ProjectDatabase
                                         : tooling::Setting::Language;
    if (run.unset) {
        tooling::removeSetting(setting);
    } else if (run.settingValue && setting == tooling::Setting::Language) {
        // "en" is stored as 1033 and anything else as 1031, so the value must already be limited
        // to the two languages.
        tooling::storeSetting(setting, *run.settingValue == "en" ? "1033" : "1031");
    } else if (run.settingValue) {
        // Every reader resolves the setting from its own folder: only a full path means the
        // same file to all of them.
        std::error_code ec;
        // Normalizing works on the text alone: from /home/a, "../b/x" becomes /home/b/x, with
        // symbolic links left unresolved.
        const std::filesystem::path file =
            std::filesystem::absolute(*run.settingValue, ec).lexically_normal();
        // The test uses the same normalized path that is stored, and the error code overload makes
        // a missing file return false instead of throwing. On failure the old setting stays
        // untouched.
        if (ec || !std::filesystem::is_regular_file(file, ec))
            return fail("config: " + message(Text::NoSuchProject) + " " +
                        krsdlg::quoted(*run.settingValue));
        tooling::storeSetting(setting, file.string());
    } else if (run.setting) {
        // One value, for scripts.
        const tooling::SettingsOverview overview = tooling::settingsOverview();
        printResult(run, setting == tooling::Setting::Language
                             ? languageName(overview.dialogLanguage)
                             : overview.projectDatabase);
        return 0;
    }
    // A named change is silent unless JSON was asked for.
    if (run.setting && !run.json)
        return 0;
    // Read afresh here, so after a change the overview shows the new state.
    printOverview(run, tooling::settingsOverview());
    return 0;
}

int cmdCompleteNames(const Invocation& run) {
    const bool items = run.nameKind == "items";
    const DispatchPtr control =
        CreateObject(items ? u"KRSPropertyPages.KRItems" : u"KRSPropertyPages.KRIndextexts");
    // The kind matters only for index texts; an unrecognized one falls back to ittText.
    const int32_t type = items                      ? static_cast<int32_t>(EItemType::itAll)
                         : run.nameKind == "groups" ? static_cast<int32_t>(EIndexTextType::ittGroup)
                         : run.nameKind == "prefixes"
                             ? static_cast<int32_t>(EIndexTextType::ittPrefix)
                             : static_cast<int32_t>(EIndexTextType::ittText);
    // The project of --project is the process's (main.cpp), so the configured one is asked.
    std::array<Variant, 2> args{Variant(type), Variant(std::u16string())};
    const Variant names = control->invokeByName(u"ProjectNames", args, dispatch::kMethod);
    // The subject must be present, since it is dereferenced unchecked. An empty one matches every
    // name; the comparison is case-sensitive.
    const std::u16string& start = *run.subject;
    // Collected first, so an exception while converting names leaves no partial list on standard
    // output.
    std::string out;
    for (const Variant& name : names.asArray()) {
        const std::u16string text = name.toString();
        if (text.starts_with(start))
            out += toUtf8(text) + '\n';
    }
    std::cout << out;
    return 0;
}

} // namespace krsdlg
