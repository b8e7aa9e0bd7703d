// The language pack of a run: chosen by the system's language, looked for as "<name>.lang"
// in the program's language folders, laid over the built-in English strings. A missing
// pack leaves the English set, and nothing is shown.
#pragma once

#include "core/app/Language.h"

#include <string>
#include <vector>

namespace orvane::platform {

struct LoadedLanguage {
    std::string pack;   // "german"
    std::string file;   // the file read, empty when none was found
    MenuTexts menus;    // the pack's menu texts (empty without a pack)
};

// The folders packs are looked for in: the installation folder's "lang" folder, then the
// program's own ("../share/orvane/lang" beside its folder).
std::vector<std::string> LanguageFolders(const std::string& installFolder);

// The system's locale name (LC_ALL, LC_MESSAGES, LANG as Qt reads them): "de_DE".
std::string SystemLocaleName();

// Chooses the pack for localeName, reads it from the first folder that has it and lays its
// strings over orvane::mutableStrings(). Call before any other thread reads strings().
LoadedLanguage LoadLanguagePack(const std::vector<std::string>& folders, const std::string& localeName);

}  // namespace orvane::platform
