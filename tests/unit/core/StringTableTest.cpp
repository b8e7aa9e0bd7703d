/*
 * Checks the built-in string table by number: fixed texts, the order of the numbers, numbers
 * without a text, and replacement of texts by a language pack. Apart from the last case, overrides
 * go into a table local to the test and end with it. The last case writes to the process-wide
 * table through mutableStrings() and reads it back through strings(), so it has to put the English
 * text back before it ends.
 */
#include "core/Services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using orvane::BuiltinStringTable;

namespace {

struct KnownText {
    uint32_t id;
    const char* text;
};

TEST(StringTable, BuiltinTextsAreTheProgramsOwn) {
    const KnownText cases[] = {
        {128, "Tessary\n\nTess\n\n\nTessary.Document\nTess Document"},
        {32852, "Refresh Selected Device\nRefresh"},
        {61454, "%s Orvane"},
        {61470, "Failed to connect to device\nPlease confirm IP address"},
        {61475, "Error code LDAP :0x"},
        {61525, "Idle"},
        {61526, "Copying"},
        {61527, "Sending e-mail"},
        {61528, "Filing"},
        {61529, "Printing"},
        {61530, "Scanning"},
        {61544, "Can't Create File"},
        {61554, "Connecting to %s"},
        {61588, "Cannot connect to the device. Please check the network settings."},
        {61609, "Group name \"%s\" already exists, please rename it."},
        {61857, " "},
        {61858, " "},
        {61859, "FAX_SEND"},
        {61860, "FAX_RECV"},
        {61861, "Device is not found"},
    };
    BuiltinStringTable table;
    for (const KnownText& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(table.has(c.id));
        EXPECT_EQ(table.text(c.id), c.text);
    }
}

TEST(StringTable, NumbersAreAscendingUniqueAndAllHaveText) {
    std::vector<uint32_t> ids = BuiltinStringTable::builtinIds();
    ASSERT_GT(ids.size(), 90u);
    // Looks for a neighbouring pair whose first number is greater than or equal to the second.
    // Both 5, 5 and 7, 5 would be such a pair, so finding none proves strictly ascending order
    // and, with it, that no number occurs twice.
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<uint32_t>()) == ids.end());
    BuiltinStringTable table;
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(table.has(id));
        EXPECT_FALSE(table.text(id).empty());
    }
}

TEST(StringTable, UnknownNumbersHaveNoText) {
    BuiltinStringTable table;
    // 127 lies just below the known 128, so a lookup that took the nearest number would show up
    // here. An unknown number yields an empty text, not an error.
    for (uint32_t id : {0u, 1u, 127u, 61447u, 61452u, 61850u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(table.has(id));
        EXPECT_EQ(table.text(id), "");
    }
}

TEST(StringTable, OverrideReplacesTextOfThatTableOnly) {
    BuiltinStringTable german;
    german.override(61525, "Bereit");
    german.override(61525, "Leerlauf");  // a later entry of the pack wins
    german.override(61554, "Verbinde mit %s");
    german.override(70000, "Nur im Sprachpaket");

    EXPECT_EQ(german.text(61525), "Leerlauf");
    EXPECT_EQ(german.text(61554), "Verbinde mit %s");
    EXPECT_TRUE(german.has(70000));
    EXPECT_EQ(german.text(70000), "Nur im Sprachpaket");
    EXPECT_EQ(german.text(61526), "Copying");  // not in the pack: English stays

    // Built after the overrides on the other table, so a pack text that had leaked into shared
    // data would appear here or in strings().
    BuiltinStringTable english;
    EXPECT_EQ(english.text(61525), "Idle");
    EXPECT_FALSE(english.has(70000));
    EXPECT_EQ(orvane::strings().text(61525), "Idle");
}

// A pack text is used as the same format string as the English one; one that would read
// other arguments is not taken.
TEST(StringTable, OverrideWithOtherFormatArgumentsIsRefused) {
    // What counts is the arguments a text reads. %-20s still reads one string and %% reads none,
    // while %*s reads an extra int and %ls a wide string.
    struct Case {
        uint32_t id;
        const char* packText;
        bool taken;
    } cases[] = {
        {61554, "Verbinde mit %s", true},
        {61554, "Verbinde mit %-20s", true},
        {61554, "Verbinde mit %d", false},
        {61554, "Verbinde mit %*s", false},
        {61554, "Verbinde mit %ls", false},
        {61554, "Verbinde mit %s %s", false},
        {61554, "Verbinde mit", false},
        {61609, "Gruppe \"%s\" gibt es schon (100%%)", true},
        {61588, "Keine Verbindung: %s", false},
        {61588, "Keine Verbindung zu 100%", false},
        {61588, "Keine Verbindung (100%%)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packText);
        BuiltinStringTable table;
        // Read before the override, because a refused pack text has to leave exactly this one in
        // place.
        std::string english = table.text(c.id);
        table.override(c.id, c.packText);
        EXPECT_EQ(table.text(c.id), c.taken ? std::string(c.packText) : english);
    }
}

TEST(StringTable, ProcessTableTakesALanguagePack) {
    const std::string english = orvane::strings().text(61526);
    orvane::mutableStrings().override(61526, "Kopieren");
    EXPECT_EQ(orvane::strings().text(61526), "Kopieren");
    // The table outlives this test, so without this step later tests in the same process would
    // read "Kopieren".
    orvane::mutableStrings().override(61526, english);
    EXPECT_EQ(orvane::strings().text(61526), english);
}

}  // namespace
