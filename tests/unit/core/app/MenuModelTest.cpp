// The menus as data: positions and command numbers of the main menu, the context menus per
// image, the toolbar, the language pack's texts.
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/app/Language.h"
#include "core/app/MenuModel.h"
#include "core/devicelist/ViewRules.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// "32773,32801,32775,-,..." : commands by number, "-" for a separator, "[text]" for a popup.
std::string shape(const MenuEntry& popup) {
    std::string s;
    for (const MenuEntry& e : popup.items) {
        // An empty string marks the first item, which works because every kind of item adds at
        // least one character.
        if (!s.empty())
            s += ',';
        // A popup shows its text and not its contents, so a nested menu needs a shape call of its
        // own. The explicit std::string gives the branches of the conditional a common type.
        s += e.kind == MenuEntry::Separator ? std::string("-")
             : e.kind == MenuEntry::Popup   ? "[" + e.text + "]"
                                            : std::to_string(e.command);
    }
    return s;
}

}  // namespace

// Positions matter as much as command numbers here: at() walks a path of indexes, and a language
// pack names popups the same way, as popup.2.1 does further down. Moving an item therefore shifts
// the paths and attaches translations to the wrong popup.
TEST(MainMenu, PopupsAndItemsByPosition) {
    MenuEntry m = MainMenu();
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_EQ(m.items[0].text, "&File");
    EXPECT_EQ(m.items[1].text, "&View");
    EXPECT_EQ(m.items[2].text, "&Tools");
    EXPECT_EQ(m.items[3].text, "&Help");
    EXPECT_EQ(shape(m.items[0]), "32773,32801,32962,32775,-,32804,-,32783,32782,-,57665,-,32772,32771");
    EXPECT_EQ(shape(m.items[1]), "59392,59393,-,59409,59411");
    EXPECT_EQ(shape(m.items[2]),
              "32774,[Address &Book Manager...],[&Folder Manager...],[Phone Book Manager],-,1174,32881,32960");
    EXPECT_EQ(shape(m.items[3]), "57670,-,57664");
    // The path {2, 1} means the second item of the third top-level popup, and one more index goes
    // one level deeper.
    EXPECT_EQ(shape(*m.at({2, 1})), "32779,[Import],32890");
    EXPECT_EQ(shape(*m.at({2, 1, 1})), "32914,[MFP],32839,[LDAP]");
    EXPECT_EQ(shape(*m.at(LdapSubmenuPath())), "32843");
    EXPECT_EQ(shape(*m.at({2, 2})), "32865,[Import],32892");
    EXPECT_EQ(shape(*m.at({2, 2, 1})), "32904,[MFP]");
    EXPECT_EQ(shape(*m.at({2, 3})), "32884,[Import],32894");
    EXPECT_EQ(shape(*m.at({2, 3, 1})), "32906,[MFP]");
    // The three MFP submenus start with a single greyed entry under a shared command number. The
    // path functions have to keep leading to these submenus when the menu is rearranged.
    for (const std::vector<int>& path : {AddressImportMfpPath(), ProfilesImportMfpPath(), PhoneImportMfpPath()}) {
        MenuEntry* mfp = m.at(path);
        ASSERT_NE(mfp, nullptr);
        EXPECT_EQ(mfp->text, "MFP");
        ASSERT_EQ(mfp->items.size(), 1u);
        EXPECT_EQ(mfp->items[0].command, ID_IMPORT_MFP_EMPTY);
        EXPECT_TRUE(mfp->items[0].greyed);
    }
    // find() goes by command number instead of position; the shortcut is part of the text, after a
    // tab.
    EXPECT_EQ(m.find(ID_FILE_DELETE)->text, "&Delete\tDel");
    // The path {0, 0} leads to a plain command, and at() answers with null, so its result needs a
    // check wherever the path may not end at a popup.
    EXPECT_EQ(m.at({0, 0}), nullptr);  // not a popup
}

TEST(ContextMenus, ThePopupsOfResource202) {
    MenuEntry c = ContextMenus();
    ASSERT_EQ(c.items.size(), 4u);
    EXPECT_EQ(c.items[POPUP_ICON].text, "ICON");
    EXPECT_EQ(c.items[POPUP_BACKUP].text, "BACKUP");
    EXPECT_EQ(shape(c.items[POPUP_ICON]), "32774,32779,32865,32884,-,[&Update],-,32821,32775,-,32783,32782,32960,32961");
    EXPECT_EQ(shape(c.items[POPUP_OTHERS]), "32783,32782,-,32852,32775,-,[&Update]");
    // This last entry is greyed in the menu data itself, before GreyAllEntries has run.
    EXPECT_TRUE(c.items[POPUP_OTHERS].items.back().greyed);
    EXPECT_EQ(shape(c.items[POPUP_BACKGROUND]), "32773,-,32818,32821");
}

// AdjustIconPopup takes entries out of the full popup according to the image, and its result says
// whether to show the popup at all. Image 9 keeps the full list, while IMAGE_ONLINE loses just
// 32783. IMAGE_OFFLINE loses 32821, 32783, 32782 and the separator before the last two.
TEST(ContextMenus, TheIconPopupPerImage) {
    struct Case {
        int image;
        bool shown;
        const char* shape;
    };
    const Case cases[] = {
        {IMAGE_NEW_DEVICE, false, ""},
        {IMAGE_BUSY, false, ""},
        // The restore and properties entries (32960, 32961) stay last; the removals take what
        // they took before they came.
        {IMAGE_ONLINE, true, "32774,32779,32865,32884,-,[&Update],-,32821,32775,-,32782,32960,32961"},
        {IMAGE_CANNOT_CONNECT, true, "32884,-,[&Update],-,32821,32960,32961"},
        {IMAGE_OFFLINE, true, "32774,32779,32865,32884,-,[&Update],-,32775,32960,32961"},
        {9, true, "32774,32779,32865,32884,-,[&Update],-,32821,32775,-,32783,32782,32960,32961"},
    };
    for (const Case& c : cases) {
        // The popup is edited in place, so each case starts from a fresh copy; otherwise the
        // removals of one image would carry over to the next.
        MenuEntry icon = ContextMenus().items[POPUP_ICON];
        EXPECT_EQ(AdjustIconPopup(icon, c.image), c.shown) << c.image;
        // For a hidden popup the contents don't matter and are not compared.
        if (c.shown) {
            EXPECT_EQ(shape(icon), c.shape) << c.image;
        }
    }
}

// The loop looks at the direct entries of each popup; a nested popup such as Update is checked as
// an entry, not for what it contains. Separators are passed over.
TEST(ContextMenus, WithoutAdministratorModeEveryEntryIsGreyed) {
    MenuEntry c = ContextMenus();
    GreyAllEntries(c);
    for (const MenuEntry& popup : c.items)
        for (const MenuEntry& e : popup.items)
            if (e.kind != MenuEntry::Separator) {
                EXPECT_TRUE(e.greyed) << popup.text << " " << e.text;
            }
}

TEST(Toolbar, ButtonsInOrderAndAccelerators) {
    EXPECT_EQ(ToolbarCommands(), (std::vector<uint32_t>{32773, 32775, 0, 32774, 32779, 32865, 32884, 0, 57664, 32877}));
    // Accelerators are copied into pairs so that one comparison covers keys, commands and their
    // order.
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (const Accelerator& a : Accelerators())
        keys.emplace_back(a.key, a.command);
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, uint32_t>>{
                        {"Ctrl+N", 32773}, {"Del", 32775}, {"Ctrl+P", 57607}, {"F6", 57680}, {"Shift+F6", 57681}}));
}

TEST(AppTexts, TitlePromptsAboutAndHelp) {
    BuiltinStringTable table;
    EXPECT_EQ(MainWindowTitle(table), "Orvane");
    EXPECT_EQ(CommandPrompt(table, ID_REFRESH), "Refresh Selected Device");
    EXPECT_EQ(CommandTooltip(table, ID_REFRESH), "Refresh");
    // An unknown command yields an empty text instead of an error.
    EXPECT_EQ(CommandPrompt(table, 12345), "");
    EXPECT_EQ(AboutVersionLine(table, "0.1.0"), "Orvane (0.1.0)");
    // The licence text is joined in a fixed order that is not the numeric one: 61657 comes first,
    // then 61652 to 61656. The letters are assigned in that order, so a wrong sequence shows up as
    // a scrambled string.
    fakes::MapStringTable parts{{61657, "a"}, {61652, "b"}, {61653, "c"}, {61654, "d"}, {61655, "e"}, {61656, "f"}};
    EXPECT_EQ(AboutLicenceText(parts), "abcdef");
    // With no folder given, the path falls back to the current directory.
    EXPECT_EQ(HelpPath(""), "./Help.html");
    EXPECT_EQ(HelpPath("/opt/orvane"), "/opt/orvane/Help.html");
    // The argument goes in unchanged, so its leading space gives two spaces in the result.
    EXPECT_EQ(FormatText("Connecting to %s", " 10.0.0.1"), "Connecting to  10.0.0.1");
}

// The whole identifier has to match, not just its language part. 0x0407 and 0x0807 share the low
// bits 0x07 for German, yet the second one falls back to english.
TEST(Language, PacksByLanguageIdentifier) {
    EXPECT_EQ(LanguagePackName(0x0407), "german");
    EXPECT_EQ(LanguagePackName(0x0C0A), "spanish");
    EXPECT_EQ(LanguagePackName(0x0816), "portuguese");
    EXPECT_EQ(LanguagePackName(0x040E), "hung");
    EXPECT_EQ(LanguagePackName(0x0807), "english");  // German, Switzerland
    EXPECT_EQ(LanguagePackName(0x0C0C), "english");  // French, Canada
    EXPECT_EQ(LanguagePackName(0x0416), "english");  // Portuguese, Brazil
    EXPECT_EQ(LanguagePackName(0x0409), "english");
}

// An encoding after a dot or a modifier after @ is ignored, and a dash separates as well as an
// underscore. A language without a region gets its default one, fr giving 0x040C. An unknown
// region keeps the bare language, de_BE giving 0x0007, and an unknown language ends at 0x0409.
TEST(Language, LocaleNamesMapOntoLanguageIdentifiers) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"de_DE", 0x0407}, {"de_DE.UTF-8", 0x0407}, {"de_CH.UTF-8", 0x0807}, {"fr_CA", 0x0C0C},
        {"fr", 0x040C},    {"es_ES", 0x0C0A},       {"pt_PT", 0x0816},       {"pt_BR", 0x0416},
        {"nb_NO", 0x0414}, {"sv_SE@euro", 0x041D},  {"C", 0x0409},           {"", 0x0409},
        {"ja_JP", 0x0409}, {"de_BE", 0x0007},       {"en-GB", 0x0809},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageIdFromLocaleName(c.first), c.second) << c.first;
}

TEST(Language, APackOverridesStringsAndMenuTexts) {
    int skipped = 0;
    LanguagePack pack = ParseLanguagePack("# German\n"
                                          "61448=Neues Ger\xC3\xA4t\r\n"
                                          "61554=Verbinde mit %s\n"
                                          "61555=Sende an %d\n"  // takes another argument: refused
                                          "menu.32773=&Neues Ger\xC3\xA4t...\n"
                                          "popup.0=&Datei\n"
                                          "popup.2.1=&Adressbuch\n"
                                          "popup.202:0=SYMBOL\n"
                                          "61470=Zeile eins\\nZeile zwei\n"
                                          "\n"
                                          "nonsense\n"
                                          "menu.x=1\n",
                                          &skipped);
    // The count fits the line without an equals sign and the menu key without a number. The
    // comment and the blank line are not errors, and the 61555 line is not counted although its
    // text is refused.
    EXPECT_EQ(skipped, 2);
    BuiltinStringTable table;
    ApplyLanguagePack(pack, table);
    EXPECT_EQ(table.text(61448), "Neues Ger\xC3\xA4t");
    EXPECT_EQ(table.text(61554), "Verbinde mit %s");
    // The built-in text takes %s where the pack offers %d, so the built-in one stays in place.
    EXPECT_EQ(table.text(61555), "Sending data to %s");
    // A backslash followed by n in the pack becomes a real line break.
    EXPECT_EQ(table.text(61470), "Zeile eins\nZeile zwei");
    MenuEntry main = MainMenu();
    // Command texts are matched by number wherever the command occurs, so 32773 is translated here
    // and again in the context menu below. Popup texts are matched by position.
    ApplyMenuTexts(main, pack.menus);
    EXPECT_EQ(main.items[0].text, "&Datei");
    EXPECT_EQ(main.items[0].items[0].text, "&Neues Ger\xC3\xA4t...");
    EXPECT_EQ(main.items[2].items[1].text, "&Adressbuch");
    MenuEntry context = ContextMenus();
    // The prefix picks the popup keys meant for this menu: popup.202:0 renames its first popup,
    // while popup.0 belongs to the main menu.
    ApplyMenuTexts(context, pack.menus, "202:");
    EXPECT_EQ(context.items[0].text, "SYMBOL");
    EXPECT_EQ(context.items[2].items[0].text, "&Neues Ger\xC3\xA4t...");
}
