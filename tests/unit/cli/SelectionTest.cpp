/*
 * Checks how a typed row selection such as "1,3-5" turns into positions in a list. Good texts are
 * compared with the exact positions, bad ones with a piece of the error message.
 */
#include "BookCli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using orvanectl::parseSelection;

// Typed row numbers start at 1 and positions at 0, so "1,3-5" gives 0, 2, 3, 4. Empty text selects
// every row, and a row named twice, as in "3,1-3", comes out once.
TEST(Selection, ListsAndRangesBecomeAscendingPositions) {
    const struct {
        const char* text;
        size_t count;
        std::vector<size_t> rows;
    } cases[] = {
        {"", 3, {0, 1, 2}},
        {"", 0, {}},
        {"2", 3, {1}},
        {"1,3-5", 6, {0, 2, 3, 4}},
        {"5-5,1", 5, {0, 4}},
        {"3,1-3", 4, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        std::string error;
        std::optional<std::vector<size_t>> rows = parseSelection(c.text, c.count, error);
        ASSERT_TRUE(rows.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*rows, c.rows) << c.text;
    }
}

TEST(Selection, MalformedOrOutsideIsRefused) {
    const struct {
        const char* text;
        size_t count;
        const char* says;
    } cases[] = {
        {"0", 3, "\"0\" is not a row number"},
        {"4", 3, "row 4 is outside the list (rows 1 to 3)"},
        {"2-9", 3, "row 9 is outside the list"},
        {"1", 0, "outside the list (which is empty)"},
        {"3-2", 5, "\"3-2\""},
        {"1,,2", 5, "\"\""},
        {"1,", 5, "\"\""},
        {"a", 5, "\"a\""},
        {"-2", 5, "\"-2\""},
        {"99999999999", 5, "\"99999999999\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseSelection(c.text, c.count, error).has_value()) << c.text;
        // The message has to quote the faulty piece itself, which for "1,,2" and "1," is the empty
        // text between quotes.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}
