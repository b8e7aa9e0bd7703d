// The language resources of a run: which pack the system's language asks for, and the
// pack's file format. A pack supplies texts by the same numbers as the built-in English set
// (strings by number, menu entries by command number, popups by their position path); what
// it lacks stays English.
#pragma once

#include "core/Services.h"
#include "core/app/MenuModel.h"

#include <cstdint>
#include <string>

namespace orvane {

// The pack for a system language identifier (language and sub-language compared as one
// 16-bit value): 0x0407 -> "german"; any identifier the table does not name -> "english".
std::string LanguagePackName(uint16_t languageId);

// The language identifier of a locale name as the system gives it ("de_DE", "de_CH.UTF-8",
// "fr", "C"): 0x0407, 0x0807, 0x040C, 0x0409. A language the program knows in a country it
// does not list gets the language's neutral identifier (which no pack is named for).
uint16_t LanguageIdFromLocaleName(const std::string& localeName);

// A parsed pack file.
struct LanguagePack {
    std::vector<std::pair<uint32_t, std::string>> strings;
    MenuTexts menus;
};

// The pack file format, UTF-8 text, one entry a line:
//   61448=Neues Gerät            a string by number
//   menu.32773=&Neues Gerät...   a menu entry by command number
//   popup.2.1=&Adressbuch        a main-menu popup by its positions (popup.202:0 for the context menus)
// Blank lines and lines starting with '#' are skipped; \n, \t and \\ in a text stand for a line
// break, a tab and a backslash. Lines that are none of the above are skipped and counted.
LanguagePack ParseLanguagePack(const std::string& text, int* skippedLines = nullptr);

// Lays the pack's strings over the table (texts whose arguments differ from the English are
// refused by the table).
void ApplyLanguagePack(const LanguagePack& pack, BuiltinStringTable& table);

}  // namespace orvane
