#include "TextTable.h"

#include <gtest/gtest.h>

using orvanectl::Cell;
using orvanectl::DisplayWidth;

TEST(TextTable, TheCellsATextTakes) {
    const struct {
        const char* text;
        size_t width;
    } cases[] = {
        {"", 0},
        {"Jo Smith", 8},
        {"J\xC3\xBCrgen", 6},                                     // Latin-1 letters: one each
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 4},                  // Cyrillic
        {"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", 8},  // CJK: two each
        {"\xED\x95\x9C\xEA\xB5\xAD", 4},                          // Hangul
        {"e\xCC\x81", 1},                                         // e and a combining acute accent
        {"\xF0\x9F\x98\x80", 2},                                  // an emoji
        {"A\xFC"
         "B",
         3},              // a byte that is no UTF-8: one
        {"\xE5\xB1", 2},  // a cut character: its bytes
        {"a\x01"
         "b",
         2},  // a control character: none
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TextTable, CellsArePaddedByWidthAndNeverCut) {
    EXPECT_EQ(Cell("ab", 5), "ab   ");
    EXPECT_EQ(Cell("\xE5\xB1\xB1\xE7\x94\xB0", 6), "\xE5\xB1\xB1\xE7\x94\xB0  ");
    EXPECT_EQ(Cell("\xD0\x98\xD0\xB2", 3), "\xD0\x98\xD0\xB2 ");
    EXPECT_EQ(Cell("longer than the cell", 4), "longer than the cell");
}
